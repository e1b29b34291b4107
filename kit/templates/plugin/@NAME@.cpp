// @NAME@: a task-list name plugin. It creates an invisible background process whose display
// name is what a task list shows; the name is rewritten whenever the task list asks
// (message kFwMsgRefreshName with parameter 1). The process never ends by itself; when it
// is ended from outside, the applet unloads itself.
#include "csm.h"

namespace {

constexpr uint32_t kRecordSize = sizeof(CsmRecord);  // no fields of its own

// The name: the label and the time, e.g. "@NAME@ 7:05".
void refresh_name(WideString* name) {
  FwDate date;
  FwTime time;
  fw_get_date_time(&date, &time);
  fw_wsprintf(name, "%t %d:%02d", "@NAME@", int(time.hour), int(time.minute));
}

}  // namespace

CSM_SELF_UNLOAD_ROUTINE(unload)

extern "C" {

MAIN_CSM(kRecordSize);

int maincsm_onmessage(CsmRecord*, const FwMessage* msg) {
  if (msg->code == kFwMsgRefreshName && msg->param == 1) refresh_name(csm_name(MAINCSM));
  return 0;
}

void maincsm_oncreate(CsmRecord*) {}

void maincsm_onclose(CsmRecord*) { csm_close(unload); }

}  // extern "C"

int main() {
  refresh_name(csm_name(MAINCSM));
  // At the root of the process queue: a background process, outside any other's.
  create_process_at_root<kRecordSize>(MAINCSM);
  return 0;
}
