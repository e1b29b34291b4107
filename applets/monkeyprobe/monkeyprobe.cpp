// monkeyprobe: a page with a planted bug for phonesim's monkey to find. It counts the keys it
// sees; the keys up, up, enter in a row write through a null pointer, which the phone takes as a
// fault. Any other key in between starts the sequence over. The right soft key closes the page.
// Built a second time as monkeysafe (MONKEYPROBE_SAFE), where the sequence is harmless: the
// same page, for a monkey that must find nothing.
#include "page.h"

namespace {

WideString* text;  // from the start routine to the end routine
int keys;
int ups;  // up keys in a row so far

void redraw() {
  fw_draw_rect(0, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0, fw_palette_color(kFwWhite),
               fw_palette_color(kFwNight));
  if (!text) return;
  fw_wsprintf(text, "keys %d", keys);
  fw_draw_string(text, 0, 20, fw_screen_width() - 1, 35, kFwFontSmall, kFwAlignCentre, fw_palette_color(kFwWhite),
                 fw_palette_color(kFwTransparent));
}

void planted_bug() {
#ifndef MONKEYPROBE_SAFE
  // Volatile, so that the compiler keeps the write the phone must see.
  volatile uint32_t* volatile nowhere = nullptr;
  *nowhere = 0xDEAD;
#endif
}

int on_key(GuiRecord*, const GuiKeyEvent* event) {
  if (event->message->code != kFwMsgKeyPress) return kPageStay;
  ++keys;
  const uint32_t key = event->message->param;
  if (key == kFwKeyEnter && ups >= 2) planted_bug();
  ups = key == kFwKeyUp ? ups + 1 : 0;
  return key == kFwKeyRightSoft ? kPageClose : kPageStay;
}

void start() {
  text = fw_alloc_ws(32);
  keys = 0;
  ups = 0;
}

void end() {
  fw_free_ws(text);
  text = nullptr;
}

constinit const PageApplet applet = {page_methods(redraw, nullptr, nullptr, on_key), start, end};

}  // namespace

PAGE_APPLET(applet)

int main() {
  page_start(&MAINCSM, "monkeyprobe");
  return 0;
}
