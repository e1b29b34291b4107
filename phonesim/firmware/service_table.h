// The firmware's service table: one entry per service number. An entry may run a routine (the
// call form, "svc #n") and may hold a value (the value form, "svc #0x8000+n"): a record's address
// or a plain number; an entry with a routine and no explicit value hands out the address of its
// routine in firmware code. Entries are made by the declarations of service_decl.h, which give
// each argument its kind; the dispatcher decodes and checks the arguments by those kinds before
// a handler runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "cpu.h"
#include "fault.h"
#include "heap.h"
#include "result.h"
#include "service_signature.h"
#include "timer_queue.h"
#include "trace.h"

namespace phonesim {

class Simulator;
class Timeline;

// One service call in progress, as its handler sees it: the guest's memory through checked
// accessors, the faults, the clock and timers, the heap and who called. A handler that needs a
// firmware area's state gets the area from its declaration, not from here.
// Buffers a service call builds its texts in. They outlive the call, so that once they have
// grown a call allocates nothing; the simulator keeps one set per nesting level, since a handler
// may run guest code that calls services in turn.
struct CallScratch {
  std::string note;
  NoteForm note_form = NoteForm::Text;
  std::array<std::string, 10> texts;  // the 8-bit text arguments, by argument index
  std::u16string wide;                // text a handler builds (fw_wsprintf's result)
};

class ServiceCall {
 public:
  ServiceCall(Simulator& sim, const Cpu& cpu, CallScratch& scratch, uint32_t number, uint32_t pc,
              const Cpu::CallRegisters& registers)
      : number(number), pc(pc), caller(registers.lr), note(scratch.note), sim_(sim), cpu_(cpu),
        scratch_(scratch), registers_(registers) {
    note.clear();
    scratch.note_form = NoteForm::Text;
  }

  const uint32_t number;
  const uint32_t pc;      // the SWI instruction
  const uint32_t caller;  // return address into the code that asked for the service

  // Argument i of the call (r0-r3, then the caller's stack). A bad stack address raises a fault
  // and yields 0, after which the handler's result is ignored.
  uint32_t arg(unsigned i) {
    // The dispatcher reads the fixed arguments for the trace before the handler decodes them.
    if (i < kKeptArgs && (fetched_ >> i & 1) && !failed()) return read_[i];
    if (i < 4 && i == args_read_ && !failed()) {  // the next register argument
      read_[i] = registers_.r[i];
      fetched_ = uint16_t(fetched_ | 1u << i);
      args_read_ = i + 1;
      return read_[i];
    }
    return read_arg(i);
  }
  // The arguments read so far, in order, as many as the trace keeps; the trace shows them all,
  // so that the values a variadic service (fw_wsprintf) consumed appear beside its fixed ones.
  static constexpr unsigned kKeptArgs = 10;
  std::span<const uint32_t> read_args() const { return {read_.data(), std::min(args_read_, kKeptArgs)}; }

  // Stops the run; the handler should return at once.
  void fail(FaultKind kind, std::string what);
  bool failed() const { return cpu_.halted(); }

  std::string& note;  // shown beside the call in the trace; empty at the start of each call
  // Notes of the calls applets make on every message: kept as the values and made text only
  // when the trace is read.
  void note_date(const DateTime& dt);
  void note_wide(std::u16string_view text, bool cut);
  NoteForm note_form() const { return scratch_.note_form; }

  // --- guest memory; each failure faults the call naming `what` ---
  bool read(uint32_t address, void* out, size_t n, const char* what);
  bool write(uint32_t address, const void* data, size_t n, const char* what);
  // An 8-bit text up to its terminator, at most `limit` bytes (the terminator not included).
  std::optional<std::string> read_text(uint32_t address, size_t limit, const char* what);
  // The same into `out`, which keeps its capacity from call to call.
  bool read_text_into(std::string& out, uint32_t address, size_t limit, const char* what);
  CallScratch& scratch() { return scratch_; }
  // True when every byte of [address, address + n) may be read (and, with `for_write`,
  // written); checked whole before a service moves a byte, one probe a page.
  bool check_range(uint32_t address, uint32_t n, bool for_write, const char* what);
  template <class R>
  std::optional<R> read_record(uint32_t address, const char* what) {
    R r{};
    if (!read(address, &r, sizeof r, what)) return std::nullopt;
    return r;
  }
  template <class R>
  bool write_record(uint32_t address, const R& r, const char* what) {
    return write(address, &r, sizeof r, what);
  }
  // A wide string's text, its length bounded by the header's maximum (guest_records.h).
  std::optional<std::u16string> read_wide(uint32_t header, const char* what);

  // --- the rest of the narrow context ---
  Clock& clock();
  TimerQueue& timers();
  Heap& heap();
  int caller_image() const;          // the image whose code asked; -1 the firmware
  uint32_t site() const;             // the author's call (Simulator::call_site)
  std::string caller_name() const;   // its name, or "firmware"
  std::string describe_address(uint32_t address) const;
  void warn(std::string text);
  Timeline& timeline();
  template <class T>
  T* area() const;  // a firmware area another area consults (simulator.h)

  // --- what the trace shows of the decoded arguments ---
  bool tracing() const;
  // The bytes the trace renders argument i from (a text's start, a record, a routine's place).
  void show(unsigned i, const void* bytes, size_t n, bool longer = false) { shown_.set(i, bytes, n, longer); }
  const ShownArgs& shown() const { return shown_; }

 private:
  std::optional<uint32_t> fetch(unsigned i) const;
  bool touches_released(uint32_t address, size_t n) const;
  uint32_t read_arg(unsigned i);
  Simulator& sim_;
  const Cpu& cpu_;
  CallScratch& scratch_;
  Cpu::CallRegisters registers_;  // at the SWI
  unsigned args_read_ = 0;
  uint16_t fetched_ = 0;  // bit i: read_[i] holds argument i as arg(i) read it
  std::array<uint32_t, kKeptArgs> read_{};
  ShownArgs shown_;
};

using ServiceFn = std::function<uint32_t(ServiceCall&)>;

struct ServiceEntry {
  uint32_t number = 0;
  std::string name;        // name of the call form, e.g. "fw_free"
  std::string value_name;  // name of the value form, e.g. "fw_free_address"
  const ServiceSignature* signature = nullptr;  // interned: kinds and labels of the arguments
  uint8_t argc = 0;        // fixed arguments, read and traced before the handler runs
  bool returns = true;     // false: r0 keeps what the caller had there
  ServiceFn call;          // empty: the entry has no call form
  std::function<uint32_t()> value;  // empty: the value is the address of `call`'s routine
};

class ServiceTable {
 public:
  static constexpr uint32_t kCount = 0x8000;

  ServiceTable() : entries_(kCount) {}
  Status add(ServiceEntry e);
  const ServiceEntry* find(uint32_t number) const {
    return number < kCount ? entries_[number].get() : nullptr;
  }
  std::vector<const ServiceEntry*> all() const;
  // Removes every entry; a reset phone registers its services again.
  void clear();

 private:
  std::vector<std::unique_ptr<ServiceEntry>> entries_;
  std::vector<uint32_t> registered_;  // the numbers in use, so that clear() visits only those
};

}  // namespace phonesim
