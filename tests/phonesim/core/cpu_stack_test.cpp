// The stack answered by the Cpu (map_data) against the same stack as ordinary memory: every
// kind of guest access gives the same values and the same faults, and the host sees the bytes
// the guest wrote.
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

struct Routine {
  const char* name;
  std::vector<uint32_t> code;  // ARM, called with sp at the top of the stack
  uint32_t result;             // r0 on return, when `fault` is empty
  std::string fault;           // else the start of the fault's description
};

void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

const Routine kRoutines[] = {
    {"bytes_and_halfwords",
     {0xE24DD010,    // sub sp, sp, #16
      0xE3A01011,    // mov r1, #0x11
      0xE5CD1000,    // strb r1, [sp]
      0xE3A01C22,    // mov r1, #0x2200
      0xE3811033,    // orr r1, r1, #0x33
      0xE1CD10B2,    // strh r1, [sp, #2]
      0xE3A01044,    // mov r1, #0x44
      0xE5CD1001,    // strb r1, [sp, #1]
      0xE59D0000,    // ldr r0, [sp]
      0xE28DD010,    // add sp, sp, #16
      0xE12FFF1E},   // bx lr
     0x22334411, ""},
    {"doublewords",
     {0xE3A02005,    // mov r2, #5
      0xE3A03007,    // mov r3, #7
      0xE16D20F8,    // strd r2, r3, [sp, #-8]!
      0xE0CD00D8,    // ldrd r0, r1, [sp], #8
      0xE0800201,    // add r0, r0, r1, lsl #4
      0xE12FFF1E},   // bx lr
     5 + (7 << 4), ""},
    {"push_and_pop",
     {0xE3A01001,    // mov r1, #1
      0xE3A02002,    // mov r2, #2
      0xE3A03003,    // mov r3, #3
      0xE92D000E,    // push {r1, r2, r3}
      0xE8BD0007,    // pop {r0, r1, r2}
      0xE1800401,    // orr r0, r0, r1, lsl #8
      0xE1800802,    // orr r0, r0, r2, lsl #16
      0xE12FFF1E},   // bx lr
     0x030201, ""},
    {"unaligned_words",
     {0xE24DD010,    // sub sp, sp, #16
      0xE3A01011,    // mov r1, #0x11
      0xE3811C22,    // orr r1, r1, #0x2200
      0xE3811833,    // orr r1, r1, #0x330000
      0xE3811311,    // orr r1, r1, #0x44000000
      0xE58D1001,    // str r1, [sp, #1]
      0xE59D0001,    // ldr r0, [sp, #1]
      0xE1DD20B3,    // ldrh r2, [sp, #3]
      0xE0800002,    // add r0, r0, r2
      0xE28DD010,    // add sp, sp, #16
      0xE12FFF1E},   // bx lr
     0x44332211 + 0x4433, ""},
    // The engine runs the atomic accesses apart from the others.
    {"swap",
     {0xE3A01009,    // mov r1, #9
      0xE52D1004,    // push {r1}
      0xE3A02004,    // mov r2, #4
      0xE10D3092,    // swp r3, r2, [sp]
      0xE49D1004,    // pop {r1}
      0xE0830401,    // add r0, r3, r1, lsl #8
      0xE12FFF1E},   // bx lr
     9 + (4 << 8), ""},
    {"exclusive_pair",
     {0xE3A01003,    // mov r1, #3
      0xE52D1004,    // push {r1}
      0xE19D2F9F,    // ldrex r2, [sp]
      0xE2822004,    // add r2, r2, #4
      0xE18D3F92,    // strex r3, r2, [sp]
      0xE49D1004,    // pop {r1}
      0xE0810403,    // add r0, r1, r3, lsl #8 (r3: 0, the store succeeded)
      0xE12FFF1E},   // bx lr
     7, ""},
    {"word_across_the_top",
     {0xE51D0002,    // ldr r0, [sp, #-2]
      0xE12FFF1E},   // bx lr
     0, "read of unmapped address 0x"},
    {"store_below_the_stack",
     {0xE24D1801,    // sub r1, sp, #0x10000
      0xE5010004,    // str r0, [r1, #-4]
      0xE12FFF1E},   // bx lr
     0, "write of unmapped address 0x07FFFFFC"},
    {"code_on_the_stack",
     {0xE24D1010,    // sub r1, sp, #16
      0xE12FFF11},   // bx r1
     0, "execution at non-executable address 0x0800FFF0"},
};

