// Host calls into guest code: the processor mode each call starts in, and the registers a SWI's
// handler sees while it writes registers and calls back into the guest.
#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstdint>
#include <vector>

#include "cpu.h"
#include "memory_map.h"

namespace {

namespace layout = phonesim::layout;
using phonesim::Cpu;

constexpr uint32_t kCode = layout::kHeapBase;
constexpr uint32_t kMode = kCode;         // returns the processor mode
constexpr uint32_t kToUser = kCode + 12;  // switches to user mode, interrupts masked
constexpr uint32_t kSwi = kCode + 24;     // SWI 5
constexpr uint32_t kClobber = kCode + 32; // sets r0-r3 to 1, 2, 3, 4
constexpr uint32_t kUserMode = 0x10;

const uint32_t kRoutines[] = {
    0xE10F0000,  // mrs r0, cpsr
    0xE200001F,  // and r0, r0, #0x1F
    0xE12FFF1E,  // bx lr
    0xE1A0100E,  // mov r1, lr          (user mode has an lr of its own)
    0xE321F0D0,  // msr cpsr_c, #0xD0
    0xE12FFF11,  // bx r1
    0xEF000005,  // svc #5
    0xE12FFF1E,  // bx lr
    0xE3A00001,  // mov r0, #1
    0xE3A01002,  // mov r1, #2
    0xE3A02003,  // mov r2, #3
    0xE3A03004,  // mov r3, #4
    0xE12FFF1E,  // bx lr
};

std::unique_ptr<Cpu> open_cpu(Cpu::Hooks hooks = {}) {
  auto cpu = Cpu::open(std::move(hooks));
  EXPECT_TRUE(cpu) << cpu.error();
  Cpu& c = **cpu;
  EXPECT_TRUE(c.map(kCode, 0x10000, Cpu::kAll));
  EXPECT_TRUE(c.map_data(layout::kStackBase, layout::kStackSize));
  EXPECT_TRUE(c.map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec));
  c.write(kCode, kRoutines, sizeof kRoutines);
  return std::move(*cpu);
}

TEST(CpuCalls, EachCallFromTheTopLevelStartsInTheFirstProcessorMode) {
  auto cpu = open_cpu();
  const std::optional<uint32_t> first = cpu->call(kMode, {});
  ASSERT_TRUE(first);
  ASSERT_NE(*first, kUserMode);

  // Left in another mode by the guest, then by the host between calls.
  ASSERT_TRUE(cpu->call(kToUser, {})) << (cpu->fault() ? cpu->fault()->what : "");
  EXPECT_EQ(cpu->call(kMode, {}), first);
  cpu->set_reg(UC_ARM_REG_CPSR, (cpu->reg(UC_ARM_REG_CPSR) & ~0x1Fu) | kUserMode);
  EXPECT_EQ(cpu->call(kMode, {}), first);

  ASSERT_TRUE(cpu->call(kToUser, {}));
  ASSERT_TRUE(cpu->reset());
  cpu->write(kCode, kRoutines, sizeof kRoutines);
  EXPECT_EQ(cpu->call(kMode, {}), first) << "after a reset";
}

TEST(CpuCalls, ASwiHandlerSeesItsOwnWritesAndTheRegistersANestedCallRestores) {
  Cpu* cpu = nullptr;
  std::vector<Cpu::CallRegisters> seen;
  Cpu::Hooks hooks;
  hooks.swi = [&](uint32_t number, uint32_t) {
    ASSERT_EQ(number, 5u);
    seen.push_back(cpu->call_registers());
    cpu->set_reg(UC_ARM_REG_R1, 77);
    seen.push_back(cpu->call_registers());
    ASSERT_EQ(cpu->call(kClobber, {}), 1u);
    seen.push_back(cpu->call_registers());
    cpu->set_result(99);
  };
  auto owned = open_cpu(std::move(hooks));
  cpu = owned.get();

  const uint32_t args[] = {10, 11, 12, 13};
  EXPECT_EQ(cpu->call(kSwi, args), 99u);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(std::vector<uint32_t>(seen[0].r, seen[0].r + 4), (std::vector<uint32_t>{10, 11, 12, 13}));
  EXPECT_EQ(seen[0].sp, layout::kStackTop);
  EXPECT_EQ(seen[0].lr, layout::kReturnTrap);
  EXPECT_EQ(seen[1].r[1], 77u);
  EXPECT_EQ(std::vector<uint32_t>(seen[2].r, seen[2].r + 4), (std::vector<uint32_t>{10, 77, 12, 13}));
  EXPECT_EQ(seen[2].sp, layout::kStackTop);

  // Outside a SWI, the registers as they are now.
  cpu->set_reg(UC_ARM_REG_R2, 5);
  EXPECT_EQ(cpu->call_registers().r[2], 5u);
}

}  // namespace
