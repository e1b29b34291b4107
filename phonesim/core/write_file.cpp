/*
 * Opens host files for writing in an order that loses no bytes of a file it must refuse: the open
 * neither follows a final symbolic link nor waits on a FIFO, fstat then checks the type, and only
 * a regular file is emptied and turned into a stdio stream. write_host_file writes through that
 * opener in one call.
 */
#include "write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace phonesim {

Result<HostFile> open_for_writing(const std::string& path) {
  // O_NONBLOCK: a FIFO without a reader must not hold the run; it is refused below anyway.
  // O_TRUNC waits until the file is known to be a regular one.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP) return Error{"cannot write " + path + ": it is a symbolic link, which is not written through"};
    if (e == ENXIO) return Error{"cannot write " + path + ": it is not a regular file"};
    return Error{"cannot write " + path + ": " + std::strerror(e)};
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"cannot write " + path + ": it is not a regular file"};
  }
  // Clearing the status flags drops O_NONBLOCK, so later writes block as ordinary file writes do.
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return Error{"cannot write " + path + ": " + std::strerror(e)};
  }
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    return Error{"cannot write " + path + ": " + std::strerror(errno)};
  }
  return HostFile(f);
}

Status write_host_file(const std::string& path, std::string_view bytes) {
  Result<HostFile> f = open_for_writing(path);
  if (!f) return Error{f.error()};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f->get()) == bytes.size();
  // Releasing the stream lets fclose's own result be checked, since buffered bytes that fail to
  // reach the file show up only there.
  std::FILE* raw = f->release();
  if (std::fclose(raw) != 0 || !written) return Error{"cannot write " + path + ": " + std::strerror(errno)};
  return {};
}

}  // namespace phonesim
