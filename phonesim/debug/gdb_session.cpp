#include "gdb_session.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>

#include "rsp_packet.h"
#include "simulator.h"
#include "target_description.h"

namespace phonesim::debug {

namespace {

constexpr unsigned kGRegisters = kCoreRegisters + 1;  // the 'g' packet: r0-pc, then cpsr
constexpr size_t kMaxMemoryRead = kMaxPacket / 2;    // two hex digits a byte in the reply

Reply error(int code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "E%02x", code);
  return {buf};
}
constexpr int kBadArguments = 0x01;
constexpr int kBadRegister = 0x02;
constexpr int kNoMemory = 0x0e;       // EFAULT, as gdbserver says it
constexpr int kTooMany = 0x1c;        // ENOSPC
constexpr int kUnknownAnnex = 0x00;

Reply ok() { return {"OK"}; }
Reply unsupported() { return {""}; }

std::string hex_word(uint32_t v) { return to_hex(&v, 4); }  // target byte order: little-endian

int unicorn_register(unsigned n) {
  switch (n) {
    case 13: return UC_ARM_REG_SP;
    case 14: return UC_ARM_REG_LR;
    case 15: return UC_ARM_REG_PC;
    case kCpsrNumber: return UC_ARM_REG_CPSR;
    default: return UC_ARM_REG_R0 + int(n);
  }
}

Reply refused(ArgFault fault) {
  switch (fault) {
    case ArgFault::BadRegister: return error(kBadRegister);
    case ArgFault::UnknownAnnex: return error(kUnknownAnnex);
    case ArgFault::Unsupported: return unsupported();
    case ArgFault::None:
    case ArgFault::Malformed: break;
  }
  return error(kBadArguments);
}

// Software (0) and hardware (1) breakpoints are the same here, a stop at the address before its
// instruction runs; the kind is the instruction's size: 2 Thumb, 3 Thumb-2, 4 ARM.
bool valid_breakpoint_kind(uint32_t kind) { return kind == 2 || kind == 3 || kind == 4; }

}  // namespace

GdbSignal signal_for(FaultKind kind) {
  switch (kind) {
    case FaultKind::Memory:
    case FaultKind::ReleasedImage:
    case FaultKind::MemoryCheck: return kSigSegv;
    case FaultKind::Cpu: return kSigIll;
    case FaultKind::UnknownService: return kSigSys;
    case FaultKind::Runaway: return kSigXcpu;
    case FaultKind::Debugger: return kSigKill;
    case FaultKind::SchedLock:
    case FaultKind::Heap:
    case FaultKind::Service: return kSigAbrt;
  }
  return kSigAbrt;
}

std::string GdbSession::stop_reply() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "S%02x", unsigned(stop_signal_));
  return buf;
}

uint32_t GdbSession::read_reg(unsigned n) const { return sim_.cpu().reg(unicorn_register(n)); }
void GdbSession::write_reg(unsigned n, uint32_t v) { sim_.cpu().set_reg(unicorn_register(n), v); }

// One row per kind of packet: its name, whether the name is the whole packet or is followed by
// arguments, the arguments' schema (packet_args.h), and either the command that answers it or
// the fixed answer it gets. The first row whose name fits wins; a packet that fits none is
// answered empty, which tells GDB the stub does not offer it.
struct GdbSession::PacketRow {
  std::string_view name;
  bool exact;
  std::string_view schema;
  Reply (GdbSession::*handle)(const PacketArgs&);
  std::string_view answer = {};
  Reply::Action action = Reply::Action::None;
  bool send = true;
};

