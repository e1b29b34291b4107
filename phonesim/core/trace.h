// The record of firmware service calls. Tests read it to check the applets' binding; the command
// line prints it for the applet author; fault reports quote its last entries. It is a bounded
// ring so that long runs cost constant memory.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service_signature.h"

namespace phonesim {

// The bytes of arguments that take guest memory to show (the start of a text, a record as it
// was read, the place of a routine), kept as the call decoded them and rendered by the argument's
// kind only when the trace is printed. The room is fixed, so that a call keeps its trace without
// allocating; what does not fit is cut.
struct ShownArgs {
  static constexpr size_t kRoom = 192;
  static constexpr unsigned kArgs = 10;
  std::array<unsigned char, kRoom> bytes;     // only [0, used) is ever read
  std::array<uint8_t, kArgs> begin{}, end{};  // argument i: bytes[begin[i], end[i])
  uint16_t kept = 0;                           // bit i: argument i has its bytes here (maybe none)
  uint16_t cut = 0;                            // bit i: argument i was longer than it kept
  uint8_t used = 0;

  ShownArgs() = default;
  // A copy takes the bytes in use only: most calls keep none.
  ShownArgs(const ShownArgs& o) { *this = o; }
  ShownArgs& operator=(const ShownArgs& o) {
    begin = o.begin, end = o.end, kept = o.kept, cut = o.cut, used = o.used;
    std::copy_n(o.bytes.data(), used, bytes.data());
    return *this;
  }

  void set(unsigned i, const void* data, size_t n, bool longer = false);
  void set(unsigned i, std::string_view s) { set(i, s.data(), s.size()); }
  std::string_view get(unsigned i) const {
    return i < kArgs ? std::string_view(reinterpret_cast<const char*>(bytes.data()) + begin[i], size_t(end[i] - begin[i]))
                     : std::string_view();
  }
  void clear() {
    begin.fill(0), end.fill(0);
    kept = cut = 0;
    used = 0;
  }
  bool has(unsigned i) const { return i < kArgs && (kept >> i & 1); }
  bool was_cut(unsigned i) const { return i < kArgs && (cut >> i & 1); }
};

// How a record's note holds what the call did: as its text, or, for the calls an applet makes
// on every message, as the values the text is made from, which the trace turns into text only
// when it is read (records(), last(), since() and format_trace_record do).
enum class NoteForm : uint8_t {
  Text,
  DateTime,       // the bytes of a DateTime: shown as "2024-03-03 07:05:00"
  WideQuoted,     // UTF-16 units: shown quoted, in UTF-8
  WideQuotedCut,  // the same, followed by " (cut at the maximum length)"
};

struct TraceRecord {
  uint64_t seq = 0;       // 1 for the first call of the run
  uint64_t tick = 0;      // virtual clock when the call was made
  uint32_t number = 0;    // as in the instruction, bit 15 set for the value form
  std::string_view name;  // fw_ name of the service (or of its value form)
  const ServiceSignature* signature = nullptr;  // the kinds the arguments are printed by; none: guessed
  uint8_t argc = 0;
  std::array<uint32_t, 10> args{};  // the drawing services take nine
  uint32_t result = 0;
  bool returns = true;    // false for services whose result register is left alone
  uint32_t pc = 0;        // address of the SWI instruction
  uint32_t site = 0;      // the author's call: the SWI, or the call of the stub holding it
  bool via_routine = false;  // reached through a firmware routine address, not a direct SWI
  std::string note;       // a readable rendering of what the call did, e.g. the formatted text
  NoteForm note_form = NoteForm::Text;  // on a record read from the trace, always Text
  bool done = false;      // false while the service is still running (seen in fault reports)
  ShownArgs shown;

  // Back to a new record's state, keeping the note's room.
  void clear() {
    seq = tick = 0;
    number = 0;
    name = {};
    signature = nullptr;
    argc = 0;
    args.fill(0);
    result = 0;
    returns = true;
    pc = site = 0;
    via_routine = false;
    note.clear();
    note_form = NoteForm::Text;
    done = false;
    shown.clear();
  }
};

class Trace {
 public:
  explicit Trace(size_t capacity = 4096) : capacity_(capacity ? capacity : 1) {}

  void set_enabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  void set_capacity(size_t capacity);
  size_t capacity() const { return capacity_; }

  // Returns the stored record so that the caller can fill in the result and note afterwards;
  // the reference is valid until the next push.
  TraceRecord& push(TraceRecord r);
  // The same for a record the caller fills in place: a cleared slot with its sequence number.
  // A call recorded this way allocates nothing once the ring is full.
  TraceRecord& push_new();

  // The stored record with this sequence number, if it is still in the ring.
  TraceRecord* find(uint64_t seq);

  uint64_t total() const { return total_; }      // calls ever recorded, including dropped ones
  std::vector<TraceRecord> records() const;      // oldest first
  std::vector<TraceRecord> last(size_t n) const;
  std::vector<TraceRecord> since(uint64_t seq) const;  // records with seq > the given one
  void clear();

 private:
  size_t capacity_;
  bool enabled_ = true;
  uint64_t total_ = 0;
  std::vector<TraceRecord> ring_;
  size_t head_ = 0;  // next slot once the ring is full
  TraceRecord scratch_;
};

std::string format_trace_record(const TraceRecord& r);

// The record with its note as text.
TraceRecord with_note_text(TraceRecord r);
// A note's text as the trace keeps it: cut to its bound, control characters escaped.
std::string kept_note(std::string_view text);

}  // namespace phonesim
