// The phone's drives ("0:\", "4:\") as host folders, and the mapping of phone paths onto them.
//
// A phone path is 8-bit Windows-1251 text: a drive digit, ":\", then folder and file names
// separated by backslashes. Names are found case-insensitively, folder by folder, because the
// phone's file system ignores case while the host's usually does not. Whatever the path says,
// the host file it maps to lies inside its drive's folder: ".." and "." names, empty names,
// forward slashes, colons, control characters and the characters a FAT name cannot hold are
// refused, and a symbolic link is followed only when it leads to a place inside the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_index.h"
#include "result.h"

namespace phonesim {

// A host folder that stands for one of the phone's drives.
struct DriveOption {
  unsigned number = 0;  // 0..9
  std::string folder;
  bool read_only = false;
};

// Parses "N=DIR" or "N=DIR:ro", as the command line gives a drive.
Result<DriveOption> parse_drive_option(const std::string& text);

// Why a phone path maps to no host file; the file services hand these codes to the applet
// through its error word (files.h lists them all).
enum class PathProblem : uint32_t {
  NotFound = 1,    // a folder or the file does not exist
  Refused = 2,     // malformed, too long, or would lead outside the drive's folder
  NoDrive = 3,     // no such drive in this run
};

struct ResolvedPath {
  unsigned drive = 0;
  bool read_only = false;
  std::filesystem::path host;  // canonical: no symbolic links, no "." or ".." left
  bool exists = false;         // false: the last name is new (only when creating)
  bool is_root = false;        // the path names the drive itself ("4:\")
};

class Drives {
 public:
  // The phone's path limit, bytes without the terminator.
  static constexpr size_t kMaxPathBytes = 255;

  // Every folder must exist; a drive number may be given once.
  static Result<Drives> create(const std::vector<DriveOption>& drives);

  // Maps a phone path to its host file. With `may_be_new` the last name need not exist yet
  // (its folder must), for creating a file.
  struct Outcome {
    std::optional<ResolvedPath> path;
    PathProblem problem = PathProblem::NotFound;
    std::string why;  // for the trace
  };
  Outcome resolve(const std::string& phone_path, bool may_be_new) const;

  const DriveOption* drive(unsigned number) const;
  const std::vector<DriveOption>& all() const { return drives_; }
  // The run created this host file (a path resolve() gave): later lookups find it.
  void added(const std::filesystem::path& host) const { index_->added(host); }

 private:
  std::vector<DriveOption> drives_;  // folders canonical
  // The folders' names as lookups last read them; shared by copies, which look at the same folders.
  std::shared_ptr<FolderIndex> index_;
};

}  // namespace phonesim
