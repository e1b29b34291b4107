// pageprobe: an applet that is one page, built on the runtime's page skeleton and nothing
// else, so that the skeleton can be tried on a real image. The page shows how many keys it has
// seen; the right soft key closes it. The applet's start routine sets the keyboard light to
// kStartLevel and its end routine the display light to kEndLevel, so that a test sees from
// outside whether and when the skeleton called them.
#include "page.h"

namespace {

constexpr uint32_t kStartLevel = 66;
constexpr uint32_t kEndLevel = 55;

WideString* text;  // from the page's create routine to its close routine
int keys;

void redraw() {
  fw_draw_rect(0, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0, fw_palette_color(kFwWhite),
               fw_palette_color(kFwNight));
  if (!text) return;
  fw_wsprintf(text, "keys %d", keys);
  fw_draw_string(text, 0, 20, fw_screen_width() - 1, 35, kFwFontSmall, kFwAlignCentre, fw_palette_color(kFwWhite),
                 fw_palette_color(kFwTransparent));
}

void on_create(GuiRecord* gui) {
  text = fw_alloc_ws(32);
  page_opened(gui);
}

void on_close(GuiRecord* gui) {
  fw_free_ws(text);
  text = nullptr;
  page_closed(gui);
}

int on_key(GuiRecord*, const GuiKeyEvent* event) {
  if (event->message->code != kFwMsgKeyPress) return kPageStay;
  ++keys;
  return event->message->param == kFwKeyRightSoft ? kPageClose : kPageStay;
}

void start() { fw_set_light(1, 1, kStartLevel, 0); }
void end() { fw_set_light(0, 1, kEndLevel, 0); }

constinit const PageApplet applet = {page_methods(redraw, on_create, on_close, on_key), start, end};

}  // namespace

PAGE_APPLET(applet)

int main() {
  page_start(&MAINCSM, "pageprobe");
  return 0;
}
