// What the stub answers to each packet of a GDB client while the guest stands still: registers,
// memory, breakpoints, the target description, the image's load offset, and the requests to
// resume, step, detach or kill, which the stub (gdb_stub.h) carries out. Every guest access goes
// through the CPU's bounds-checked read and write, so no packet reaches host memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fault.h"
#include "packet_args.h"

namespace phonesim {
class Simulator;
}

namespace phonesim::debug {

// GDB's own signal numbers, which the protocol uses whatever the host is.
enum GdbSignal : uint8_t {
  kSigInt = 2,
  kSigIll = 4,
  kSigTrap = 5,
  kSigAbrt = 6,
  kSigSegv = 11,
  kSigSys = 12,
  kSigKill = 9,
  kSigXcpu = 24,
};

// How a fault shows in GDB: memory faults as SIGSEGV, undefined instructions as SIGILL, an
// unknown service as SIGSYS, a handler that never returns as SIGXCPU, misuse of the firmware
// (scheduler lock, heap, service arguments) as SIGABRT.
GdbSignal signal_for(FaultKind kind);

constexpr size_t kMaxPacket = 0x1000;       // advertised as PacketSize
constexpr size_t kMaxBreakpoints = 1024;    // a client cannot grow our memory without bound

struct Reply {
  enum class Action { None, Continue, Step, Detach, Kill };
  std::string text;
  bool send = true;  // 'k' wants no answer
  Action action = Action::None;
};

class GdbSession {
 public:
  explicit GdbSession(Simulator& sim) : sim_(sim) {}

  Reply handle(std::string_view packet);

  bool breakpoint_at(uint32_t pc) const { return breakpoints_.count(pc) != 0; }
  size_t breakpoints() const { return breakpoints_.size(); }
  void set_stop_signal(GdbSignal s) { stop_signal_ = s; }
  std::string stop_reply() const;

 private:
  struct PacketRow;
  static const PacketRow* find_row(std::string_view packet, std::string_view& args);

  Reply stop_status(const PacketArgs&);
  Reply supported(const PacketArgs&);
  Reply features(const PacketArgs& args);
  Reply offsets(const PacketArgs&);
  Reply read_registers(const PacketArgs&);
  Reply write_registers(const PacketArgs& args);
  Reply read_register(const PacketArgs& args);
  Reply write_register(const PacketArgs& args);
  Reply read_memory(const PacketArgs& args);
  Reply write_memory(const PacketArgs& args);
  Reply insert_breakpoint(const PacketArgs& args);
  Reply remove_breakpoint(const PacketArgs& args);
  Reply continue_at(const PacketArgs& args);
  Reply step_at(const PacketArgs& args);
  Reply continue_with_signal(const PacketArgs& args);
  Reply step_with_signal(const PacketArgs& args);
  Reply resume_all(const PacketArgs& args);
  Reply resume(const PacketArg& at, bool step);

  uint32_t read_reg(unsigned n) const;
  void write_reg(unsigned n, uint32_t v);

  Simulator& sim_;
  std::unordered_set<uint32_t> breakpoints_;
  GdbSignal stop_signal_ = kSigTrap;
};

}  // namespace phonesim::debug
