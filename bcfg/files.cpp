#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>

namespace bcfg {
namespace {

std::string why(const std::string& path) { return path + ": " + std::strerror(errno); }

bool write_all(int fd, const uint8_t* data, size_t n) {
  while (n) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    n -= size_t(put);
  }
  return true;
}

}  // namespace

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // Opened without waiting: a FIFO's open would wait for a writer that may never come. Only a
  // regular file is read; its reads then block as usual.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = why(path);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  uint8_t buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = why(path);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    if (bytes.size() + size_t(got) > kMaxFileBytes) {
      error = path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
      ::close(fd);
      return false;
    }
    bytes.insert(bytes.end(), buf, buf + got);
  }
  ::close(fd);
  return true;
}

bool read_whole_stream(std::istream& in, const std::string& name, std::string& text, std::string& error) {
  text.clear();
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    if (text.size() + size_t(in.gcount()) > kMaxFileBytes) {
      error = name + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
      return false;
    }
    text.append(buf, size_t(in.gcount()));
  }
  if (in.bad()) {
    error = name + ": cannot be read";
    return false;
  }
  return true;
}

bool replace_file(const std::string& given, const std::vector<uint8_t>& bytes, std::string& error) {
  namespace fs = std::filesystem;
  std::string path = given;
  // A link is followed to the file it names: renaming over the link itself would turn it into
  // a plain file and leave its target as it was.
  std::error_code ec;
  if (fs::is_symlink(given, ec)) {
    const fs::path target = fs::weakly_canonical(given, ec);
    if (ec) {
      error = given + ": " + ec.message();
      return false;
    }
    path = target.string();
  }
  struct stat old;
  const bool existed = ::stat(path.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  const fs::path folder = fs::path(path).parent_path();
  std::string temp = (folder / ("." + fs::path(path).filename().string() + ".bcfg-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = why(temp);
    return false;
  }
  mode_t mode;
  if (existed) {
    mode = old.st_mode & 07777;
  } else {
    // A new file gets what the user's mask allows, as any other new file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = write_all(fd, bytes.data(), bytes.size());
  if (!ok) error = why(temp);
  // The owner first: changing it may clear set-id bits that the mode then restores.
  if (ok && existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
    // Only the owner or root may keep another owner; if not allowed, the file becomes ours,
    // as any editor's rewrite would.
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
  }
  if (ok && ::fchmod(fd, mode) != 0) {
    ok = false;
    error = why(temp);
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = why(temp);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = why(temp);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = why(path);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace bcfg
