// A full-screen page for an applet's process, with the plumbing every page shares.
//
// How to write a page applet (the `page` template of `applet-kit new` is one):
//   1. The process record is a PageCsmRecord: the firmware's 40 bytes, then the page's id.
//      MAINCSM = make_main_csm(onmessage, oncreate, onclose, sizeof(PageCsmRecord)).
//   2. The page's own routines: a redraw (paint the whole screen with the drawing services,
//      background first), a key routine (return kPageClose to close the page), and, if the
//      page holds something, create and close routines that set it up and release it; they
//      call page_opened(gui) and page_closed(gui), which keep the state byte.
//   3. constinit const GuiMethodTable methods = page_methods(redraw, create, close, key);
//      the runtime fills the focus, unfocus and remaining slots.
//   4. In the create handler: page_create(record, &methods). It returns false when there was
//      no memory for the page; end the process then (record->state = kCsmStateEnd).
//   5. In the message handler: page_end_on_close(record, msg) ends the process when its page
//      has closed; the close handler then follows the close convention (csm_close).
// A timer that redraws: start mytmr with fw_start_timer, redraw in the callback only while
// page_visible(), start it again from the callback, and stop it in the close handler.
#pragma once

#include <stdint.h>

#include "csm.h"
#include "gui.h"

// The process record of a page applet.
struct PageCsmRecord {
  CsmRecord csm;
  int32_t gui_id;  // 0 until the page exists
};
static_assert(offsetof(PageCsmRecord, gui_id) == 40);
static_assert(sizeof(PageCsmRecord) == 44);

// A key routine's answers.
constexpr int kPageStay = 0;
constexpr int kPageClose = 1;

extern "C" {

// The whole screen, for the GuiRecord's canvas.
extern const ScreenRect page_canvas;

// Default create and close routines: they only keep the state byte.
void page_opened(GuiRecord* gui);
void page_closed(GuiRecord* gui);
// Focus routines: they keep the state byte (focus gained: focused; lost: open again).
void page_focus(GuiRecord* gui);
void page_unfocus(GuiRecord* gui);
int page_method_zero();

// Builds the page's record and asks the firmware for the page, whose id goes into the
// process record. The firmware calls create, focus and redraw before it returns.
bool page_create(PageCsmRecord* record, const GuiMethodTable* methods);

// True while a page of this applet has the focus, so that drawing now is drawing on it.
bool page_visible();

}  // extern "C"

// In a message handler: when the message says the process's page has closed, ends the
// process and returns true.
inline bool page_end_on_close(CsmRecord* record, const FwMessage* msg) {
  PageCsmRecord* page = reinterpret_cast<PageCsmRecord*>(record);
  if (msg->code != kFwMsgGuiClosed || int32_t(msg->data) != page->gui_id) return false;
  record->state = kCsmStateEnd;
  return true;
}

// The method table of a page: the applet's four routines (create and close may be nullptr for
// the defaults) and the runtime's for the rest.
constexpr GuiMethodTable page_methods(void (*redraw)(), void (*create)(GuiRecord*),
                                      void (*close)(GuiRecord*),
                                      int (*key)(GuiRecord*, const GuiKeyEvent*)) {
  return GuiMethodTable{
      redraw,
      create ? create : page_opened,
      close ? close : page_closed,
      page_focus,
      page_unfocus,
      key,
      nullptr,
      kill_data,
      page_method_zero,
      page_method_zero,
      nullptr,
  };
}
