// The firmware's GUI pages: fw_create_gui, fw_focus_hook, and the page stack that key presses
// and redraws reach from outside. How and when the methods run is told in gui_pages.h.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "drawing.h"
#include "gui_keys.h"
#include "gui_pages.h"
#include "hex_text.h"
#include "service_decl.h"
#include "timeline.h"

namespace phonesim {

namespace {

// Names used in fault texts and call descriptions, indexed by GuiMethod. This file never calls
// slots 6 to 10, so they only carry generic names.
constexpr std::array<const char*, kMethodSlots> kMethodNames{
    "OnRedraw", "onCreate", "onClose", "onFocus", "onUnfocus", "OnKey",
    "method 6", "method 7", "method 8", "method 9", "method 10"};

// Byte offset in the GuiRecord of the routine that release_record calls to release the record. The
// fault text in release_record spells out 28 literally, so the two must change together.
constexpr uint32_t kFreeRoutineOffset = 28;
// Offset in the GuiRecord of the one byte that status() shows as the page's state.
constexpr uint32_t kStateOffset = 12;

std::string page_name(uint32_t id) { return "GUI page " + std::to_string(id); }

// True when [a, a+an) and [b, b+bn) share a byte. The sums are widened to 64 bits so that a range
// ending past the top of the address space does not wrap. Example: a=0xFFFFFFF0, an=0x20 ends at
// 0x1_00000010, not at 0x10.
bool overlaps(uint32_t a, uint32_t an, uint32_t b, uint32_t bn) {
  return uint64_t(a) < uint64_t(b) + bn && uint64_t(b) < uint64_t(a) + an;
}

}  // namespace

// Ids are unique because next_id_ only grows, so the first match is the only one.
const GuiPage* GuiArea::find(uint32_t id) const {
  for (const GuiPage& p : pages_)
    if (p.id == id) return &p;
  return nullptr;
}

GuiPage* GuiArea::find_mut(uint32_t id) {
  for (GuiPage& p : pages_)
    if (p.id == id) return &p;
  return nullptr;
}

// The pc given here is the data address that could not be used (a table slot or a record offset),
// not an instruction address.
void GuiArea::stop(FaultKind kind, uint32_t pc, std::string what) {
  Fault f;
  f.kind = kind;
  f.pc = pc;
  f.what = std::move(what);
  sim_.cpu().raise(std::move(f));
}

// The slot is read from guest memory on every call rather than cached, so an applet that rewrites
// its table is followed. Nullopt covers an unknown page, a halted run, a bad table and an empty
// slot alike; callers tell a failure apart by checking halted(). Example: kOnKey (5) of a table at
// 0x2000 is read from 0x2014.
std::optional<uint32_t> GuiArea::call_method(uint32_t id, GuiMethod slot, std::span<const uint32_t> args) {
  const GuiPage* page = find(id);
  if (!page || sim_.halted()) return std::nullopt;
  const std::string what = std::string(kMethodNames[slot]) + " of " + page_name(id);
  const uint32_t at = page->methods + 4 * slot;
  uint32_t address = 0;
  // The table is the applet's: it may lie in an image that is gone or in no memory at all.
  if (sim_.heap().quarantined_overlapping(at, 4)) {
    stop(FaultKind::ReleasedImage, at, "the method table of " + page_name(id) + " lies in a released image (" +
                                           kMethodNames[slot] + " at " + hex(at) + ")");
    return std::nullopt;
  }
  if (!sim_.cpu().read(at, &address, 4)) {
    stop(FaultKind::Memory, at, "cannot read " + what + " from its method table at " + hex(page->methods));
    return std::nullopt;
  }
  // An empty slot is skipped quietly, without a fault.
  if (address == 0) return std::nullopt;
  // Only OnRedraw calls are marked as redraws for guest_call.
  return sim_.guest_call(address, args, what, slot == kOnRedraw ? GuestCallKind::Redraw : GuestCallKind::Other);
}

// Returns 0 on every failure. The record, the overlap check and the table are all checked before
// the page limit, so an unreadable record is reported first.
uint32_t GuiArea::create(ServiceCall& call, uint32_t record) {
  uint8_t rec[kRecordBytes];
  if (!call.read(record, rec, sizeof rec, "the GuiRecord")) return 0;
  for (const GuiPage& p : pages_)
    if (overlaps(p.record, kRecordBytes, record, kRecordBytes)) {
      // A record handed over twice would be released twice when both pages close.
      call.fail(FaultKind::Service, "the GuiRecord at " + hex(record) + " overlaps the record of " +
                                        page_name(p.id) + ", which the firmware owns already");
      return 0;
    }
  uint32_t methods;
  // The method table pointer is the word at offset 4 of the record, copied in host byte order.
  std::memcpy(&methods, rec + 4, 4);
  uint32_t table[kMethodSlots];
  // The whole 11-word table is read only to prove that it is readable now; call_method reads each
  // slot afresh later.
  if (!call.read(methods, table, sizeof table, "the page's method table")) return 0;
  // With 16 pages open, the 17th is refused.
  if (pages_.size() >= kMaxPages) {
    call.fail(FaultKind::Service, "already " + std::to_string(kMaxPages) +
                                      " pages open; a page that makes pages without end?");
    return 0;
  }

  GuiPage page;
  page.id = next_id_++;
  page.record = record;
  page.methods = methods;
  page.owner = sim_.running_process();
  page.site = call.site();
  // The page is pushed before onCreate runs, so that call_method can find it and pages made inside
  // onCreate stack above it.
  pages_.push_back(page);
  call.note = page_name(page.id) + (page.owner ? " of process " + std::to_string(page.owner) : ", no process");
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::GuiPageOpen, page.id, page_name(page.id) + " opens",
                           caller_name(call));

