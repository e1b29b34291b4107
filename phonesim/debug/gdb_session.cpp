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

// "ADDR,LEN" with both in hex; LEN may be followed by `end`.
bool parse_range(std::string_view args, uint32_t& address, uint32_t& length) {
  const size_t comma = args.find(',');
  if (comma == std::string_view::npos) return false;
  auto a = parse_hex32(args.substr(0, comma));
  auto n = parse_hex32(args.substr(comma + 1));
  if (!a || !n) return false;
  address = *a;
  length = *n;
  return true;
}

int unicorn_register(unsigned n) {
  switch (n) {
    case 13: return UC_ARM_REG_SP;
    case 14: return UC_ARM_REG_LR;
    case 15: return UC_ARM_REG_PC;
    case kCpsrNumber: return UC_ARM_REG_CPSR;
    default: return UC_ARM_REG_R0 + int(n);
  }
}

bool valid_register(unsigned n) { return n < kCoreRegisters || n == kCpsrNumber; }

}  // namespace

GdbSignal signal_for(FaultKind kind) {
  switch (kind) {
    case FaultKind::Memory:
    case FaultKind::ReleasedImage: return kSigSegv;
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

Reply GdbSession::handle(std::string_view p) {
  if (p.empty()) return unsupported();
  const std::string_view args = p.substr(1);
  switch (p[0]) {
    case '?': return {stop_reply()};
    case 'q': return query(p);
    case 'g': return args.empty() ? read_registers() : error(kBadArguments);
    case 'G': return write_registers(args);
    case 'p': return read_register(args);
    case 'P': return write_register(args);
    case 'm': return read_memory(args);
    case 'M': return write_memory(args, false);
    case 'X': return write_memory(args, true);
    case 'Z': return breakpoint(args, true);
    case 'z': return breakpoint(args, false);
    case 'c': return resume(args, false, false);
    case 's': return resume(args, true, false);
    case 'C': return resume(args, false, true);
    case 'S': return resume(args, true, true);
    case 'H': return ok();  // one thread: every thread id names it
    case 'T': return ok();  // and it is alive
    case 'D': return {"OK", true, Reply::Action::Detach};
    case 'k': return {"", false, Reply::Action::Kill};
    case 'v':
      if (p.starts_with("vKill")) return {"OK", true, Reply::Action::Kill};
      // Offering 's' keeps GDB from stepping by breakpoints on the computed next instruction,
      // which never fires after the return trap and would stop in every handler a SWI calls.
      if (p == "vCont?") return {"vCont;c;C;s;S"};
      if (p.starts_with("vCont;")) return resume_all(p.substr(6));
      return unsupported();  // vMustReplyEmpty and the rest
    default: return unsupported();
  }
}

Reply GdbSession::query(std::string_view q) {
  if (q.starts_with("qSupported")) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "PacketSize=%zx;qXfer:features:read+", kMaxPacket);
    return {buf};
  }
  if (q.starts_with("qXfer:features:read:")) return features(q.substr(20));
  if (q == "qOffsets") {
    // The images are linked at 0 and loaded into a heap block: one segment offset moves every
    // loaded section, however many segments the image has (GDB applies a single TextSeg base to
    // all of them, where Text/Data/Bss would leave sections with other names behind).
    if (sim_.images().empty()) return unsupported();
    char buf[32];
    std::snprintf(buf, sizeof buf, "TextSeg=%x", sim_.images().front().block);
    return {buf};
  }
  if (q == "qAttached") return {"1"};  // quitting GDB detaches and lets the run go on
  if (q == "qC") return {"QC1"};
  if (q == "qfThreadInfo") return {"m1"};
  if (q == "qsThreadInfo") return {"l"};
  if (q.starts_with("qSymbol")) return ok();
  return unsupported();
}

Reply GdbSession::features(std::string_view args) {
  // "target.xml:OFFSET,LENGTH"
  const size_t colon = args.find(':');
  if (colon == std::string_view::npos) return error(kBadArguments);
  if (args.substr(0, colon) != "target.xml") return error(kUnknownAnnex);
  uint32_t offset = 0, length = 0;
  if (!parse_range(args.substr(colon + 1), offset, length)) return error(kBadArguments);
  const std::string_view xml = target_xml();
  if (offset >= xml.size()) return {"l"};
  // Escaping may double a byte: half the packet leaves room for any chunk.
  const size_t n = std::min<size_t>({length, xml.size() - offset, kMaxPacket / 2 - 1});
  const bool last = offset + n >= xml.size();
  return {(last ? "l" : "m") + escape_binary(xml.substr(offset, n))};
}

Reply GdbSession::read_registers() {
  std::string out;
  for (unsigned n = 0; n < kCoreRegisters; ++n) out += hex_word(read_reg(n));
  out += hex_word(read_reg(kCpsrNumber));
  return {out};
}

Reply GdbSession::write_registers(std::string_view hex) {
  if (hex.size() != kGRegisters * 8) return error(kBadArguments);
  auto bytes = from_hex(hex);
  if (!bytes) return error(kBadArguments);
  for (unsigned i = 0; i < kGRegisters; ++i) {
    uint32_t v;
    std::copy_n(bytes->data() + 4 * i, 4, reinterpret_cast<char*>(&v));
    write_reg(i < kCoreRegisters ? i : kCpsrNumber, v);
  }
  return ok();
}

Reply GdbSession::read_register(std::string_view args) {
  auto n = parse_hex32(args);
  if (!n || !valid_register(*n)) return error(kBadRegister);
  return {hex_word(read_reg(*n))};
}

