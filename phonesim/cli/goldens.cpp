/*
 * Works out where a failed check keeps what it found, writes those actuals and refreshed PNG
 * goldens, reads a compared file whole up to a bound, and describes where two byte strings first
 * differ. actual_path names the file that keep_actual or keep_actual_png then writes, each after
 * making its parent folder. update_golden_png refuses a symbolic link or an existing file that
 * does not start with the PNG signature, and only then writes. read_compared_file and
 * describe_byte_difference serve a whole-file comparison: the first bounds what is read, the
 * second reports the first mismatch with hex context from both sides.
 */
#include "goldens.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "png_file.h"
#include "write_file.h"

namespace phonesim::cli {

namespace {

// Strictly longer than the ending: a name that is exactly ".png" does not count, so actual_path
// appends the suffix after it.
bool ends_with(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

Status make_folder_of(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder, so there is nothing to make.
  if (folder.empty()) return {};
  std::error_code ec;
  // The error_code form reports failure in ec instead of throwing; a folder that already exists is
  // no error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{"cannot make the folder " + folder.string() + ": " + ec.message()};
  return {};
}

// Whether the file holds a PNG signature; an empty or missing one counts as no file.
bool looks_like_png(const std::string& path, bool& exists) {
  exists = false;
  // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps a FIFO from blocking
  // the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Any failure but a missing file, such as a link refused by O_NOFOLLOW or a denied permission,
    // counts as something there, so update_golden_png refuses to write.
    exists = errno != ENOENT;
    return false;
  }
  exists = true;
  struct stat st{};
  unsigned char head[8] = {};
  // Only a regular file is read; a directory or device stays existing and not a PNG, so it is
  // refused.
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A short read, as from a file of fewer than eight bytes, counts as not a PNG.
  const bool png = regular && ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                   std::memcmp(head, "\x89PNG\r\n\x1a\n", sizeof head) == 0;
  // An empty regular file counts as missing, so an update may write a golden over it.
  if (regular && st.st_size == 0) exists = false;
  ::close(fd);
  return png;
}

// Only the low four bits of v pick the digit, so callers pass wider values shifted right.
char hex_digit(unsigned v) { return "0123456789abcdef"[v & 15]; }

std::string hex_offset(uint64_t v) {
  std::string out = "0x";
  // Always eight digits, from bits 31 down to 0: only the low 32 bits of v show, and 16 gives
  // 0x00000010.
  for (int shift = 28; shift >= 0; shift -= 4) out += hex_digit(unsigned(v >> shift));
  return out;
}

// "0x00000010: 41 42 [43] 44": the bytes of `bytes` from `from` up to `to`, the one at `mark`
// bracketed; "(end)" where the file ends first.
std::string hex_line(const std::string& bytes, uint64_t from, uint64_t to, uint64_t mark) {
  std::string out = hex_offset(from) + ":";
  // Stops at the end of `bytes` as well as at `to`, so the shorter string shows fewer bytes.
  for (uint64_t k = from; k < to && k < bytes.size(); ++k) {
    const unsigned b = static_cast<unsigned char>(bytes[k]);
    out += k == mark ? " [" : " ";
    out += hex_digit(b >> 4);
    out += hex_digit(b);
    if (k == mark) out += "]";
  }
  // When the mark lies at or past this string's end, such as offset 5 in a 5-byte golden, the line
  // ends with [end] in place of a bracketed byte.
  if (mark >= bytes.size()) out += " [end]";
  return out;
}

}  // namespace

std::string actual_path(const std::string& golden, const std::string& suffix, const GoldenOptions& g) {
  std::string name = golden;
  // With suffix ".actual", shots/menu.png gives shots/menu.actual.png and log.txt gives
  // log.txt.actual.
  if (ends_with(name, ".png")) name = name.substr(0, name.size() - 4) + suffix + ".png";
  else name += suffix;
  if (g.actual_dir.empty()) return name;
  // Only the file name is kept, folders dropped: a/b/x.png with actual_dir out gives
  // out/x.actual.png.
  return (std::filesystem::path(g.actual_dir) / std::filesystem::path(name).filename()).string();
}

Status keep_actual(const std::string& path, const std::string& bytes) {
  if (Status st = make_folder_of(path); !st) return st;
  return write_host_file(path, bytes);
}

Status keep_actual_png(const std::string& path, const RgbaImage& image) {
  if (Status st = make_folder_of(path); !st) return st;
  return write_png(path, image);
}

Status update_golden_png(const std::string& path, const RgbaImage& image) {
  std::error_code ec;
  // Checked first, since is_symlink looks at the link itself; with the error_code form, a missing
  // path is simply not a link.
  if (std::filesystem::is_symlink(path, ec))
    return Error{"cannot write " + path + ": it is a symbolic link, which is not written through"};
  bool exists = false;
  // The write goes ahead only when the file is a PNG or is not there, an empty file included.
  if (!looks_like_png(path, exists) && exists)
    return Error{path + " is there and is not a PNG picture; a golden is never written over anything else"};
  return write_png(path, image);
}

Result<std::string> read_compared_file(const std::string& path) {
  // Unlike looks_like_png, this open follows symbolic links; O_NONBLOCK lets a FIFO be opened
  // without blocking so that fstat can refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error{"cannot read " + path + ": " + std::strerror(errno)};
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error{"cannot read " + path + ": it is not a regular file"};
  }
  // Read one byte past the bound, so that a file that grew since it was seen is caught too.
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // An interrupted read is retried instead of failing the comparison.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is saved before close, which may change it.
      const int e = errno;
      ::close(fd);
      return Error{"cannot read " + path + ": " + std::strerror(e)};
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
    // Checked after each append, so at most one 64 KiB buffer past the bound is held before the
    // error; a file of exactly kMaxComparedBytes is accepted.
    if (bytes.size() > kMaxComparedBytes) {
      ::close(fd);
      return Error{path + " is larger than " + std::to_string(kMaxComparedBytes) +
                   " bytes, more than a file compared whole may be"};
    }
  }
  ::close(fd);
  return bytes;
}

std::string describe_byte_difference(const std::string& golden, const std::string& actual) {
  // Equal strings give the empty text that means no difference.
  if (golden == actual) return "";
  // The four-iterator mismatch stops at the shorter end, so when one string is a prefix of the
  // other, `at` is the shorter length.
  const auto [g, a] = std::mismatch(golden.begin(), golden.end(), actual.begin(), actual.end());
  const uint64_t at = uint64_t(g - golden.begin());
  constexpr uint64_t kContext = 16;
  // A difference at 40 shows bytes 24 up to 57 exclusive, one at 3 starts at 0; both lines use the
  // same window, so their marked bytes line up.
  const uint64_t from = at > kContext ? at - kContext : 0, to = at + kContext + 1;
  (void)a;
  return "the golden holds " + std::to_string(golden.size()) + " bytes, the file " + std::to_string(actual.size()) +
         "; they differ first at offset " + std::to_string(at) + " (" + hex_offset(at) + "):\n" +
         "golden " + hex_line(golden, from, to, at) + "\n" + "file   " + hex_line(actual, from, to, at);
}

}  // namespace phonesim::cli
