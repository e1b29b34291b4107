#include "service_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hex_text.h"
#include "memcheck.h"
#include "service_decl.h"
#include "simulator.h"
#include "timeline.h"
#include "wide_text.h"

namespace phonesim {

std::optional<uint32_t> ServiceCall::fetch(unsigned i) const {
  if (i < 4) return registers_.r[i];
  return cpu_.read32(registers_.sp + 4 * (i - 4));
}

uint32_t ServiceCall::read_arg(unsigned i) {
  if (failed()) return 0;
  std::optional<uint32_t> v = fetch(i);
  if (!v) {
    char sp[16];
    std::snprintf(sp, sizeof sp, "0x%08X", registers_.sp);
    fail(FaultKind::Memory, "argument " + std::to_string(i + 1) + " lies outside the stack (sp " + sp + ")");
    return 0;
  }
  if (i >= args_read_) {
    for (unsigned k = args_read_; k < i && k < kKeptArgs; ++k) read_[k] = fetch(k).value_or(0);
    args_read_ = i + 1;
  }
  if (i < kKeptArgs) {
    read_[i] = *v;
    fetched_ = uint16_t(fetched_ | 1u << i);
  }
  return *v;
}

void ServiceCall::fail(FaultKind kind, std::string what) { sim_.service_fault(*this, kind, std::move(what)); }

// The host's reads and writes of guest memory pass unicorn's page permissions by, so released
// image blocks are checked here, over the whole range.
bool ServiceCall::touches_released(uint32_t address, size_t n) const {
  return sim_.heap().quarantined_overlapping(address, uint32_t(std::min<size_t>(n, UINT32_MAX))) != nullptr;
}

bool ServiceCall::in_one_block(uint32_t address, size_t n, const char* what) {
  if (!sim_.options().memcheck || n == 0) return true;
  const Heap& heap = sim_.heap();
  if (uint64_t(address) + n <= heap.base() || address >= uint64_t(heap.base()) + heap.size()) return true;
  const uint32_t len = uint32_t(std::min<size_t>(n, UINT32_MAX));
  if (heap.usable(address, len)) return true;
  std::string report = check_heap_access(sim_, address, len, std::string(what) + " (" + std::to_string(n) + " bytes)");
  if (report.empty()) return true;  // a released image: the checks of released blocks name it
  fail(FaultKind::MemoryCheck, std::move(report));
  return false;
}

// The host's reads and writes of guest memory pass unicorn's page permissions by: released
// image blocks and the firmware's code page are checked here, over the whole range.
bool ServiceCall::read(uint32_t address, void* out, size_t n, const char* what) {
  if (touches_released(address, n)) {
    fail(FaultKind::ReleasedImage,
         std::string("reads ") + what + " at " + hex(address) + ", inside " + sim_.describe_address(address));
    return false;
  }
  if (!in_one_block(address, n, what)) return false;
  if (!sim_.cpu().read(address, out, n)) {
    fail(FaultKind::Memory,
         std::string("cannot read ") + what + " (" + std::to_string(n) + " bytes at " + hex(address) + ")");
    return false;
  }
  return true;
}

bool ServiceCall::write(uint32_t address, const void* data, size_t n, const char* what) {
  // The firmware's code page is read-only to the guest: a service handed an address there
  // must not overwrite the routine stubs.
  if (n && uint64_t(address) < layout::kFwCodeBase + uint64_t(layout::kFwCodeSize) &&
      uint64_t(address) + n > layout::kFwCodeBase) {
    fail(FaultKind::Memory, std::string("cannot write ") + what + " (" + std::to_string(n) + " bytes at " +
                                hex(address) + "): firmware code is read-only");
    return false;
  }
  if (touches_released(address, n)) {
    fail(FaultKind::ReleasedImage,
         std::string("writes ") + what + " at " + hex(address) + ", inside " + sim_.describe_address(address));
    return false;
  }
  if (!in_one_block(address, n, what)) return false;
  if (!sim_.cpu().write(address, data, n)) {
    fail(FaultKind::Memory,
         std::string("cannot write ") + what + " (" + std::to_string(n) + " bytes at " + hex(address) + ")");
    return false;
  }
  return true;
}

std::optional<std::string> ServiceCall::read_text(uint32_t address, size_t limit, const char* what) {
  std::string out;
  if (!read_text_into(out, address, limit, what)) return std::nullopt;
  return out;
}

bool ServiceCall::read_text_into(std::string& out, uint32_t address, size_t limit, const char* what) {
  // The bytes the text took, its terminator included, once it is read.
  const uint32_t start = address;
  const auto taken = [&](size_t n) { return in_one_block(start, n, what); };
  out.clear();
  char chunk[64];
  while (out.size() < limit) {
    // A chunk never crosses a page, and released blocks are whole pages, so one look per chunk
    // sees every page the text touches.
    const size_t to_page_end = layout::kPageSize - address % layout::kPageSize;
    const size_t n = std::min({sizeof chunk, limit - out.size(), to_page_end});
    if (sim_.heap().page_released(address)) {
      fail(FaultKind::ReleasedImage,
           std::string("reads ") + what + " at " + hex(address) + ", inside " + sim_.describe_address(address));
      return false;
    }
    if (!cpu_.read(address, chunk, n)) {
      // The text may end just before unmapped memory: go on byte by byte.
      size_t k = 0;
      for (; k < n && cpu_.read(address + uint32_t(k), chunk + k, 1); ++k)
        if (chunk[k] == 0) {
          out.append(chunk, k);
          return taken(out.size() + 1);
        }
      fail(FaultKind::Memory,
           std::string("cannot read ") + what + " at " + hex(address + uint32_t(k)) + " (not terminated before it)");
      return false;
    }
    const void* nul = std::memchr(chunk, 0, n);
    if (nul) {
      out.append(chunk, static_cast<const char*>(nul) - chunk);
      return taken(out.size() + 1);
    }
    out.append(chunk, n);
    address += uint32_t(n);
  }
  return taken(out.size());
}

bool ServiceCall::check_range(uint32_t address, uint32_t n, bool for_write, const char* what) {
  if (n == 0) return true;
  // Checked on every call of a service with an output record: the text is made only for a fault.
  const auto range = [&] { return std::string(what) + " (" + std::to_string(n) + " bytes at " + hex(address) + ")"; };
  if (uint64_t(address) + n > (uint64_t(1) << 32)) {
    fail(FaultKind::Memory, range() + " runs past the end of the address space");
    return false;
  }
  if (const HeapBlock* q = sim_.heap().quarantined_overlapping(address, n)) {
    fail(FaultKind::ReleasedImage, range() + " reaches into the released image block " + describe_block(*q));
    return false;
  }
  const uint64_t end = uint64_t(address) + n;
  if (for_write && address < layout::kFwCodeBase + uint64_t(layout::kFwCodeSize) && end > layout::kFwCodeBase) {
    fail(FaultKind::Memory, range() + " lies over firmware code, which is read-only");
    return false;
  }
  if (std::optional<uint32_t> gap = layout::first_unmapped(sim_.options().heap_size, address, end)) {
    fail(FaultKind::Memory, range() + " runs into unmapped memory at " + hex(*gap));
    return false;
  }
  return in_one_block(address, n, what);
}

void ServiceCall::note_date(const DateTime& dt) {
  note.assign(reinterpret_cast<const char*>(&dt), sizeof dt);
  scratch_.note_form = NoteForm::DateTime;
}

void ServiceCall::note_wide(std::u16string_view text, bool cut) {
  // A long text is made into its note now: the note is cut to its bound with the full length
  // named, which the units kept raw would have to reach.
  constexpr size_t kRawUnits = 160;
  if (text.size() <= kRawUnits) {
    note.assign(reinterpret_cast<const char*>(text.data()), 2 * text.size());
    scratch_.note_form = cut ? NoteForm::WideQuotedCut : NoteForm::WideQuoted;
    return;
  }
  note = '"';
  append_utf8(note, text);
  note += '"';
  if (cut) note += " (cut at the maximum length)";
  scratch_.note_form = NoteForm::Text;
}

std::optional<std::u16string> ServiceCall::read_wide(uint32_t header, const char* what) {
  return read_wide_string(header, [&](uint32_t at, void* out, size_t n, WidePart) { return read(at, out, n, what); });
}

Clock& ServiceCall::clock() { return sim_.clock(); }
TimerQueue& ServiceCall::timers() { return sim_.timers(); }
Heap& ServiceCall::heap() { return sim_.heap(); }
int ServiceCall::caller_image() const { return sim_.image_of_caller(*this); }

std::string ServiceCall::caller_name() const {
  const int id = caller_image();
  return id >= 0 ? sim_.images()[size_t(id)].name : "firmware";
}
std::string ServiceCall::describe_address(uint32_t address) const { return sim_.describe_address(address); }
void ServiceCall::warn(std::string text) { sim_.warn(std::move(text)); }

uint32_t ServiceCall::site() const { return sim_.call_site(pc, caller); }
Timeline& ServiceCall::timeline() { return timeline_of(sim_); }
bool ServiceCall::tracing() const { return sim_.trace().enabled(); }

// ---------------------------------------------------------------------------------------------
// Declarations

namespace decl_detail {

ServiceEntry named_entry(uint32_t number, std::string name) {
  ServiceEntry e;
  e.number = svc::entry_of(number);
  e.name = std::move(name);
  e.value_name = std::string(runtime_service_name(e.number | svc::kValueForm));
  return e;
}

}  // namespace decl_detail

ServiceEntry declare_value(uint32_t number, std::function<uint32_t()> value) {
  ServiceEntry e;
  e.number = svc::entry_of(number);
  e.name = std::string(runtime_service_name(number));
  e.value_name = e.name;
  e.value = std::move(value);
  ServiceSignature sig;
  sig.number = e.number;
  sig.name = e.name;
  sig.value_name = e.value_name;
  sig.has_call = false;
  e.signature = intern_signature(sig);
  return e;
}

// ---------------------------------------------------------------------------------------------
// The table

Status ServiceTable::add(ServiceEntry e) {
  if (e.number >= kCount) return Error{"service number " + std::to_string(e.number) + " is out of range"};
  if (e.name.empty()) return Error{"service " + hex_short(e.number) + " has no name in the runtime's table"};
  if (!e.call && !e.value) return Error{"service " + e.name + " has neither a routine nor a value"};
  if (entries_[e.number])
    return Error{"service " + hex_short(e.number) + " is already registered as " + entries_[e.number]->name};
  const uint32_t n = e.number;
  entries_[n] = std::make_unique<ServiceEntry>(std::move(e));
  registered_.push_back(n);
  return {};
}

void ServiceTable::clear() {
  for (uint32_t n : registered_) entries_[n].reset();
  registered_.clear();
}

std::vector<const ServiceEntry*> ServiceTable::all() const {
  std::vector<const ServiceEntry*> out;
  for (const auto& e : entries_)
    if (e) out.push_back(e.get());
  return out;
}

}  // namespace phonesim
