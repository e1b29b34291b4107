// A test applet whose routines cost known numbers of instructions, for the instruction profile.
// Message 1200 with parameter N (1 to 100) runs `straight6` N times, `spin` for N rounds and
// fw_free_ram once each; parameter 0 starts a one-shot timer whose callback runs `straight6`
// once; 101 leaves `jump_inner` by a longjmp-like jump back into `jump_outer`, which then runs
// `straight6` once; 102 writes through a null pointer two calls deep; 103 calls itself until the
// stack runs out.
#include "csm.h"

extern "C" const MainCsm MAINCSM;

// Written in assembly so that their costs do not hang on the compiler:
//   straight6   6 instructions, straight through
//   spin(n)     3n + 2 instructions for n >= 1 (a 3-instruction loop)
//   jump_outer  calls jump_inner, which calls jump_deep, which drops both frames and jumps
//               back to jump_outer's return point, as longjmp does; jump_outer then calls
//               straight6 and returns
extern "C" {
int straight6(int v);
int spin(int n);
void jump_outer();
void jump_inner();
void jump_deep();
void recurse();
}

asm(R"(
  .text
  .arm
  .global straight6
  .type straight6, %function
straight6:
  add r0, r0, #1
  add r0, r0, #2
  add r0, r0, #3
  add r0, r0, #4
  add r0, r0, #5
  bx lr
  .size straight6, . - straight6

  .global spin
  .type spin, %function
spin:
  mov r1, #0
1:
  add r1, r1, #1
  cmp r1, r0
  blt 1b
  bx lr
  .size spin, . - spin

  .global jump_outer
  .type jump_outer, %function
jump_outer:
  push {r4, lr}
  mov r4, sp
  bl jump_inner
.Ljump_back:
  mov r0, #0
  bl straight6
  pop {r4, pc}
  .size jump_outer, . - jump_outer

  .global jump_inner
  .type jump_inner, %function
jump_inner:
  push {r4, lr}
  bl jump_deep
  pop {r4, pc}
  .size jump_inner, . - jump_inner

  .global jump_deep
  .type jump_deep, %function
jump_deep:
  push {r4, lr}
  mov sp, r4
  adr r0, .Ljump_back
  mov pc, r0
  .size jump_deep, . - jump_deep

  .global recurse
  .type recurse, %function
recurse:
  push {lr}
  bl recurse
  pop {pc}
  .size recurse, . - recurse
)");

namespace {

constexpr int16_t kMsgProfile = 1200;
constexpr uint32_t kRecordSize = sizeof(CsmRecord);

int volatile sink;
int* volatile null_target;

void tick(FwTimer*) { sink = straight6(sink); }

__attribute__((noinline)) void fault_inner() { *null_target = 1; }

__attribute__((noinline)) void fault_outer() {
  fault_inner();
  null_target = nullptr;
}

}  // namespace

CSM_SELF_UNLOAD_ROUTINE(Killer)

extern "C" {

MAIN_CSM(kRecordSize);

int maincsm_onmessage(CsmRecord*, const FwMessage* msg) {
  if (msg->code != kMsgProfile) return 0;
  const int n = int(msg->param);
  if (n == 0) fw_start_timer(&mytmr, 10, tick);
  if (n >= 1 && n <= 100) {
    for (int i = 0; i < n; ++i) sink = straight6(sink);
    sink = spin(n);
    sink = fw_free_ram();
  }
  if (n == 101) jump_outer();
  if (n == 102) fault_outer();
  if (n == 103) recurse();
  return 0;
}

void maincsm_oncreate(CsmRecord*) {}

void maincsm_onclose(CsmRecord*) { csm_close(Killer); }

}  // extern "C"

int main() {
  fw_wsprintf(csm_name(MAINCSM), "profprobe");
  create_process_at_root<kRecordSize>(MAINCSM);
  return 0;
}
