// Reading a whole file, and replacing one so that a crash or a full disk never leaves it half
// written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bcfg {

// Settings files and applet images are small; anything larger is refused rather than read.
constexpr uint64_t kMaxFileBytes = 64u << 20;

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it
// over `path`, so the old content stays whole until the new one is. An existing file's
// permissions (and, where allowed, its owner) are kept; a link is followed and its target
// replaced, so the link stays a link. On failure the temporary file is removed and `path` is
// untouched.
bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace bcfg
