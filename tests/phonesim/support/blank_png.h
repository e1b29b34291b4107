// A PNG that declares a large picture in a small file: one-bit grey, every row zero, so that
// deflate packs 16384x16384 pixels (a gigabyte as RGBA) into about 33 KB. Readers must refuse
// it from its header.
#pragma once

#include <cstdint>
#include <string>

// Writes the file; false when it cannot be written.
bool write_blank_png(const std::string& path, uint32_t width, uint32_t height);
