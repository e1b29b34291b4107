// The page plumbing every page applet shares, and the process skeleton of an applet that is
// one page. Each routine sits in its own section, so an applet without a page carries none of
// it.
#include "page.h"

namespace {

// The page whose state page_visible reports. The firmware owns the record from page_create
// until it closes the page; page_closed forgets it before that.
GuiRecord* current_page;

}  // namespace

extern "C" {

const ScreenRect page_canvas = {0, 0, 129, 129};

void page_opened(GuiRecord* gui) {
  current_page = gui;
  gui->state = kGuiOpen;
}

void page_closed(GuiRecord* gui) {
  if (current_page == gui) current_page = nullptr;
  gui->state = kGuiClosed;
}

void page_focus(GuiRecord* gui) {
  fw_focus_hook();
  gui->state = kGuiFocused;
}

void page_unfocus(GuiRecord* gui) {
  if (gui->state == kGuiFocused) gui->state = kGuiOpen;
}

int page_method_zero() { return 0; }

bool page_create(PageCsmRecord* record, const GuiMethodTable* methods) {
  GuiRecord* gui = static_cast<GuiRecord*>(fw_alloc(sizeof(GuiRecord)));
  if (!gui) return false;
  fw_zero(gui, sizeof(GuiRecord));
  gui->canvas = &page_canvas;
  gui->methods = methods;
  gui->free_routine = fw_free_address();
  gui->flags = kGuiFlags;
  record->gui_id = fw_create_gui(gui);
  return true;
}

bool page_visible() { return current_page && current_page->state == kGuiFocused; }

void page_applet_create(const PageApplet* applet, CsmRecord* record) {
  if (!page_create(reinterpret_cast<PageCsmRecord*>(record), &applet->methods)) {
    record->state = kCsmStateEnd;  // no page, nothing to show: end at once
    return;
  }
  if (applet->start) applet->start();
}

int page_applet_message(CsmRecord* record, const FwMessage* msg) {
  page_end_on_close(record, msg);
  return 1;
}

void page_applet_close(const PageApplet* applet, FwRoutine self_unload) {
  csm_close(self_unload, [applet] {
    if (applet->end) applet->end();
  });
}

void page_start(const MainCsm* csm, const char* name) {
  create_process_plain<sizeof(PageCsmRecord)>(*csm, [csm, name] { fw_wsprintf(csm_name(*csm), "%t", name); });
}

}  // extern "C"