  const uint32_t arg = record;
  call_method(page.id, kOnCreate, std::span<const uint32_t>(&arg, 1));
  // After a fault in onCreate the page stays on the stack; only the returned id is 0.
  if (sim_.halted()) return 0;
  // A page made inside onCreate is above this one and has taken the focus already.
  if (!pages_.empty() && pages_.back().id == page.id) focus_top();
  // onUnfocus, onFocus or OnRedraw inside focus_top can halt the run, which also yields 0.
  return sim_.halted() ? 0 : page.id;
}

// Focus flags are cleared before any onUnfocus runs, and the ids are gathered first, because those
// calls can close pages and erase entries from pages_.
void GuiArea::focus_top() {
  if (pages_.empty() || pages_.back().focused || pages_.back().closing) return;
  const uint32_t top = pages_.back().id;
  std::vector<uint32_t> losing;
  for (GuiPage& p : pages_)
    if (p.focused) {
      p.focused = false;
      losing.push_back(p.id);
    }
  for (uint32_t id : losing) {
    // An earlier onUnfocus may have closed this page. In that case record 0 is passed, and
    // call_method finds no page and calls nothing.
    const uint32_t record = find(id) ? find(id)->record : 0;
    call_method(id, kOnUnfocus, std::span<const uint32_t>(&record, 1));
    if (sim_.halted()) return;
  }
  // onUnfocus may have changed the stack; whatever changed it also moved the focus.
  if (pages_.empty() || pages_.back().id != top || pages_.back().focused) return;
  // The flag is set before onFocus runs, so a nested focus_top stops at its first check instead of
  // focusing twice.
  pages_.back().focused = true;
  const uint32_t record = pages_.back().record;
  call_method(top, kOnFocus, std::span<const uint32_t>(&record, 1));
  if (sim_.halted()) return;
  // The page is drawn only if onFocus left it on top.
  if (!pages_.empty() && pages_.back().id == top) draw_top();
}

void GuiArea::draw_top() {
  if (pages_.empty() || sim_.halted()) return;
  const uint32_t record = pages_.back().record;
  // The screen, when that area exists, is told that a redraw starts before the guest draws.
  if (ScreenArea* screen = sim_.area<ScreenArea>()) screen->begin_redraw();
  call_method(pages_.back().id, kOnRedraw, std::span<const uint32_t>(&record, 1));
}

