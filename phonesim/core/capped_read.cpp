#include "capped_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace phonesim {

CappedRead read_capped(const std::string& path, uint64_t cap) {
  CappedRead r;
  auto fail = [&](CappedReadError e, int fd, bool with_errno) {
    r.error = e;
    if (with_errno) r.why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    r.bytes.clear();
    r.bytes.shrink_to_fit();
    return std::move(r);
  };
  // Opened without waiting: a FIFO's open would wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(CappedReadError::Open, -1, true);
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(CappedReadError::Open, fd, true);
  if (!S_ISREG(st.st_mode)) return fail(CappedReadError::NotRegular, fd, false);
  r.stated_size = uint64_t(st.st_size);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (uint64_t(st.st_size) > cap) return fail(CappedReadError::TooLarge, fd, false);
  // The size is a hint for the first allocation only; reading goes on past the cap so that a
  // file larger than it says is caught. Reads are whole 64 KiB: some of those files (pagemap)
  // refuse a count that is not a multiple of their record.
  r.bytes.reserve(size_t(st.st_size));
  uint8_t buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(CappedReadError::Read, fd, true);
    if (got == 0) break;
    r.bytes.insert(r.bytes.end(), buf, buf + got);
    if (r.bytes.size() > cap) return fail(CappedReadError::TooLarge, fd, false);
  }
  ::close(fd);
  r.ok = true;
  return r;
}

}  // namespace phonesim