const GdbSession::PacketRow* GdbSession::find_row(std::string_view packet, std::string_view& args) {
  using S = GdbSession;
  using A = Reply::Action;
  static constexpr PacketRow rows[] = {
      {"?", false, "*", &S::stop_status},
      {"qSupported", false, "*", &S::supported},
      {"qXfer:features:read:", false, "a:x,x", &S::features},  // ANNEX:OFFSET,LENGTH
      {"qOffsets", true, "", &S::offsets},
      {"qAttached", true, "", nullptr, "1"},  // quitting GDB detaches and lets the run go on
      {"qC", true, "", nullptr, "QC1"},
      {"qfThreadInfo", true, "", nullptr, "m1"},
      {"qsThreadInfo", true, "", nullptr, "l"},
      {"qSymbol", false, "*", nullptr, "OK"},
      {"g", false, "", &S::read_registers},
      {"G", false, "h", &S::write_registers},
      {"p", false, "r", &S::read_register},
      {"P", false, "r=w", &S::write_register},
      {"m", false, "x,x", &S::read_memory},     // ADDR,LENGTH
      {"M", false, "x,x:h", &S::write_memory},  // ADDR,LENGTH:HEX
      {"X", false, "x,x:b", &S::write_memory},  // ADDR,LENGTH:BINARY
      {"Z", false, "k,x,x[;*]", &S::insert_breakpoint},  // TYPE,ADDR,KIND[;CONDITIONS]
      {"z", false, "k,x,x[;*]", &S::remove_breakpoint},
      {"c", false, "p", &S::continue_at},  // [ADDR]
      {"s", false, "p", &S::step_at},
      {"C", false, "x[;p]", &S::continue_with_signal},  // SIG[;ADDR]
      {"S", false, "x[;p]", &S::step_with_signal},
      {"H", false, "*", nullptr, "OK"},  // one thread: every thread id names it
      {"T", false, "*", nullptr, "OK"},  // and it is alive
      {"D", false, "*", nullptr, "OK", A::Detach},
      {"k", false, "*", nullptr, "", A::Kill, false},  // 'k' wants no answer
      {"vKill", false, "*", nullptr, "OK", A::Kill},
      // Offering 's' keeps GDB from stepping by breakpoints on the computed next instruction,
      // which never fires after the return trap and would stop in every handler a SWI calls.
      {"vCont?", true, "", nullptr, "vCont;c;C;s;S"},
      {"vCont;", false, "*", &S::resume_all},  // ACTION[:THREAD];...
  };
  static_assert(std::ranges::all_of(rows, [](const PacketRow& r) { return valid_schema(r.schema); }));
  for (const PacketRow& row : rows) {
    if (row.exact ? packet != row.name : !packet.starts_with(row.name)) continue;
    args = packet.substr(row.name.size());
    return &row;
  }
  return nullptr;
}

Reply GdbSession::handle(std::string_view packet) {
  std::string_view text;
  const PacketRow* row = find_row(packet, text);
  if (!row) return unsupported();  // vMustReplyEmpty and the rest
  const PacketArgs args = parse_packet_args(row->schema, text);
  if (!args) return refused(args.fault);
  if (row->handle) return (this->*row->handle)(args);
  return {std::string(row->answer), row->send, row->action};
}

Reply GdbSession::stop_status(const PacketArgs&) { return {stop_reply()}; }

Reply GdbSession::supported(const PacketArgs&) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "PacketSize=%zx;qXfer:features:read+", kMaxPacket);
  return {buf};
}

Reply GdbSession::offsets(const PacketArgs&) {
  // The images are linked at 0 and loaded into a heap block: one segment offset moves every
  // loaded section, however many segments the image has (GDB applies a single TextSeg base to
  // all of them, where Text/Data/Bss would leave sections with other names behind).
  if (sim_.images().empty()) return unsupported();
  char buf[32];
  std::snprintf(buf, sizeof buf, "TextSeg=%x", sim_.images().front().block);
  return {buf};
}

Reply GdbSession::features(const PacketArgs& args) {
  const uint32_t offset = args[1].number, length = args[2].number;
  const std::string_view xml = target_xml();
  if (offset >= xml.size()) return {"l"};
  // Escaping may double a byte: half the packet leaves room for any chunk.
  const size_t n = std::min<size_t>({length, xml.size() - offset, kMaxPacket / 2 - 1});
  const bool last = offset + n >= xml.size();
  return {(last ? "l" : "m") + escape_binary(xml.substr(offset, n))};
}

Reply GdbSession::read_registers(const PacketArgs&) {
  std::string out;
  for (unsigned n = 0; n < kCoreRegisters; ++n) out += hex_word(read_reg(n));
  out += hex_word(read_reg(kCpsrNumber));
  return {out};
}

Reply GdbSession::write_registers(const PacketArgs& args) {
  const std::string& bytes = args[0].bytes;
  if (bytes.size() != kGRegisters * 4) return error(kBadArguments);
  for (unsigned i = 0; i < kGRegisters; ++i) {
    uint32_t v;
    std::copy_n(bytes.data() + 4 * i, 4, reinterpret_cast<char*>(&v));
    write_reg(i < kCoreRegisters ? i : kCpsrNumber, v);
  }
  return ok();
}

