// A guard range (map_guard) against the same range left unmapped: the guest's loads, stores,
// block transfers and jumps there fault with the same report at the same place, and the host
// can neither read nor write it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu.h"
#include "memory_map.h"

namespace {

namespace layout = phonesim::layout;
using phonesim::Cpu;

constexpr uint32_t kCode = layout::kHeapBase;
// The guard page lies right below the firmware code, so a range that starts in it can run on into
// mapped memory.
constexpr uint32_t kGuard = layout::kFwCodeBase - layout::kPageSize;

struct Access {
  const char* name;
  std::vector<uint32_t> code;  // ARM, called with r0 = `address`
  uint32_t address;
  std::string fault;  // the start of the fault's description
};

void PrintTo(const Access& a, std::ostream* os) { *os << a.name; }

// The expected texts put kGuard at 0x0EFFFC00, one 0x400 page. word_into_the_firmware loads a word
// whose last two bytes lie in the firmware, and it still faults. jump_thumb branches to an odd
// address, and the fault reports it without the Thumb bit, 0x0EFFFD00.
const Access kAccesses[] = {
    {"load_word", {0xE5900000, 0xE12FFF1E}, kGuard + 0x3FC, "read of unmapped address 0x0EFFFFFC (4 bytes)"},
    {"load_byte_first", {0xE5D00000, 0xE12FFF1E}, kGuard, "read of unmapped address 0x0EFFFC00 (1 bytes)"},
    {"store_byte", {0xE5C00000, 0xE12FFF1E}, kGuard + 0x10, "write of unmapped address 0x0EFFFC10 (1 bytes)"},
    {"store_halfword", {0xE1C000B0, 0xE12FFF1E}, kGuard + 0x3FE, "write of unmapped address 0x0EFFFFFE (2 bytes)"},
    {"load_multiple", {0xE8900006, 0xE12FFF1E}, kGuard + 0x3F8, "read of unmapped address 0x0EFFFFF8"},
    {"word_into_the_firmware", {0xE5900000, 0xE12FFF1E}, kGuard + 0x3FE, "read of unmapped address"},
    {"jump", {0xE12FFF10}, kGuard + 0x100, "execution at unmapped address 0x0EFFFD00"},
    {"jump_thumb", {0xE12FFF10}, kGuard + 0x101, "execution at unmapped address 0x0EFFFD00"},
};

struct Outcome {
  std::string fault;
  uint32_t pc = 0;
};

// Each run opens its own Cpu, so the guarded and the unguarded run share no state. The two layouts
// differ only in the guard page. Every access here is meant to fault, so call must return nothing.
Outcome run(const Access& a, bool guarded) {
  auto cpu = Cpu::open({});
  EXPECT_TRUE(cpu) << cpu.error();
  Cpu& c = **cpu;
  EXPECT_TRUE(c.map(kCode, 0x10000, Cpu::kAll));
  EXPECT_TRUE(c.map_data(layout::kStackBase, layout::kStackSize));
  if (guarded) {
    EXPECT_TRUE(c.map_guard(kGuard, layout::kPageSize));
  }
  EXPECT_TRUE(c.map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec));
  c.write(kCode, a.code.data(), 4 * a.code.size());
  const uint32_t args[] = {a.address};
  EXPECT_FALSE(c.call(kCode, args));
  Outcome out;
  // With no fault recorded, the Outcome keeps an empty text and pc 0, and then the prefix check in
  // the test fails.
  if (c.fault()) out.fault = c.fault()->what, out.pc = c.fault()->pc;
  return out;
}

class GuardAccess : public ::testing::TestWithParam<Access> {};

TEST_P(GuardAccess, FaultsAsUnmappedMemoryDoes) {
  const Access& a = GetParam();
  const Outcome guarded = run(a, true);
  const Outcome unmapped = run(a, false);
  // The whole text and the pc must match, not only the prefix, so the guarded run's fault must
  // match the unguarded one in every detail.
  EXPECT_EQ(guarded.fault, unmapped.fault);
  EXPECT_EQ(guarded.pc, unmapped.pc);
  EXPECT_EQ(guarded.fault.rfind(a.fault, 0), 0u) << guarded.fault;
}

INSTANTIATE_TEST_SUITE_P(Accesses, GuardAccess, ::testing::ValuesIn(kAccesses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Guard, TheHostCanNeitherReadNorWriteIt) {
  auto cpu = Cpu::open({});
  ASSERT_TRUE(cpu) << cpu.error();
  Cpu& c = **cpu;
  ASSERT_TRUE(c.map_guard(kGuard, layout::kPageSize));
  ASSERT_TRUE(c.map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec));
  uint8_t bytes[8] = {};
  EXPECT_FALSE(c.read(kGuard, bytes, 1));
  // Eight bytes from kGuard + 0x3FC run four bytes into the firmware. The read fails because it
  // touches the guard at all.
  EXPECT_FALSE(c.read(kGuard + 0x3FC, bytes, 8)) << "a range running on into the firmware";
  EXPECT_FALSE(c.read32(kGuard + 0x3FC));
  EXPECT_FALSE(c.write(kGuard + 0x200, bytes, 4));
  // The firmware itself stays readable, so the refusals above come from the guard bytes alone.
  EXPECT_TRUE(c.read(layout::kFwCodeBase, bytes, 8));
}

}  // namespace
