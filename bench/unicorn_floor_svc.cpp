// The message-delivery floor for phonesim: a loop of uc_emu_start calls on a guest handler that
// makes three SVCs, each answered by an interrupt hook that writes r0, returning to a trap
// address. Prints the calls a second of CPU time (as Google Benchmark's rates count); phonesim's rate of messages to a plugin compares with it.
//
//   unicorn_floor_svc [CALLS]      (default 300000)
#include <unicorn/unicorn.h>

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kCode = 0x100000;
constexpr uint64_t kStack = 0x200000;
constexpr uint64_t kTrap = 0x300000;

void on_interrupt(uc_engine* uc, uint32_t intno, void* user) {
  if (intno != 2) {
    uc_emu_stop(uc);
    return;
  }
  uint32_t r0 = 0;
  uc_reg_read(uc, UC_ARM_REG_R0, &r0);
  ++r0;
  uc_reg_write(uc, UC_ARM_REG_R0, &r0);
  ++*static_cast<uint64_t*>(user);
}

}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::atol(argv[1]) : 300000;
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) return 1;
  uc_mem_map(uc, kCode, 0x1000, UC_PROT_READ | UC_PROT_EXEC);
  uc_mem_map(uc, kStack, 0x10000, UC_PROT_READ | UC_PROT_WRITE);
  uc_mem_map(uc, kTrap, 0x1000, UC_PROT_READ | UC_PROT_EXEC);
  // push {lr}; svc #1; svc #2; svc #3; pop {pc}
  const uint32_t handler[] = {0xE52DE004, 0xEF000001, 0xEF000002, 0xEF000003, 0xE49DF004};
  uc_mem_write(uc, kCode, handler, sizeof handler);
  uint64_t svcs = 0;
  uc_hook hook;
  uc_hook_add(uc, &hook, UC_HOOK_INTR, (void*)on_interrupt, &svcs, 1, 0);

  auto cpu_seconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  const double start = cpu_seconds();
  for (long i = 0; i < calls; ++i) {
    const uint32_t r0 = 0, sp = uint32_t(kStack + 0x10000), lr = uint32_t(kTrap);
    uc_reg_write(uc, UC_ARM_REG_R0, &r0);
    uc_reg_write(uc, UC_ARM_REG_SP, &sp);
    uc_reg_write(uc, UC_ARM_REG_LR, &lr);
    if (uc_emu_start(uc, kCode, kTrap, 0, 0) != UC_ERR_OK) return 1;
  }
  const double seconds = cpu_seconds() - start;
  uc_close(uc);
  if (svcs != uint64_t(calls) * 3) return 1;
  std::printf("%.0f\n", double(calls) / seconds);
  return 0;
}
