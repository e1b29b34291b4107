// The start-up floor for phonesim: a process that opens unicorn for ARM, maps memory and runs
// one instruction, then ends. A headless phonesim run cannot start faster than this.
#include <unicorn/unicorn.h>

#include <cstdint>
#include <cstdio>

int main() {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc) != UC_ERR_OK) return 1;
  constexpr uint64_t kBase = 0x100000;
  if (uc_mem_map(uc, kBase, 0x10000, UC_PROT_ALL) != UC_ERR_OK) return 1;
  const uint32_t mov_r0_42 = 0xE3A0002A;
  uc_mem_write(uc, kBase, &mov_r0_42, 4);
  if (uc_emu_start(uc, kBase, kBase + 4, 0, 0) != UC_ERR_OK) return 1;
  uint32_t r0 = 0;
  uc_reg_read(uc, UC_ARM_REG_R0, &r0);
  uc_close(uc);
  return r0 == 42 ? 0 : 1;
}