Reply GdbSession::read_register(const PacketArgs& args) { return {hex_word(read_reg(args[0].number))}; }

Reply GdbSession::write_register(const PacketArgs& args) {
  write_reg(args[0].number, args[1].number);
  return ok();
}

Reply GdbSession::read_memory(const PacketArgs& args) {
  const uint32_t address = args[0].number;
  // A shorter answer is allowed; GDB asks again for the rest.
  uint32_t length = uint32_t(std::min<size_t>(args[1].number, kMaxMemoryRead));
  length = uint32_t(std::min<uint64_t>(length, 0x100000000ull - address));
  std::string bytes(length, '\0');
  if (sim_.cpu().read(address, bytes.data(), length)) return {to_hex(bytes.data(), length)};
  // Up to the first byte that is not mapped.
  size_t k = 0;
  while (k < length && sim_.cpu().read(address + uint32_t(k), &bytes[k], 1)) ++k;
  if (k == 0) return error(kNoMemory);
  return {to_hex(bytes.data(), k)};
}

Reply GdbSession::write_memory(const PacketArgs& args) {
  const uint32_t address = args[0].number, length = args[1].number;
  const std::string& bytes = args[2].bytes;
  if (bytes.size() != length) return error(kBadArguments);
  if (length == 0) return ok();  // GDB's probe for X
  if (!sim_.cpu().write(address, bytes.data(), length)) return error(kNoMemory);
  // Code already translated from these bytes would run as it was.
  sim_.cpu().forget_code(address, uint32_t(std::min<uint64_t>(uint64_t(address) + length, 0xFFFFFFFFu)));
  return ok();
}

Reply GdbSession::insert_breakpoint(const PacketArgs& args) {
  const uint32_t address = args[1].number;
  if (!valid_breakpoint_kind(args[2].number)) return error(kBadArguments);
  if (!breakpoints_.count(address) && breakpoints_.size() >= kMaxBreakpoints) return error(kTooMany);
  breakpoints_.insert(address);
  return ok();
}

Reply GdbSession::remove_breakpoint(const PacketArgs& args) {
  if (!valid_breakpoint_kind(args[2].number)) return error(kBadArguments);
  breakpoints_.erase(args[1].number);
  return ok();
}

// A signal cannot be delivered to the guest, which has no handlers for them, so it is dropped.
Reply GdbSession::continue_at(const PacketArgs& args) { return resume(args[0], false); }
Reply GdbSession::step_at(const PacketArgs& args) { return resume(args[0], true); }
Reply GdbSession::continue_with_signal(const PacketArgs& args) { return resume(args[1], false); }
Reply GdbSession::step_with_signal(const PacketArgs& args) { return resume(args[1], true); }

Reply GdbSession::resume(const PacketArg& at, bool step) {
  if (at.present) write_reg(15, at.number);
  return {"", false, step ? Reply::Action::Step : Reply::Action::Continue};
}

Reply GdbSession::resume_all(const PacketArgs& args) {
  // The actions of a vCont packet and what each asks for; signals are dropped as in resume().
  struct ActionRow {
    std::string_view name;
    std::string_view schema;
    Reply::Action action;
  };
  static constexpr ActionRow actions[] = {
      {"c", "", Reply::Action::Continue},
      {"s", "", Reply::Action::Step},
      {"C", "g", Reply::Action::Continue},  // Csig
      {"S", "g", Reply::Action::Step},
  };
  static_assert(std::ranges::all_of(actions, [](const ActionRow& r) { return valid_schema(r.schema); }));
  // "ACTION[:THREAD];ACTION..." for our one thread: the first action that names it, or names
  // no thread, applies.
  std::string_view list = args[0].text;
  while (!list.empty()) {
    const size_t semi = list.find(';');
    const std::string_view item = list.substr(0, semi);
    list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
    const PacketArgs parts = parse_packet_args("s[:t]", item);
    if (parts[1].present && !parts[1].number) continue;  // for another thread
    const std::string_view action = parts[0].text;
    for (const ActionRow& row : actions) {
      if (!action.starts_with(row.name)) continue;
      if (!parse_packet_args(row.schema, action.substr(row.name.size()))) return error(kBadArguments);
      return {"", false, row.action};
    }
    return error(kBadArguments);  // range stepping and the rest are not offered
  }
  return error(kBadArguments);
}

}  // namespace phonesim::debug
