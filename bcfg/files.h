// Reading a whole file or stream, and replacing a file so that a crash or a full disk never
// leaves it half written.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace bcfg {

// Settings files and applet images are small; anything larger is refused rather than read.
constexpr uint64_t kMaxFileBytes = 64u << 20;

// Only a regular file is read; a FIFO, a device or a folder is refused without waiting.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// A stream (standard input), held to the same limit as a file; `name` names it in the error.
bool read_whole_stream(std::istream& in, const std::string& name, std::string& text, std::string& error);

// Writes `bytes` to a temporary file in the same folder, flushes it to disk and renames it
// over `path`, so the old content stays whole until the new one is. An existing file's
// permissions (and, where allowed, its owner) are kept; a link is followed and its target
// replaced, so the link stays a link. On failure the temporary file is removed and `path` is
// untouched.
bool replace_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace bcfg
