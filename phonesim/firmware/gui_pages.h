// The firmware's GUI pages: a stack of full-screen pages, each driven through the method table
// that its GuiRecord names. The top page has the focus and is the only one drawn and the only
// one that hears keys.
//
// How the firmware drives a page:
// - fw_create_gui runs the page's start-up before it returns the id: the page goes on top of
//   the stack, onCreate runs, then (if it is still the top page) the old top page's onUnfocus,
//   the new page's onFocus and its OnRedraw. Nothing is left pending for later, so the caller's
//   create handler gets an id for a page that is fully up, and a page made inside another
//   page's method (OnKey creating a page) simply lands on top.
// - Redraws: the top page's OnRedraw runs whenever it gains the focus, on the `redraw` step,
//   and after every key press that its OnKey answered without closing it. Pages below the top
//   are never drawn: the top page covers the screen.
// - A key press goes to the top page's OnKey as a GuiKeyEvent (gui_keys.h). OnKey's result 1
//   closes the page; any other value keeps it.
// - Closing a page: onUnfocus (if it had the focus), onClose, then the record is released by
//   calling the routine at its offset 28 with the record, then message 152 with the page's id
//   as data word goes to the process that created it, then the new top page gets the focus
//   (onFocus, OnRedraw).
// - A free routine of 0 is not called: the record stays where it is (a warning tells of a heap
//   block left so), since the firmware cannot know how to release a record it did not get a
//   routine for.
// - A process that ends (asked or from outside) loses its pages first, before its close
//   handler runs: each is closed as above but without message 152, which would reach a
//   process that is already going.
// - An image that is released while pages whose method table lies in it are still open: the
//   firmware cannot call into the released image, so it drops those pages without calls,
//   releases their heap records itself and warns.
// - Method slots holding 0 are skipped. Every call of a method names the method and the page
//   in the report of a fault that happens during it.
// - Page ids count up from 1001 and are never reused within a run, so that they do not look
//   like process ids in a trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator.h"

namespace phonesim {

// Slots of a page's method table.
enum GuiMethod : uint32_t {
  kOnRedraw = 0, kOnCreate = 1, kOnClose = 2, kOnFocus = 3, kOnUnfocus = 4, kOnKey = 5,
  kMethodSlots = 11,
};

struct GuiPage {
  uint32_t id = 0;
  uint32_t record = 0;   // the GuiRecord, owned by the firmware since fw_create_gui
  uint32_t methods = 0;  // method table address, as the record held it at creation
  uint32_t owner = 0;    // process whose handler created the page; 0 for none
  uint32_t site = 0;     // the author's call that created it
  bool focused = false;
  bool closing = false;
};

enum class KeyOutcome { NoPage, Kept, Closed };

class GuiArea : public FirmwareArea {
 public:
  explicit GuiArea(Simulator& sim) : sim_(sim) {}

  static constexpr uint32_t kRecordBytes = 60;
  static constexpr uint32_t kFirstId = 1001;
  static constexpr size_t kMaxPages = 16;
  static constexpr int16_t kClosedCode = 152;
  // Firmware records of a key event, in this area's range of the firmware data page.
  static constexpr uint32_t kKeyEvent = layout::kGuiRecords;
  static constexpr uint32_t kKeyMessage = layout::kGuiRecords + 0x20;

  // Bottom first; the last page is the top one.
  const std::vector<GuiPage>& pages() const { return pages_; }
  const GuiPage* find(uint32_t id) const;
  uint64_t focus_hook_calls() const { return focus_hook_calls_; }

  // Events from outside.
  Result<KeyOutcome> press_key(uint32_t key);
  // Redraws the top page; false when no page is open.
  Result<bool> redraw();

  // Service work.
  uint32_t create(ServiceCall& call, uint32_t record);
  void note_focus_hook() { ++focus_hook_calls_; }

  void on_process_ending(Simulator& sim, const ProcessInfo& p) override;
  void on_image_released(Simulator& sim, const LoadedImage& img) override;
  void resources(const Simulator& sim, std::vector<Resource>& out) const override;
  void status(std::string& out) const override;

 private:
  GuiPage* find_mut(uint32_t id);
  // Calls a method of the page; nothing when the slot is empty or the run stopped.
  std::optional<uint32_t> call_method(uint32_t id, GuiMethod slot, std::span<const uint32_t> args);
  void close(uint32_t id, bool tell_owner);
  void release_record(uint32_t id);
  // Gives the top page the focus (and draws it) unless it has it already.
  void focus_top();
  void draw_top();
  void stop(FaultKind kind, uint32_t pc, std::string what);

  Simulator& sim_;
  std::vector<GuiPage> pages_;
  uint32_t next_id_ = kFirstId;
  uint64_t focus_hook_calls_ = 0;
};

}  // namespace phonesim
