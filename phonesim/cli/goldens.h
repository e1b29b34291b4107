// The host files an expectation compares the phone with (goldens) and what a failed check keeps
// of what it found (actuals): where they go, how they are read and written.
#pragma once

#include <cstdint>
#include <string>

#include "image.h"
#include "result.h"
#include "step_table.h"

namespace phonesim::cli {

// Where a failed check keeps what it found: FILE.png -> FILE.actual.png, FILE -> FILE.actual
// (for suffix ".actual"), beside the golden or, with --actual-dir, in that folder under the
// golden's own file name.
std::string actual_path(const std::string& golden, const std::string& suffix, const GoldenOptions& g);

// Writes what a check found to `path` (made by actual_path), making the actuals' folder first.
Status keep_actual(const std::string& path, const std::string& bytes);
Status keep_actual_png(const std::string& path, const RgbaImage& image);

// --update-goldens for a picture: a file already there that is not a PNG is not a golden, and
// is never overwritten.
Status update_golden_png(const std::string& path, const RgbaImage& image);

// Files compared whole are read whole, so both sides have a bound.
constexpr uint64_t kMaxComparedBytes = 64ull << 20;
// A regular file's bytes, at most kMaxComparedBytes; a FIFO or a device is refused unread.
Result<std::string> read_compared_file(const std::string& path);

// Two byte strings' first difference, for a failed `expect file`: both sizes, the first
// differing offset, and the 16 bytes on each side of it in hex from both. Empty when equal.
std::string describe_byte_difference(const std::string& golden, const std::string& actual);

}  // namespace phonesim::cli