struct Outcome {
  uint32_t result = 0;
  std::string fault;
};

Outcome run(const Routine& r, bool answered) {
  auto cpu = Cpu::open({});
  EXPECT_TRUE(cpu) << cpu.error();
  Cpu& c = **cpu;
  EXPECT_TRUE(c.map(kCode, 0x10000, Cpu::kAll));
  EXPECT_TRUE(answered ? c.map_data(layout::kStackBase, layout::kStackSize)
                       : c.map(layout::kStackBase, layout::kStackSize, Cpu::kRead | Cpu::kWrite));
  EXPECT_TRUE(c.map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec));
  c.write(kCode, r.code.data(), 4 * r.code.size());
  Outcome out;
  if (std::optional<uint32_t> v = c.call(kCode, {})) out.result = *v;
  if (c.fault()) out.fault = c.fault()->what;
  return out;
}

class StackAccess : public ::testing::TestWithParam<Routine> {};

TEST_P(StackAccess, AnsweredAsOrdinaryMemoryIs) {
  const Routine& r = GetParam();
  const Outcome answered = run(r, true);
  const Outcome ordinary = run(r, false);
  EXPECT_EQ(answered.fault, ordinary.fault);
  EXPECT_EQ(answered.result, ordinary.result);
  if (r.fault.empty()) {
    EXPECT_EQ(answered.fault, "");
    EXPECT_EQ(answered.result, r.result);
  } else {
    EXPECT_EQ(answered.fault.rfind(r.fault, 0), 0u) << answered.fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Routines, StackAccess, ::testing::ValuesIn(kRoutines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnsweredStack, HostAndGuestSeeTheSameBytesAndAResetZeroesThem) {
  auto cpu = Cpu::open({});
  ASSERT_TRUE(cpu) << cpu.error();
  Cpu& c = **cpu;
  ASSERT_TRUE(c.map(kCode, 0x10000, Cpu::kAll));
  ASSERT_TRUE(c.map_data(layout::kStackBase, layout::kStackSize));
  ASSERT_TRUE(c.map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec));
  const uint32_t code[] = {
      0xE51D0004,  // ldr r0, [sp, #-4]   the word the host wrote
      0xE1E01000,  // mvn r1, r0
      0xE50D1008,  // str r1, [sp, #-8]   for the host to read
      0xE12FFF1E,  // bx lr
  };
  c.write(kCode, code, sizeof code);
  ASSERT_TRUE(c.write32(layout::kStackTop - 4, 0x12345678));
  EXPECT_EQ(c.call(kCode, {}), 0x12345678u);
  EXPECT_EQ(c.read32(layout::kStackTop - 8), ~0x12345678u);

  ASSERT_TRUE(c.reset());
  EXPECT_EQ(c.read32(layout::kStackTop - 8), 0u);
  c.write(kCode, code, sizeof code);  // the reset zeroed it too
  EXPECT_EQ(c.call(kCode, {}), 0u) << "the guest sees the zeroed stack";
}

TEST(AnsweredStack, KeepsItsProtection) {
  auto cpu = Cpu::open({});
  ASSERT_TRUE(cpu) << cpu.error();
  ASSERT_TRUE((*cpu)->map_data(layout::kStackBase, layout::kStackSize));
  EXPECT_FALSE((*cpu)->protect(layout::kStackBase, layout::kPageSize, Cpu::kRead));
}

}  // namespace