// Four cases follow from the word at record+28. If it is quarantined or unreadable, a Memory fault
// is raised. If it is 0 and the record is a live heap block, only a warning is given; a record
// outside the heap passes silently. Otherwise the routine is called with the record. The page
// entry itself is not removed here.
void GuiArea::release_record(uint32_t id) {
  const GuiPage* page = find(id);
  if (!page) return;
  const uint32_t record = page->record;
  const uint32_t at = record + kFreeRoutineOffset;
  uint32_t routine = 0;
  if (sim_.heap().quarantined_overlapping(at, 4) || !sim_.cpu().read(at, &routine, 4)) {
    stop(FaultKind::Memory, at, "cannot read the free routine of " + page_name(id) + " at offset 28 of its GuiRecord " +
                                    hex(record));
    return;
  }
  if (routine == 0) {
    if (const std::optional<HeapBlock> b = sim_.heap().find_live(record))
      sim_.warn(page_name(id) + " closed with no free routine in its GuiRecord; its record, block " +
                describe_block(*b) + ", stays allocated");
    return;
  }
  sim_.guest_call(routine, std::span<const uint32_t>(&record, 1),
                  "the free routine of " + page_name(id) + " (offset 28 of its GuiRecord " + hex(record) + ")");
}

// The closing flag makes a nested close of the same page return at once. If the run halts midway,
// the page stays in pages_ marked closing, and focus_top never gives it the focus. Record and
// owner are copied up front because callbacks may reallocate pages_.
void GuiArea::close(uint32_t id, bool tell_owner) {
  GuiPage* page = find_mut(id);
  if (!page || page->closing) return;
  page->closing = true;
  const uint32_t record = page->record;
  const uint32_t owner = page->owner;
  const std::span<const uint32_t> arg(&record, 1);
  if (page->focused) {
    page->focused = false;
    call_method(id, kOnUnfocus, arg);
    if (sim_.halted()) return;
  }
  call_method(id, kOnClose, arg);
  if (sim_.halted()) return;
  release_record(id);
  if (sim_.halted()) return;
  // The page is erased only after its record was released, so release_record can still find it.
  std::erase_if(pages_, [&](const GuiPage& p) { return p.id == id; });
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::GuiPageClose, id, page_name(id) + " closes", "firmware");
  if (tell_owner && owner) {
    // on_process_ending passes tell_owner false; a page with owner 0 gets no message either.
    sim_.deliver_message(owner, kClosedCode, 0, id);
    if (sim_.halted()) return;
  }
  // Nothing happens here when a lower page closed and the top page still has the focus.
  focus_top();
}

// The press goes onto the timeline even when no page hears it. Inside the event, the key message
// and the event record are written to fixed firmware addresses before OnKey gets the record and
// the event's address.
Result<KeyOutcome> GuiArea::press_key(uint32_t key) {
  if (sim_.halted()) return Error{sim_.fault_report()};
  // Every press is the user's, heard or not: a lost press on the timeline explains a page that
  // did not close.
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::KeyPress, key, "key " + describe_key(key), "user");
  if (pages_.empty()) return KeyOutcome::NoPage;
  KeyOutcome outcome = KeyOutcome::Kept;
  Status st = sim_.run_event([&] {
    // A copy, since OnKey can reshape pages_.
    const GuiPage top = pages_.back();
    uint8_t message[16] = {};
    const int16_t code = kKeyPressCode;
    // Message layout: the press code 403 as an int16 at offset 2, the key code at offset 4, and
    // the rest zero.
    std::memcpy(message + 2, &code, 2);
    std::memcpy(message + 4, &key, 4);
    // Event layout: page id, address of the message, then two zero words.
    const uint32_t event[4] = {top.id, kKeyMessage, 0, 0};
    sim_.cpu().write(kKeyMessage, message, sizeof message);
    sim_.cpu().write(kKeyEvent, event, sizeof event);

    const uint32_t args[2] = {top.record, kKeyEvent};
    std::optional<uint32_t> r = call_method(top.id, kOnKey, args);
    if (sim_.halted()) return;
    if (!find(top.id)) {
      outcome = KeyOutcome::Closed;  // its process ended inside OnKey and took the page along
    } else if (r && *r == 1) {
      // Closed by the user's key, so the owner is sent message 152.
      close(top.id, true);
      outcome = KeyOutcome::Closed;
    } else if (r) {
      draw_top();
    }
  });
  if (!st) return Error{st.error()};
  return outcome;
}

Result<bool> GuiArea::redraw() {
  if (sim_.halted()) return Error{sim_.fault_report()};
  if (pages_.empty()) return false;
  // The redraw runs as its own event, so faults inside OnRedraw come back as an error.
  Status st = sim_.run_event([&] { draw_top(); });
  if (!st) return Error{st.error()};
  return true;
}