Reply GdbSession::write_register(std::string_view args) {
  const size_t eq = args.find('=');
  if (eq == std::string_view::npos) return error(kBadArguments);
  auto n = parse_hex32(args.substr(0, eq));
  if (!n || !valid_register(*n)) return error(kBadRegister);
  const std::string_view value = args.substr(eq + 1);
  auto bytes = value.size() == 8 ? from_hex(value) : std::nullopt;
  if (!bytes) return error(kBadArguments);
  uint32_t v;
  std::copy_n(bytes->data(), 4, reinterpret_cast<char*>(&v));
  write_reg(*n, v);
  return ok();
}

Reply GdbSession::read_memory(std::string_view args) {
  uint32_t address = 0, length = 0;
  if (!parse_range(args, address, length)) return error(kBadArguments);
  // A shorter answer is allowed; GDB asks again for the rest.
  length = uint32_t(std::min<size_t>(length, kMaxMemoryRead));
  length = uint32_t(std::min<uint64_t>(length, 0x100000000ull - address));
  std::string bytes(length, '\0');
  if (sim_.cpu().read(address, bytes.data(), length)) return {to_hex(bytes.data(), length)};
  // Up to the first byte that is not mapped.
  size_t k = 0;
  while (k < length && sim_.cpu().read(address + uint32_t(k), &bytes[k], 1)) ++k;
  if (k == 0) return error(kNoMemory);
  return {to_hex(bytes.data(), k)};
}

Reply GdbSession::write_memory(std::string_view args, bool binary) {
  const size_t colon = args.find(':');
  if (colon == std::string_view::npos) return error(kBadArguments);
  uint32_t address = 0, length = 0;
  if (!parse_range(args.substr(0, colon), address, length)) return error(kBadArguments);
  const std::string_view data = args.substr(colon + 1);
  auto bytes = binary ? unescape_binary(data) : from_hex(data);
  if (!bytes || bytes->size() != length) return error(kBadArguments);
  if (length == 0) return ok();  // GDB's probe for X
  if (!sim_.cpu().write(address, bytes->data(), length)) return error(kNoMemory);
  // Code already translated from these bytes would run as it was.
  sim_.cpu().forget_code(address, uint32_t(std::min<uint64_t>(uint64_t(address) + length, 0xFFFFFFFFu)));
  return ok();
}

Reply GdbSession::breakpoint(std::string_view args, bool insert) {
  // "TYPE,ADDR,KIND": software (0) and hardware (1) breakpoints are the same here, a stop at
  // the address before its instruction runs. Watchpoints are not offered.
  if (args.size() < 2 || args[1] != ',') return error(kBadArguments);
  if (args[0] != '0' && args[0] != '1') return unsupported();
  const std::string_view rest = args.substr(2);
  const size_t comma = rest.find(',');
  auto address = parse_hex32(rest.substr(0, comma));
  if (!address || comma == std::string_view::npos) return error(kBadArguments);
  auto kind = parse_hex32(rest.substr(comma + 1).substr(0, rest.substr(comma + 1).find(';')));
  if (!kind || (*kind != 2 && *kind != 3 && *kind != 4)) return error(kBadArguments);
  if (!insert) {
    breakpoints_.erase(*address);
    return ok();
  }
  if (!breakpoints_.count(*address) && breakpoints_.size() >= kMaxBreakpoints) return error(kTooMany);
  breakpoints_.insert(*address);
  return ok();
}

Reply GdbSession::resume_all(std::string_view actions) {
  // "ACTION[:THREAD];ACTION..." for our one thread: the first action that names it, or names
  // no thread, applies. Signals are dropped as in resume().
  while (!actions.empty()) {
    const size_t semi = actions.find(';');
    const std::string_view item = actions.substr(0, semi);
    actions = semi == std::string_view::npos ? std::string_view() : actions.substr(semi + 1);
    const size_t colon = item.find(':');
    const std::string_view action = item.substr(0, colon);
    if (colon != std::string_view::npos) {
      const std::string_view thread = item.substr(colon + 1);
      if (thread != "1" && thread != "-1" && thread != "p1.1" && thread != "p1.-1") continue;
    }
    if (action == "c") return {"", false, Reply::Action::Continue};
    if (action == "s") return {"", false, Reply::Action::Step};
    if ((action[0] == 'C' || action[0] == 'S') && parse_hex32(action.substr(1)) && action.size() <= 3)
      return {"", false, action[0] == 'S' ? Reply::Action::Step : Reply::Action::Continue};
    return error(kBadArguments);
  }
  return error(kBadArguments);
}

Reply GdbSession::resume(std::string_view args, bool step, bool with_signal) {
  // "c[ADDR]", "s[ADDR]", "Csig[;ADDR]", "Ssig[;ADDR]": a signal cannot be delivered to the
  // guest, which has no handlers for them, so it is dropped.
  std::string_view at = args;
  if (with_signal) {
    const size_t semi = args.find(';');
    if (!parse_hex32(args.substr(0, semi))) return error(kBadArguments);
    at = semi == std::string_view::npos ? std::string_view() : args.substr(semi + 1);
  }
  if (!at.empty()) {
    auto address = parse_hex32(at);
    if (!address) return error(kBadArguments);
    write_reg(15, *address);
  }
  return {"", false, step ? Reply::Action::Step : Reply::Action::Continue};
}

}  // namespace phonesim::debug
