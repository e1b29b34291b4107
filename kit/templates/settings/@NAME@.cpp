// @NAME@: a page applet with settings. main loads the settings file (or writes the
// defaults out as one) and creates the process; the process's create handler puts up a
// full-screen page; a timer redraws the page once a second; enter counts by the step the
// settings give, up raises the step and saves the settings back to their file, the right soft
// key closes the page, which ends the process, and the applet unloads itself.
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
int settings_path;       // set by main: the index of the path the settings came from, or -1
bool saved;              // up was pressed: the outcome below is shown
int save_result;         // cfg_save's answer: kCfgSaved, or what failed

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
  if (saved) {
    fw_wsprintf(text, save_result == kCfgSaved ? "Step %d: saved" : "Step %d: not saved (%d)", int(cfg.step.value),
                save_result);
    draw_line(110, save_result == kCfgSaved ? kFwGreen : kFwRed);
  }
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
  // Up: one more each press, within the item's range, written back where the settings came
  // from; cfg_save reads the file back, so a write that did not arrive is told.
  if (msg->param == kFwKeyUp && settings_path >= 0 && cfg.step.value < cfg.step.header.max) {
    ++cfg.step.value;
    save_result = cfg_save(cfg, kSettingsPaths[settings_path]);
    saved = true;
  }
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
  settings_path = cfg_load_or_create(cfg, kSettingsPaths);
  page_start(&MAINCSM, "@NAME@");
  return 0;
}
