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
  Reply query(std::string_view q);
  Reply read_registers();
  Reply write_registers(std::string_view hex);
  Reply read_register(std::string_view args);
  Reply write_register(std::string_view args);
  Reply read_memory(std::string_view args);
  Reply write_memory(std::string_view args, bool binary);
  Reply breakpoint(std::string_view args, bool insert);
  Reply resume(std::string_view args, bool step, bool with_signal);
  Reply resume_all(std::string_view actions);
  Reply features(std::string_view args);

  uint32_t read_reg(unsigned n) const;
  void write_reg(unsigned n, uint32_t v);

  Simulator& sim_;
  std::unordered_set<uint32_t> breakpoints_;
  GdbSignal stop_signal_ = kSigTrap;
};

}  // namespace phonesim::debug
