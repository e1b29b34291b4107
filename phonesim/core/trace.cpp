#include "trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "guest_text.h"
#include "wide_text.h"

namespace phonesim {

void Trace::set_capacity(size_t capacity) {
  std::vector<TraceRecord> keep = last(capacity ? capacity : 1);
  capacity_ = capacity ? capacity : 1;
  ring_ = std::move(keep);
  head_ = ring_.size() % capacity_;
}

TraceRecord& Trace::push(TraceRecord r) {
  ++total_;
  r.seq = total_;
  if (!enabled_) {
    scratch_ = std::move(r);
    return scratch_;
  }
  if (ring_.size() < capacity_) {
    ring_.push_back(std::move(r));
    return ring_.back();
  }
  TraceRecord& slot = ring_[head_];
  slot = std::move(r);
  head_ = (head_ + 1) % capacity_;
  return slot;
}

TraceRecord& Trace::push_new() {
  ++total_;
  TraceRecord* slot = &scratch_;
  if (enabled_ && ring_.size() < capacity_) {
    slot = &ring_.emplace_back();
  } else if (enabled_) {
    slot = &ring_[head_];
    head_ = (head_ + 1) % capacity_;
  }
  slot->clear();
  slot->seq = total_;
  return *slot;
}

TraceRecord* Trace::find(uint64_t seq) {
  if (!enabled_ || ring_.empty()) return nullptr;
  TraceRecord& direct = ring_[(seq - 1) % ring_.size()];
  if (direct.seq == seq) return &direct;
  // The ring was resized or paused since: look from the newest record back.
  for (size_t i = 0; i < ring_.size(); ++i) {
    TraceRecord& r = ring_[(head_ + ring_.size() - 1 - i) % ring_.size()];
    if (r.seq == seq) return &r;
  }
  return nullptr;
}

std::string kept_note(std::string_view text) {
  // Most notes are short printable ASCII, which escaping and cutting would copy unchanged.
  if (text.size() <= kKeptNoteBytes && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
    return std::string(text);
  return shown_text(text, kKeptNoteBytes);
}

TraceRecord with_note_text(TraceRecord r) {
  switch (r.note_form) {
    case NoteForm::Text: return r;
    case NoteForm::DateTime: {
      DateTime dt;
      std::memcpy(&dt, r.note.data(), std::min(sizeof dt, r.note.size()));
      r.note.clear();
      append_date_time(r.note, dt);
      break;
    }
    case NoteForm::WideQuoted:
    case NoteForm::WideQuotedCut: {
      std::u16string units(r.note.size() / 2, u'\0');
      std::memcpy(units.data(), r.note.data(), 2 * units.size());
      std::string text = "\"";
      append_utf8(text, units);
      text += '"';
      if (r.note_form == NoteForm::WideQuotedCut) text += " (cut at the maximum length)";
      r.note = kept_note(text);
      break;
    }
  }
  r.note_form = NoteForm::Text;
  return r;
}

std::vector<TraceRecord> Trace::records() const {
  std::vector<TraceRecord> out;
  out.reserve(ring_.size());
  const size_t first = ring_.size() < capacity_ ? 0 : head_;
  for (size_t i = 0; i < ring_.size(); ++i) out.push_back(with_note_text(ring_[(first + i) % ring_.size()]));
  return out;
}

std::vector<TraceRecord> Trace::last(size_t n) const {
  std::vector<TraceRecord> all = records();
  if (all.size() > n) all.erase(all.begin(), all.end() - n);
  return all;
}

std::vector<TraceRecord> Trace::since(uint64_t seq) const {
  std::vector<TraceRecord> out;
  for (auto& r : records())
    if (r.seq > seq) out.push_back(r);
  return out;
}

void Trace::clear() {
  ring_.clear();
  head_ = 0;
}

void ShownArgs::set(unsigned i, const void* data, size_t n, bool longer) {
  if (i >= kArgs || has(i)) return;
  kept = uint16_t(kept | 1u << i);
  const size_t k = std::min(n, kRoom - used);
  std::memcpy(bytes.data() + used, data, k);
  begin[i] = used;
  used = uint8_t(used + k);
  end[i] = used;
  if (longer || k < n) cut = uint16_t(cut | 1u << i);
}

namespace {

void append_shown_char(std::string& out, uint32_t c) {
  if (c == '"' || c == '\\') {
    out += '\\';
    out += char(c);
  } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) {
    // C1 controls steer some terminals as ESC does; a lone surrogate is no character at all.
    char buf[12];
    std::snprintf(buf, sizeof buf, c < 0x100 ? "\\x%02X" : "\\u%04X", unsigned(c));
    out += buf;
  } else if (c < 0x80) {
    out += char(c);
  } else {
    const char16_t u = char16_t(c);
    append_utf8(out, std::u16string_view(&u, 1));
  }
}

// A text the call kept the start of: quoted, escaped, "..." when it went on.
std::string quoted(std::string_view raw, bool wide, bool cut) {
  std::string out = "\"";
  if (wide) {
    for (size_t k = 0; k + 1 < raw.size(); k += 2) {
      char16_t u;
      std::memcpy(&u, raw.data() + k, 2);
      append_shown_char(out, u);
    }
  } else {
    for (char ch : raw) append_shown_char(out, cp1251_to_unicode(uint8_t(ch)));
  }
  out += '"';
  if (cut) out += "...";
  return out;
}

// Bytes a call kept, as hex: "{0A 00 1B}".
std::string shown_bytes_hex(std::string_view raw) {
  std::string out = "{";
  char buf[4];
  for (size_t k = 0; k < raw.size(); ++k) {
    std::snprintf(buf, sizeof buf, k ? " %02X" : "%02X", unsigned(uint8_t(raw[k])));
    out += buf;
  }
  return out + "}";
}
// Bytes a call kept that no describer turned into fields: printable ASCII as it is (a place
// the call described, a value made by hand), anything else as hex, so that a record's raw
// words never reach a terminal.
std::string shown_bytes(std::string_view raw) {
  if (std::all_of(raw.begin(), raw.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })) return std::string(raw);
  return shown_bytes_hex(raw);
}

}  // namespace

