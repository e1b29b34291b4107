/*
 * Stamps a file by write time and size, and feeds the stamps to ChangeDetector. The detector
 * reports a change only when two looks in a row match each other and differ from the loaded stamp.
 */
#include "file_watch.h"

namespace phonesim::window {

std::optional<FileStamp> stamp_of(const std::string& path) {
  std::error_code ec;
  FileStamp s;
  s.modified = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  s.size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  return s;
}

bool ChangeDetector::look(const std::optional<FileStamp>& now) {
  const std::optional<FileStamp> before = last_;
  last_ = now;
  // For example, with A loaded: looking at B gives false, and looking at B again gives true and
  // makes B the loaded stamp. A missing file gives false and breaks the run of looks.
  if (!now || now == loaded_ || now != before) return false;
  loaded_ = now;
  return true;
}

}  // namespace phonesim::window
