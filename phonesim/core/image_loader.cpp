/*
 * Validates a 32-bit little-endian ARM ELF image against its own size and turns it into a
 * LoadPlan, then builds the image's memory block from that plan. plan_image reads the header,
 * walks the program headers keeping loadable segments and noting dynamic ones, and reads the
 * relocation tables only once the block size is known, so every relocation target can be checked
 * against the block. build_block does no bounds checks of its own and relies on a plan that
 * plan_image returned for the same file.
 */
#include "image_loader.h"
#include "hex_text.h"

#include <cstdio>
#include <cstring>

namespace phonesim {

namespace {

constexpr uint32_t PT_LOAD = 1, PT_DYNAMIC = 2;
constexpr int32_t DT_NULL = 0, DT_RELA = 7, DT_RELASZ = 8, DT_REL = 17, DT_RELSZ = 18,
                  DT_RELENT = 19;
constexpr uint32_t R_ARM_RELATIVE = 23, R_ARM_RABS32 = 253;
constexpr unsigned kMaxProgramHeaders = 64;

// Callers keep `at + 3` inside the span; plan_image checks each range before reading from it.
uint32_t le32(std::span<const uint8_t> f, uint64_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
         uint32_t(f[at + 3]) << 24;
}
uint16_t le16(std::span<const uint8_t> f, uint64_t at) {
  return uint16_t(f[at] | f[at + 1] << 8);
}

std::string segment_name(unsigned i) { return "program header " + std::to_string(i); }

}  // namespace

const char* relocation_type_name(uint32_t type) {
  switch (type) {
    case 0: return "R_ARM_NONE";
    case 2: return "R_ARM_ABS32";
    case 3: return "R_ARM_REL32";
    case 20: return "R_ARM_COPY";
    case 21: return "R_ARM_GLOB_DAT";
    case 22: return "R_ARM_JUMP_SLOT";
    case 23: return "R_ARM_RELATIVE";
    case 253: return "R_ARM_RABS32";
    default: return "unknown";
  }
}

Result<LoadPlan> plan_image(std::span<const uint8_t> f) {
  const uint64_t size = f.size();
  // 52 bytes is the size of a 32-bit ELF header, so every fixed-offset field read below lies
  // inside it.
  if (size < 52) return Error{"the file is " + std::to_string(size) + " bytes, too short for an ELF header"};
  if (f[0] != 0x7F || f[1] != 'E' || f[2] != 'L' || f[3] != 'F') return Error{"not an ELF file (bad magic)"};
  if (f[4] != 1 || f[5] != 1) return Error{"not a 32-bit little-endian ELF image"};
  if (le16(f, 18) != 40) return Error{"not an ARM image (e_machine " + std::to_string(le16(f, 18)) + ")"};

  LoadPlan plan;
  plan.entry = le32(f, 24);
  const uint32_t phoff = le32(f, 28);
  const uint16_t phentsize = le16(f, 42);
  const uint16_t phnum = le16(f, 44);
  if (phnum == 0) return Error{"the image has no program headers"};
  if (phnum > kMaxProgramHeaders) return Error{"the image has " + std::to_string(phnum) + " program headers, more than " + std::to_string(kMaxProgramHeaders)};
  if (phentsize < 32) return Error{"program header entries of " + std::to_string(phentsize) + " bytes are too small"};
  // The last entry starts at phoff + (phnum - 1) * phentsize and only its first 32 bytes are read;
  // e.g. phoff 0x34 with 3 entries of 32 bytes gives 0x34 + 64 + 32 = 148, so the file needs at
  // least 148 bytes. Summing in 64 bits keeps a large phoff from wrapping.
  if (uint64_t(phoff) + uint64_t(phnum - 1) * phentsize + 32 > size)
    return Error{"the program header table (" + std::to_string(phnum) + " entries at " + hex_short(phoff) + ") runs past the end of the file"};

  struct Dyn { unsigned index; uint32_t offset, vaddr, filesz; };
  std::vector<Dyn> dynamics;
  uint64_t block = 0;
  for (unsigned i = 0; i < phnum; ++i) {
    const uint64_t at = phoff + uint64_t(i) * phentsize;
    const uint32_t type = le32(f, at);
    // The fields are read before the type is tested; the 32-byte minimum entry size keeps these
    // reads, which end at byte 28, inside the table.
    LoadSegment s{i, le32(f, at + 4), le32(f, at + 8), le32(f, at + 16), le32(f, at + 20), le32(f, at + 24)};
    if (type != PT_LOAD && type != PT_DYNAMIC) continue;  // the phone's loader looks at nothing else
    // Dynamic segments are checked here too, because their bytes are read later through offset and
    // filesz.
    if (uint64_t(s.offset) + s.filesz > size)
      return Error{segment_name(i) + ": its " + std::to_string(s.filesz) + " bytes at file offset " + hex_short(s.offset) + " run past the end of the file (" + std::to_string(size) + " bytes)"};
    if (type == PT_DYNAMIC) {
      dynamics.push_back({i, s.offset, s.vaddr, s.filesz});
      continue;
    }
    if (s.filesz > s.memsz)
      return Error{segment_name(i) + ": file size " + std::to_string(s.filesz) + " exceeds its memory size " + std::to_string(s.memsz)};
    // Computed in 64 bits so that a vaddr near 2^32 plus memsz cannot wrap to a small end; the
    // message clamps it so it fits hex_short.
    const uint64_t end = uint64_t(s.vaddr) + s.memsz;
    if (end > kMaxImageBlock)
      return Error{segment_name(i) + ": ends at " + hex_short(uint32_t(std::min<uint64_t>(end, 0xFFFFFFFF))) + ", beyond the loader's " + std::to_string(kMaxImageBlock / (1024 * 1024)) + " MiB limit"};
    // The block runs from offset 0 to the highest segment end; gaps between segments are covered
    // by build_block's zero fill.
    block = std::max(block, end);
    plan.segments.push_back(s);
  }
  if (plan.segments.empty()) return Error{"the image has no loadable segment"};
  // Reached only when every loadable segment has vaddr 0 and memsz 0.
  if (block == 0) return Error{"the image's loadable segments occupy no memory"};
  plan.block_size = uint32_t(block);
  // Bit 0 of the entry selects Thumb state, so it is masked off before the range test: in a
  // 0x100-byte block, 0xFF passes but 0x101 fails.
  if ((plan.entry & ~1u) >= plan.block_size)
    return Error{"the entry point " + hex_short(plan.entry) + " lies outside the image's " + std::to_string(plan.block_size) + " bytes"};

  // Runs after block_size is fixed because each relocation target is checked against it. Dynamic
  // entries are 8 bytes, a tag and a value; a missing DT_RELENT counts as 8.
  for (const Dyn& d : dynamics) {
    const std::string seg = "dynamic segment (" + segment_name(d.index) + ")";
    uint32_t rel = 0, relsz = 0, relent = 8, relasz = 0;
    bool has_rel = false, terminated = false;
    for (uint64_t at = 0; at + 8 <= d.filesz; at += 8) {
      const int32_t tag = int32_t(le32(f, d.offset + at));
      const uint32_t val = le32(f, d.offset + at + 4);
      if (tag == DT_NULL) {
        terminated = true;
        break;
      }
      if (tag == DT_REL) rel = val, has_rel = true;
      if (tag == DT_RELSZ) relsz = val;
      if (tag == DT_RELENT) relent = val;
      if (tag == DT_RELASZ) relasz = val;
      (void)DT_RELA;
    }
    if (!terminated) return Error{seg + ": no DT_NULL entry within its " + std::to_string(d.filesz) + " bytes"};
    if (relasz != 0) return Error{seg + ": relocations with addends (DT_RELA) are not supported"};
    // A segment with no relocation size is accepted even when it names a DT_REL table.
    if (relsz == 0) continue;
    if (!has_rel) return Error{seg + ": DT_RELSZ is " + std::to_string(relsz) + " but there is no DT_REL"};
    if (relent != 8) return Error{seg + ": relocation entries of " + std::to_string(relent) + " bytes (DT_RELENT), expected 8"};
    if (relsz % 8 != 0) return Error{seg + ": DT_RELSZ " + std::to_string(relsz) + " is not a multiple of 8"};
    // rel - d.vaddr is taken only once rel >= d.vaddr, so it cannot wrap, and the sum is in 64
    // bits; with the segment's earlier file check this keeps the whole table inside the file.
    if (rel < d.vaddr || uint64_t(rel - d.vaddr) + relsz > d.filesz)
      return Error{seg + ": the relocation table (DT_REL " + hex_short(rel) + ", " + std::to_string(relsz) + " bytes) lies outside the segment's " + std::to_string(d.filesz) + " bytes at address " + hex_short(d.vaddr)};
    const uint64_t table = uint64_t(d.offset) + (rel - d.vaddr);
    for (uint32_t k = 0; k < relsz / 8; ++k) {
      const uint32_t r_offset = le32(f, table + 8 * k);
      // The low 8 bits of r_info are the relocation type; the remaining bits name a symbol, which
      // neither accepted type uses.
      const uint32_t type = le32(f, table + 8 * k + 4) & 0xFF;
      if (type != R_ARM_RELATIVE && type != R_ARM_RABS32)
        return Error{"relocation " + std::to_string(k) + " at " + hex_short(r_offset) + " has type " + std::to_string(type) + " (" + relocation_type_name(type) + "); the loader handles only R_ARM_RELATIVE (23) and R_ARM_RABS32 (253)"};
      // Each relocation rewrites a 4-byte word, so the word's last byte must still lie inside the
      // block.
      if (uint64_t(r_offset) + 4 > plan.block_size)
        return Error{"relocation " + std::to_string(k) + " patches " + hex_short(r_offset) + ", outside the image's " + std::to_string(plan.block_size) + " bytes"};
      plan.relocations.push_back({r_offset, type});
    }
  }
  return plan;
}

std::vector<uint8_t> build_block(const LoadPlan& plan, std::span<const uint8_t> file, uint32_t base) {
  std::vector<uint8_t> block(plan.block_size, 0);
  for (const LoadSegment& s : plan.segments)
    if (s.filesz) std::memcpy(block.data() + s.vaddr, file.data() + s.offset, s.filesz);
  // Both accepted relocation types are applied the same way: the stored word is an offset into the
  // block, and adding base turns it into an address, wrapping modulo 2^32.
  for (const ImageRelocation& r : plan.relocations) {
    uint32_t w;
    std::memcpy(&w, block.data() + r.offset, 4);
    w += base;
    std::memcpy(block.data() + r.offset, &w, 4);
  }
  return block;
}

}  // namespace phonesim
