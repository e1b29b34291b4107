// The page plumbing every page applet shares. Each routine sits in its own section, so an
// applet without a page carries none of it.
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

}  // extern "C"
