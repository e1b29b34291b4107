// @NAME@: a page applet. main creates the process; the process's create handler puts up a
// full-screen page; a timer redraws the page once a second; enter counts, the right soft key
// closes the page, which ends the process, and the applet unloads itself.
#include "page.h"

namespace {

constexpr int kTextCapacity = 64;

// Everything the page shows, besides the clock.
WideString* text;  // the page's one wide string, reused for every line it draws
int presses;       // how often enter was pressed

void draw_line(int y, int pen) {
  fw_draw_string(text, 0, y, fw_screen_width() - 1, y + 15, kFwFontSmall, kFwAlignCentre,
                 fw_palette_color(pen), fw_palette_color(kFwTransparent));
}

// Paints the whole screen, background first, so that nothing of an earlier picture remains.
void redraw() {
  fw_draw_rect(0, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0,
               fw_palette_color(kFwWhite), fw_palette_color(kFwNight));
  if (!text) return;
  FwDate date;
  FwTime time;
  fw_get_date_time(&date, &time);
  fw_wsprintf(text, "%t", "Hello, phone");
  draw_line(20, kFwYellow);
  fw_wsprintf(text, "%d:%02d", int(time.hour), int(time.minute));
  draw_line(50, kFwWhite);
  fw_wsprintf(text, "Enter pressed: %d", presses);
  draw_line(80, kFwWhite);
  fw_wsprintf(text, "%t", "Right soft: quit");
  draw_line(fw_screen_height() - 20, kFwGrey);
}

void on_create(GuiRecord* gui) {
  text = fw_alloc_ws(kTextCapacity);
  page_opened(gui);
}

void on_close(GuiRecord* gui) {
  fw_free_ws(text);
  text = nullptr;
  page_closed(gui);
}

int on_key(GuiRecord*, const GuiKeyEvent* event) {
  const FwMessage* msg = event->message;
  if (msg->code != kFwMsgKeyPress) return kPageStay;
  if (msg->param == kFwKeyRightSoft) return kPageClose;
  if (msg->param == kFwKeyEnter) ++presses;  // the firmware redraws the page after the key
  return kPageStay;
}

// The timer: redraws the page while it is on top, then starts itself again.
void tick(FwTimer*) {
  if (page_visible()) redraw();
  fw_start_timer(&mytmr, kFwTicksPerSecond, tick);
}

// Once the page is up, the timer runs; the runtime stops it when the process ends.
void start() { fw_start_timer(&mytmr, kFwTicksPerSecond, tick); }

constinit const PageApplet applet = {page_methods(redraw, on_create, on_close, on_key), start, nullptr};

}  // namespace

// The process, its page and its end: the page closes, the process ends, the image unloads.
PAGE_APPLET(applet)

int main() {
  page_start(&MAINCSM, "@NAME@");
  return 0;
}
