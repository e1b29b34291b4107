// Files that a run writes on the host (screenshots, goldens, the pictures and files a failed
// check keeps): opened so that a symbolic link at the last component is never followed and
// only a regular file is replaced, whatever a scenario or a hostile folder puts in the way.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace phonesim {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using HostFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for writing, created or emptied. A symbolic link there, or anything but a
// regular file (a FIFO, a device, a folder), is refused without being opened for writing.
Result<HostFile> open_for_writing(const std::string& path);

// Writes `bytes` to `path` as open_for_writing opens it.
Status write_host_file(const std::string& path, std::string_view bytes);

}  // namespace phonesim