void GuiArea::on_process_ending(Simulator&, const ProcessInfo& p) {
  // Bottom up, so that the focus moves at most once, when the owner's top page goes.
  std::vector<uint32_t> owned;
  // Ids are gathered first because close erases entries from pages_.
  for (const GuiPage& page : pages_)
    if (page.owner == p.id) owned.push_back(page.id);
  for (uint32_t id : owned) {
    // A page already closed by an earlier close's callbacks is not found again, and close returns.
    close(id, false);
    if (sim_.halted()) return;
  }
}

// A page is dropped when its 44-byte method table or its 60-byte record overlaps the image. No
// guest method runs for it. Its record is freed only if it is a live heap block. Focus moves once,
// at the end, and only if a dropped page held it.
void GuiArea::on_image_released(Simulator& sim, const LoadedImage& img) {
  std::vector<GuiPage> dropped;
  for (const GuiPage& p : pages_)
    if (overlaps(p.methods, 4 * kMethodSlots, img.block, img.size) || overlaps(p.record, kRecordBytes, img.block, img.size))
      dropped.push_back(p);
  if (dropped.empty()) return;
  bool had_focus = false;
  for (const GuiPage& p : dropped) {
    had_focus |= p.focused;
    // Removal is by id. The loop walks copies in `dropped`, so erasing from pages_ here is
    // harmless.
    std::erase_if(pages_, [&](const GuiPage& q) { return q.id == p.id; });
    timeline_of(sim).record(sim.clock().ticks(), TimelineKind::GuiPageClose, p.id,
                            page_name(p.id) + " dropped with " + img.name, "firmware");
    std::string text = img.name + " was unloaded with " + page_name(p.id) + " still open" + sim.allocated_at(p.site) +
                       "; the firmware dropped it";
    // The warning mentions the release only when free reported success.
    if (sim.heap().find_live(p.record) && sim.heap().free(p.record)) text += " and released its record " + hex(p.record);
    sim.warn(text);
  }
  if (had_focus) focus_top();
}

// One resource per open page, bottom page first.
void GuiArea::resources(const Simulator& sim, std::vector<Resource>& out) const {
  for (const GuiPage& p : pages_)
    out.push_back({.kind = &resource::gui_page, .id = p.id,
                   .description = std::to_string(p.id) + (p.owner ? " (process " + std::to_string(p.owner) + ")"
                                                                  : std::string(" (no process)")),
                   .process = p.owner, .origin = sim.site_text(p.site)});
}

void GuiArea::status(std::string& out) const {
  out += "gui: " + std::to_string(pages_.size()) + (pages_.size() == 1 ? " page" : " pages") +
         ", fw_focus_hook called " + std::to_string(focus_hook_calls_) + (focus_hook_calls_ == 1 ? " time\n" : " times\n");
  // Listed from the top page down, the reverse of pages_.
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    uint8_t state = 0;
    // The state byte is read only if it is not in quarantine and the CPU can read it; otherwise it
    // shows as "unreadable".
    const bool readable = !sim_.heap().quarantined_overlapping(it->record + kStateOffset, 1) &&
                          sim_.cpu().read(it->record + kStateOffset, &state, 1);
    out += "  page " + std::to_string(it->id) + (it == pages_.rbegin() ? " (top)" : "") + ": owner " +
           (it->owner ? "process " + std::to_string(it->owner) : std::string("none")) + ", record " +
           hex(it->record) + ", state " + (readable ? std::to_string(state) : std::string("unreadable")) +
           (it->focused ? ", focus" : ", no focus") + "\n";
  }
}

// Each service is added only while every earlier step succeeded. The lambdas keep the reference
// that add_area returned.
Status register_gui_services(Simulator& sim) {
  GuiArea& gui = sim.add_area(std::make_unique<GuiArea>(sim));
  Status s;
  if (s) s = sim.add_service(declare(svc::fw_create_gui, Returns::Value, {"the GuiRecord"},
                                     [&gui](ServiceCall& c, Ref<GuiRecordRef> record) { return gui.create(c, record.at); }));
  // The hook only counts its calls and puts the running count in the call's note.
  if (s) s = sim.add_service(declare(svc::fw_focus_hook, Returns::Nothing, [&gui](ServiceCall& c) {
                           gui.note_focus_hook();
                           c.note = "call " + std::to_string(gui.focus_hook_calls());
                           return 0u;
                         }));
  return s;
}

}  // namespace phonesim
