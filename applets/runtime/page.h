// A full-screen page for an applet's process, with the plumbing every page shares, and the
// process skeleton of an applet that is one page.
//
// How to write a page applet (the `page` template of `applet-kit new` is one):
//   1. The page's own routines: a redraw (paint the whole screen with the drawing services,
//      background first), a key routine (return kPageClose to close the page), and, if the
//      page holds something, create and close routines that set it up and release it; they
//      call page_opened(gui) and page_closed(gui), which keep the state byte.
//   2. constinit const PageApplet applet = {page_methods(redraw, create, close, key), start,
//      end}: the runtime fills the method table's other slots; `start` runs once the page is up
//      (start a timer there), `end` when the process ends, before the image unloads (undo what
//      the applet changed); either may be nullptr.
//   3. PAGE_APPLET(applet) makes the rest: MAINCSM with a PageCsmRecord for a process record,
//      the three handlers, and the self-unload routine. The create handler puts up the page
//      (or, without memory for it, ends the process at once), the message handler ends the
//      process when its page has closed, the close handler follows the close convention.
//   4. main() calls page_start(&MAINCSM, "name"): the process is created with its display name.
// A timer that redraws: start mytmr with fw_start_timer, redraw in the callback only while
// page_visible(), and start it again from the callback; the close handler stops it.
//
// An applet whose process does more than show a page builds the same from the parts below:
// PageCsmRecord, page_create, page_end_on_close and csm_close.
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

// An applet that is one page: the page's methods, and what the applet does when its process
// has put up the page and when the process ends. Constant data in the image, like MAINCSM.
struct PageApplet {
  GuiMethodTable methods;
  void (*start)();  // once the page is up; nullptr: nothing
  void (*end)();    // when the process ends, before the image unloads; nullptr: nothing
};

extern "C" {

// The handlers PAGE_APPLET gives the process, for the applet's own PageApplet.
void page_applet_create(const PageApplet* applet, CsmRecord* record);
int page_applet_message(CsmRecord* record, const FwMessage* msg);
void page_applet_close(const PageApplet* applet, FwRoutine self_unload);

// Creates the process of MAINCSM, whose record is a PageCsmRecord, under the scheduler lock,
// with the display name `name` (8-bit text, Windows-1251).
void page_start(const MainCsm* csm, const char* name);

}  // extern "C"

// The process skeleton of a page applet, in the applet's own file: MAINCSM, the three handlers
// and the self-unload routine, for the constant PageApplet `applet`.
#define PAGE_APPLET(applet)                                                                       \
  CSM_SELF_UNLOAD_ROUTINE(page_self_unload)                                                       \
  extern "C" {                                                                                    \
  int maincsm_onmessage(CsmRecord* record, const FwMessage* msg) {                                \
    return page_applet_message(record, msg);                                                      \
  }                                                                                               \
  void maincsm_oncreate(CsmRecord* record) { page_applet_create(&(applet), record); }             \
  void maincsm_onclose(CsmRecord*) { page_applet_close(&(applet), page_self_unload); }            \
  MAIN_CSM(sizeof(PageCsmRecord));                                                                \
  }
