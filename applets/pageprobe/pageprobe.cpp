// pageprobe: an applet that is one page, built on the runtime's page skeleton and nothing
// else, so that the skeleton can be tried on a real image. The page keeps the runtime's own
// create and close routines; it shows how many keys it has seen, and the right soft key closes
// it. The applet's start routine takes the page's wide string and sets the keyboard light to
// kStartLevel, its end routine gives the string back and sets the display light to kEndLevel, so
// that a test sees from outside whether and when the skeleton called them.
#include "page.h"

namespace {

constexpr uint32_t kStartLevel = 66;
constexpr uint32_t kEndLevel = 55;

WideString* text;  // from the start routine to the end routine
int keys;

void redraw() {
  fw_draw_rect(0, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0, fw_palette_color(kFwWhite),
               fw_palette_color(kFwNight));
  if (!text) return;
  fw_wsprintf(text, "keys %d", keys);
  fw_draw_string(text, 0, 20, fw_screen_width() - 1, 35, kFwFontSmall, kFwAlignCentre, fw_palette_color(kFwWhite),
                 fw_palette_color(kFwTransparent));
}

int on_key(GuiRecord*, const GuiKeyEvent* event) {
  if (event->message->code != kFwMsgKeyPress) return kPageStay;
  ++keys;
  return event->message->param == kFwKeyRightSoft ? kPageClose : kPageStay;
}

void start() {
  text = fw_alloc_ws(32);
  fw_set_light(1, 1, kStartLevel, 0);
}

void end() {
  fw_free_ws(text);
  text = nullptr;
  fw_set_light(0, 1, kEndLevel, 0);
}

constinit const PageApplet applet = {page_methods(redraw, nullptr, nullptr, on_key), start, end};

}  // namespace

PAGE_APPLET(applet)

int main() {
  page_start(&MAINCSM, "pageprobe");
  return 0;
}
