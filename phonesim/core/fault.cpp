#include "fault.h"

#include <cstdio>

#include "guest_text.h"

namespace phonesim {

const char* fault_kind_name(FaultKind k) {
  switch (k) {
    case FaultKind::Memory: return "memory fault";
    case FaultKind::ReleasedImage: return "use of a released image";
    case FaultKind::UnknownService: return "unknown service";
    case FaultKind::Runaway: return "runaway handler";
    case FaultKind::SchedLock: return "scheduler lock misuse";
    case FaultKind::Heap: return "heap misuse";
    case FaultKind::Service: return "bad service call";
    case FaultKind::Cpu: return "CPU exception";
    case FaultKind::Debugger: return "ended by the debugger";
    case FaultKind::MemoryCheck: return "memory error";
  }
  return "fault";
}

std::string format_fault(const Fault& f) {
  char pc[64];
  std::snprintf(pc, sizeof pc, "0x%08X", f.pc);
  std::string s = "run stopped: ";
  s += fault_kind_name(f.kind);
  // `what` may quote an applet's path or text; it stays one line and steers no terminal.
  s += "\n  what: " + escape_controls(f.what);
  s += "\n  pc:   " + std::string(pc);
  // `where` names an image by its file name, which may hold anything.
  if (!f.where.empty()) s += " (" + escape_controls(f.where) + ")";
  // Source lines name files and functions from the image's DWARF, which may hold anything.
  for (const std::string& line : f.source) s += "\n  " + escape_controls(line);
  if (!f.last_calls.empty()) {
    s += "\n  last service calls:";
    for (size_t i = 0; i < f.last_calls.size(); ++i) {
      s += "\n    " + format_trace_record(f.last_calls[i]);
      if (i < f.last_call_sites.size() && !f.last_call_sites[i].empty()) s += "  [at " + escape_controls(f.last_call_sites[i]) + "]";
    }
  } else {
    s += "\n  no service calls before it";
  }
  return s;
}

}  // namespace phonesim
