// @NAME@: a page applet with settings. main loads the settings file (or writes the
// defaults out as one) and creates the process; the process's create handler puts up a
// full-screen page; a timer redraws the page once a second; enter counts by the step the
// settings give, the right soft key closes the page, which ends the process, and the applet
// unloads itself.
#include "config_items.h"
#include "page.h"

// The settings block: self-describing items (an editor such as bcfg reads the file), kept in
// the image as the defaults and loaded from the settings file at start.
struct Settings {
  CfgText<32> greeting;
  CfgNumber step;
};
static_assert(sizeof(Settings) == 44 + 32 + 48, "no gaps between the items");

[[gnu::section(".config")]] constinit Settings cfg = {
    cfg_text<32>("greeting", "Hello, phone"),
    cfg_number("step", 1, 100, 1),
};

namespace {

// Looked for on drive 4, then drive 0; where none can be read, the defaults are written out.
const char* const kSettingsPaths[] = {"4:\\@NAME@\\@NAME@.bcfg", "0:\\@NAME@\\@NAME@.bcfg"};

constexpr int kTextCapacity = 64;

// Everything the page shows, besides the clock.
WideString* text;  // the page's one wide string, reused for every line it draws
int presses;       // the count: enter adds the settings' step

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
  fw_wsprintf(text, "%t", cfg.greeting.value);
  draw_line(20, kFwYellow);
  fw_wsprintf(text, "%d:%02d", int(time.hour), int(time.minute));
  draw_line(50, kFwWhite);
  fw_wsprintf(text, "Count: %d", presses);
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
  if (msg->param == kFwKeyEnter) presses += cfg.step.value;  // the firmware redraws the page after the key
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
  cfg_load_or_create(cfg, kSettingsPaths);
  page_start(&MAINCSM, "@NAME@");
  return 0;
}
