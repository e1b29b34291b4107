// A test applet that faults on request, each fault at a line marked for the tests that read
// this file: message 1100 with parameter 1 writes through a null pointer in its own code, 2
// hands fw_wsprintf a null format, 3 writes through a null pointer three calls deep; 4 opens a
// file on drive 0 and leaves it open.
#include "csm.h"

extern "C" const MainCsm MAINCSM;

namespace {

constexpr int16_t kMsgFault = 1100;
constexpr uint32_t kRecordSize = sizeof(CsmRecord);

// Zero, as far as the compiler can tell only at run time.
int* volatile null_target;
const char* volatile null_text_target;

__attribute__((noinline)) void innermost(int v) {
  *null_target = v;  // FAULT deep
}

__attribute__((noinline)) void middle(int v) {
  innermost(v + 1);  // CALL middle
  null_target = nullptr;
}

__attribute__((noinline)) void outer(int v) {
  middle(v * 2);  // CALL outer
  null_target = nullptr;
}

__attribute__((noinline)) void leave_file_open() {
  uint32_t error = 0;
  fw_open("0:\\left_open.txt", 0x100 | 2, 0x180, &error);  // OPEN left
}

__attribute__((noinline)) void null_text() {
  fw_wsprintf(csm_name(MAINCSM), null_text_target);  // FAULT service
  null_text_target = nullptr;  // no tail call: the frame stays for the backtrace
}

}  // namespace

CSM_SELF_UNLOAD_ROUTINE(Killer)

extern "C" {

MAIN_CSM(kRecordSize);

int maincsm_onmessage(CsmRecord*, const FwMessage* msg) {
  if (msg->code != kMsgFault) return 0;
  if (msg->param == 1) *null_target = 1;  // FAULT own
  if (msg->param == 2) null_text();  // CALL null_text
  if (msg->param == 3) outer(3);  // CALL onmessage
  if (msg->param == 4) leave_file_open();
  return 0;
}

void maincsm_oncreate(CsmRecord*) {}

void maincsm_onclose(CsmRecord*) { csm_close(Killer); }

}  // extern "C"

int main() {
  fw_wsprintf(csm_name(MAINCSM), "faultprobe");
  create_process_at_root<kRecordSize>(MAINCSM);
  return 0;
}
