// libFuzzer target over the reading of an image's symbols and DWARF (phonesim/symbols): any
// bytes are read without a fault or a hang, and every lookup a report makes (function, line,
// inlined call, one unwinding step) answers on whatever was read.
#include <cstdint>
#include <cstring>
#include <span>

#include "image_symbols.h"

namespace {

bool load(void* context, uint32_t address, uint32_t& value) {
  const auto& bytes = *static_cast<const std::span<const uint8_t>*>(context);
  if (address > bytes.size() || bytes.size() - address < 4) return false;
  std::memcpy(&value, bytes.data() + address, 4);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)phonesim::symbols::loadable_bytes(bytes);
  auto symbols = phonesim::symbols::ImageSymbols::read(bytes, "fuzz.elf");
  if (!symbols) return 0;
  const auto& s = **symbols;
  // The addresses of a small image's code, and a few far away.
  for (uint32_t a : {0u, 4u, 8u, 0x40u, 0x100u, 0x200u, 0x1000u, 0xFFFFFFFCu}) {
    (void)s.describe(a);
    (void)s.describe_call(a);
    phonesim::symbols::Registers regs;
    for (int i = 0; i < 16; ++i) regs.set(i, a + uint32_t(4 * i));
    std::span<const uint8_t> memory = bytes;
    for (int depth = 0; depth < 4; ++depth) {
      auto up = s.caller(regs, 0, load, &memory);
      if (!up) break;
      regs = *up;
    }
  }
  return 0;
}
