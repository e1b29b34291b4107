// The settings block inside an applet image (a 32-bit little-endian ELF file, full or reduced):
// the last load segment whose file data parse whole as a chain of items that fills them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "chain.h"

namespace bcfg {

bool looks_like_elf(std::span<const uint8_t> bytes);

struct ImageBlock {
  size_t offset = 0;  // in the file
  size_t size = 0;
  Chain chain;        // offsets relative to the block
};

// Finds the block; on failure returns false and says why in `error` ("no settings block", or
// what is wrong with the image's headers).
bool find_settings_block(std::span<const uint8_t> image, ImageBlock& block, std::string& error);

}  // namespace bcfg
