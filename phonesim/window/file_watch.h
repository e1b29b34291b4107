// Notices that a file was rewritten: `--watch` reloads the applet image when a build replaces it.
// A change counts once the file has stayed the same for two looks in a row, so that an image
// still being written by the linker is not loaded half-done; a file that is gone (between the
// removal and the renaming of a rebuild) is no change yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace phonesim::window {

struct FileStamp {
  std::filesystem::file_time_type modified{};
  uintmax_t size = 0;
  bool operator==(const FileStamp&) const = default;
};

// The file's stamp now; none when it cannot be examined.
std::optional<FileStamp> stamp_of(const std::string& path);

class ChangeDetector {
 public:
  // `loaded`: the stamp of the file as it was loaded.
  explicit ChangeDetector(std::optional<FileStamp> loaded) : loaded_(loaded) {}
  // One look at the file; true when it has changed since it was loaded and has now stayed the
  // same since the look before. From then on the new stamp counts as loaded.
  bool look(const std::optional<FileStamp>& now);

 private:
  std::optional<FileStamp> loaded_, last_;
};

}  // namespace phonesim::window
