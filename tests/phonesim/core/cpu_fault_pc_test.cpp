// A fault's pc is the faulting instruction's own, wherever it lies in its translated block, for
// every kind of access, in ARM and in Thumb code; and finding it leaves the guest's memory as
// the guest left it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu.h"
#include "memory_map.h"

namespace fault_pc_test {

namespace layout = phonesim::layout;
using phonesim::Cpu;

constexpr uint32_t kCode = layout::kHeapBase;
constexpr uint32_t kData = kCode + 0x800;
constexpr uint32_t kAdd = 0xE2822001;  // add r2, r2, #1: harmless

struct Case {
  const char* name;
  std::vector<uint32_t> code;  // called with r0 = kData, r1 = `bad`
  uint32_t bad;
  uint32_t pc;                 // offset of the faulting instruction
  std::string what;            // the start of the fault's description
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"null_load_after_eight",
     {0xE1A00000, kAdd, kAdd, kAdd, kAdd, kAdd, kAdd, kAdd, kAdd, 0xE5910000}, 0, 0x24,
     "read of unmapped address 0x00000000"},
    {"load_first", {0xE5910000, kAdd}, 0, 0x0, "read of unmapped address 0x00000000"},
    // The stores before it, to ordinary memory and to the stack, stay as the guest wrote them.
    {"store_after_stores",
     {0xE3A03007, 0xE5803000, 0xE50D3004, 0xE2833001, kAdd, kAdd, kAdd, kAdd, kAdd, 0xE5813000}, 0x10, 0x24,
     "write of unmapped address 0x00000010"},
    {"load_multiple", {kAdd, kAdd, kAdd, 0xE891000C}, 0x20, 0xC, "read of unmapped address 0x00000020"},
    {"store_read_only", {kAdd, kAdd, 0xE5812000}, layout::kFwCodeBase, 0x8, "write of read-only address"},
    {"jump", {kAdd, kAdd, 0xE12FFF11}, 0x300000, 0x300000 - kCode, "execution at unmapped address 0x00300000"},
    {"undefined", {kAdd, kAdd, kAdd, 0xE7F000F0}, 0, 0xC, "undefined instruction"},
    {"breakpoint", {kAdd, kAdd, 0xE1200070}, 0, 0x8, "breakpoint"},
    // add r12, pc, #1; bx r12; then Thumb: adds r2,#1 twice, add.w r2,r2,#1, ldr r0,[r1]
    {"thumb_load",
     {0xE28FC001, 0xE12FFF1C, 0x32013201, 0x0201F102, 0xE7FE6808}, 0x40, 0x10,
     "read of unmapped address 0x00000040"},
};

class FaultPc : public ::testing::TestWithParam<Case> {};

TEST_P(FaultPc, IsTheFaultingInstruction) {
  const Case& c = GetParam();
  auto cpu = Cpu::open({});
  ASSERT_TRUE(cpu) << cpu.error();
  Cpu& k = **cpu;
  ASSERT_TRUE(k.map(kCode, 0x10000, Cpu::kAll));
  ASSERT_TRUE(k.map_data(layout::kStackBase, layout::kStackSize));
  ASSERT_TRUE(k.map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec));
  k.write(kCode, c.code.data(), 4 * c.code.size());
  const uint32_t args[] = {kData, c.bad};
  EXPECT_FALSE(k.call(kCode, args));
  ASSERT_TRUE(k.fault());
  EXPECT_EQ(k.fault()->pc, kCode + c.pc);
  EXPECT_EQ(k.fault()->what.rfind(c.what, 0), 0u) << k.fault()->what;
  EXPECT_EQ(k.read32(kData), c.name == std::string("store_after_stores") ? 7u : 0u);
  EXPECT_EQ(k.read32(layout::kStackTop - 4), c.name == std::string("store_after_stores") ? 7u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultPc, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace fault_pc_test
