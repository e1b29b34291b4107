/*
 * Finds an applet image's settings block by walking the ELF32 program headers from last to first
 * and taking the first load segment whose file bytes parse exactly as a chain.
 */
#include "image.h"

namespace bcfg {
namespace {

// The size of an ELF32 file header, which holds every field read below.
constexpr size_t kEhdrBytes = 52;
constexpr uint32_t kPtLoad = 1;

uint16_t read_u16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

}  // namespace

bool looks_like_elf(std::span<const uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' && bytes[3] == 'F';
}

bool find_settings_block(std::span<const uint8_t> image, ImageBlock& block, std::string& error) {
  if (image.size() < kEhdrBytes || !looks_like_elf(image)) {
    error = "not an ELF image";
    return false;
  }
  // e_ident bytes 4 and 5: class 1 is 32-bit, data 1 is little-endian.
  if (image[4] != 1 || image[5] != 1) {
    error = "not a 32-bit little-endian ELF image";
    return false;
  }
  // e_phoff, e_phentsize and e_phnum. Held as 64-bit values so the bound's product and sum cannot
  // wrap.
  const uint64_t phoff = read_u32(image, 28);
  const uint64_t phentsize = read_u16(image, 42);
  const uint64_t phnum = read_u16(image, 44);
  // An entry of at least 32 bytes keeps the reads at ph + 4 and ph + 16 inside the table; with
  // phnum zero the loop is skipped and the result is "no settings block".
  if (phnum && (phentsize < 32 || phoff + phentsize * phnum > image.size())) {
    error = "the program header table lies outside the file";
    return false;
  }
  for (uint64_t i = phnum; i-- > 0;) {
    const size_t ph = size_t(phoff + i * phentsize);
    if (read_u32(image, ph) != kPtLoad) continue;
    const uint64_t offset = read_u32(image, ph + 4);
    const uint64_t filesz = read_u32(image, ph + 16);
    // Empty or truncated segments are passed over rather than failing the search.
    if (filesz == 0 || offset + filesz > image.size()) continue;
    Chain chain;
    // parse_chain returns no error on success, so `!` means the segment is a whole chain.
    if (!parse_chain(image.subspan(size_t(offset), size_t(filesz)), ChainEnd::Exact, chain)) {
      block = ImageBlock{size_t(offset), size_t(filesz), std::move(chain)};
      return true;
    }
  }
  error = "no settings block";
  return false;
}

}  // namespace bcfg
