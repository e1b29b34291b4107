// Removing and renaming files and listing folders: not services of the runtime's table, but what
// plugins answer their applets' own services with, so that these too stay inside the drives.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "files.h"
#include "utf8.h"
#include "windows1251.h"

namespace phonesim {

namespace {

// All ones is -1 to the applet; the real reason goes in the error word.
constexpr uint32_t kNameOpFailed = 0xFFFFFFFF;

// The return after the switch only serves values outside the enum.
uint32_t name_problem_code(PathProblem p) {
  switch (p) {
    case PathProblem::NotFound: return kFileNotFound;
    case PathProblem::Refused: return kFileBadPath;
    case PathProblem::NoDrive: return kFileNoDrive;
  }
  return kFileBadPath;
}

// A host name as the phone shows it, or none when a character has no Windows-1251 form.
std::optional<std::string> phone_name_of_host(const std::string& host) {
  std::string out;
  char32_t ch = 0;
  for (size_t i = 0; i < host.size();) {
    if (!utf8::next(host, i, ch)) return std::nullopt;
    const int b = windows1251::from_unicode(ch);
    if (b <= 0) return std::nullopt;
    out += char(b);
  }
  return out;
}

}  // namespace

// Compares against the host paths stored at open. Both sides come from resolve and are canonical,
// so two phone spellings of one file find the same open slot.
bool FileSystem::is_open(const std::filesystem::path& host) const {
  return std::any_of(slots_.begin(), slots_.end(), [&](const auto& s) { return s && s->info.host_path == host.string(); });
}

// Checks run in this order: the path resolves, it is a regular file and not the root, the drive is
// writable, and the file is not open. Only then is the file removed. A remove that reports nothing
// removed counts as an i/o error like one that sets ec.
uint32_t FileSystem::unlink(ServiceCall& c, const std::string& path, uint32_t& error) {
  c.note = path;
  Drives::Outcome o = drives_.resolve(path, false);
  if (!o.path) {
    error = name_problem_code(o.problem);
    c.note += ": " + o.why;
    return kNameOpFailed;
  }
  const ResolvedPath& r = *o.path;
  std::error_code ec;
  if (r.is_root || !std::filesystem::is_regular_file(r.host, ec)) {
    error = kFileNotAFile;
    return kNameOpFailed;
  }
  if (r.read_only) {
    error = kFileReadOnlyDrive;
    return kNameOpFailed;
  }
  if (is_open(r.host)) {
    error = kFileNotPermitted;
    c.note += ": the file is open";
    return kNameOpFailed;
  }
  if (!std::filesystem::remove(r.host, ec) || ec) {
    error = kFileIoError;
    return kNameOpFailed;
  }
  return 0;
}

// The target is resolved only when the source resolved, and may be new. The loop reports the first
// failure, so a bad source hides any problem with the target.
uint32_t FileSystem::rename(ServiceCall& c, const std::string& from, const std::string& to, uint32_t& error) {
  c.note = from + " -> " + to;
  Drives::Outcome a = drives_.resolve(from, false);
  Drives::Outcome b = a.path ? drives_.resolve(to, true) : Drives::Outcome{};
  for (const Drives::Outcome* o : {&a, &b})
    if (!o->path) {
      error = name_problem_code(o->problem);
      c.note += ": " + o->why;
      return kNameOpFailed;
    }
  const ResolvedPath &src = *a.path, &dst = *b.path;
  std::error_code ec;
  if (src.is_root || dst.is_root || !std::filesystem::is_regular_file(src.host, ec) ||
      (dst.exists && !std::filesystem::is_regular_file(dst.host, ec))) {
    error = kFileNotAFile;
    return kNameOpFailed;
  }
  // Both paths are on one drive past this point, so the source's read-only flag is also the
  // target's.
  if (src.drive != dst.drive) {
    error = kFileBadPath;
    c.note += ": a rename stays on its drive";
    return kNameOpFailed;
  }
  if (src.read_only) {
    error = kFileReadOnlyDrive;
    return kNameOpFailed;
  }
  if (is_open(src.host) || (dst.exists && is_open(dst.host))) {
    error = kFileNotPermitted;
    c.note += ": the file is open";
    return kNameOpFailed;
  }
  std::filesystem::rename(src.host, dst.host, ec);
  if (ec) {
    error = kFileIoError;
    return kNameOpFailed;
  }
  return 0;
}

// Returns 1 for a folder, 0 for a file and -1 on failure, with the entry's name in `name`. Entries
// are sorted by name each call, so index 0 is always the bytewise smallest name, and the same
// index gives the same entry while the folder is unchanged.
uint32_t FileSystem::folder_entry(ServiceCall& c, const std::string& folder, uint32_t index, std::string& name,
                                  uint32_t& error) {
  c.note = folder + " #" + std::to_string(index);
  Drives::Outcome o = drives_.resolve(folder, false);
  if (!o.path) {
    error = name_problem_code(o.problem);
    c.note += ": " + o.why;
    return kNameOpFailed;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.path->host, ec)) {
    error = kFileNotAFile;
    return kNameOpFailed;
  }
  // Names the phone could not show (no Windows-1251 form) are left out, as are links that lead
  // out of the drive, which resolve() would refuse to open.
  std::vector<std::pair<std::string, bool>> entries;
  for (std::filesystem::directory_iterator it(o.path->host, ec), end; !ec && it != end; it.increment(ec)) {
    std::optional<std::string> n = phone_name_of_host(it->path().filename().string());
    if (!n) continue;
    // Adds the separator unless the folder already ends in one. "4:\" plus "x" gives "4:\x", and
    // "4:\docs" gives "4:\docs\x".
    Drives::Outcome inside = drives_.resolve((folder.back() == '\\' ? folder : folder + "\\") + *n, false);
    if (!inside.path) continue;
    entries.emplace_back(*n, std::filesystem::is_directory(inside.path->host, ec));
  }
  std::sort(entries.begin(), entries.end());
  if (index >= entries.size()) {
    error = kFileNotFound;
    c.note += ": no such entry";
    return kNameOpFailed;
  }
  name = entries[index].first;
  c.note += ": " + name;
  return entries[index].second ? 1 : 0;
}

}  // namespace phonesim