// A value whose kind is not known (a variadic value, a record made by hand): a small number in
// decimal, one just below 2^32 as a negative number, anything else as an address.
static std::string value_text(uint32_t v) {
  char buf[24];
  if (v < 0x10000)
    std::snprintf(buf, sizeof buf, "%u", v);
  else if (v >= 0xFFFF0000u)
    std::snprintf(buf, sizeof buf, "%d", int32_t(v));
  else
    std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// Argument i by its declared kind: texts and records as the call rendered them when it decoded
// them, numbers as numbers, addresses in hex with the record they point at.
static std::string arg_text(const TraceRecord& r, unsigned i) {
  const uint32_t v = r.args[i];
  if (!r.signature || i >= r.signature->args.size()) {
    if (std::string_view shown = r.shown.get(i); !shown.empty()) return shown_bytes(shown);
    return value_text(v);
  }
  const ArgSpec& a = r.signature->args[i];
  const std::string_view shown = r.shown.get(i);
  const bool kept = r.shown.has(i);
  if (kept && (a.kind == FwArgKind::CText || a.kind == FwArgKind::WideStr))
    return quoted(shown, a.kind == FwArgKind::WideStr, r.shown.was_cut(i));
  char buf[ShownArgs::kRoom];
  if (kept && a.kind == FwArgKind::Ptr && a.describe) {
    const int n = a.describe(shown.data(), shown.size(), buf, sizeof buf);
    // A describer prints numbers; its text is escaped all the same, being made from guest bytes.
    if (n > 0) return escape_controls(std::string_view(buf, size_t(std::min<int>(n, int(sizeof buf) - 1))));
  }
  // A routine's place names an image, whose file name is the user's and may hold anything.
  if (a.kind == FwArgKind::Routine && kept) return escape_controls(shown);
  // A record whose describer shows no fields (a timer's words belong to the firmware) is shown
  // by where it lies, then its bytes in hex.
  if (a.kind == FwArgKind::Ptr && !shown.empty()) {
    std::snprintf(buf, sizeof buf, "%s at 0x%08X ", a.record.c_str(), v);
    return buf + shown_bytes_hex(shown);
  }
  if (!shown.empty()) return shown_bytes(shown);
  switch (a.kind) {
    case FwArgKind::U32: std::snprintf(buf, sizeof buf, "%u", v); break;
    case FwArgKind::I32: std::snprintf(buf, sizeof buf, "%d", int32_t(v)); break;
    case FwArgKind::Variadic: return value_text(v);
    case FwArgKind::OptOut:
      if (v == 0) return "0";
      [[fallthrough]];
    case FwArgKind::Ptr:
    case FwArgKind::Out:
    case FwArgKind::Ref:
    case FwArgKind::WideDest:
      std::snprintf(buf, sizeof buf, "%s at 0x%08X", a.record.c_str(), v);
      break;
    default: std::snprintf(buf, sizeof buf, "0x%08X", v); break;
  }
  return buf;
}

std::string format_trace_record(const TraceRecord& record) {
  const TraceRecord r = with_note_text(record);
  char head[64];
  std::snprintf(head, sizeof head, "#%-5llu t=%-7llu ", (unsigned long long)r.seq,
                (unsigned long long)r.tick);
  std::string s = head;
  s += std::string(r.name);
  char num[16];
  std::snprintf(num, sizeof num, " [0x%X]", r.number);
  s += num;
  s += "(";
  for (int i = 0; i < r.argc && i < int(r.args.size()); ++i) {
    if (i) s += ", ";
    s += arg_text(r, unsigned(i));
  }
  s += ")";
  if (!r.done)
    s += "  <- still running";
  else if (r.returns)
    s += " = " + value_text(r.result);
  if (r.via_routine) s += "  via firmware routine";
  // The firmware keeps notes escaped; a record made elsewhere is escaped here.
  if (!r.note.empty()) s += "  " + escape_controls(r.note);
  return s;
}

}  // namespace phonesim
