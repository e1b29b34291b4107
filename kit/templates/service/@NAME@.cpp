// @NAME@: a page applet that uses services of its phone which the kit does not know, declared
// in services.inc (fw_get_tick, fw_random, fw_unlink, fw_rename, fw_folder_entry) and answered
// in the simulator by plugin/@NAME@_plugin.c. It shows the tick counter, a die thrown with the
// runtime's own generator, a number from the phone's random service, how many files its folder
// holds and the note it saved last. Enter saves a new note safely: it writes note.new, then
// replaces note.txt by renaming, so that a cut-short write never destroys the old note.
#include "applet_services.h"
#include "helpers.h"
#include "page.h"

namespace {

constexpr int kTextCapacity = 64;
const char kFolder[] = "4:\\@NAME@";
const char kNote[] = "4:\\@NAME@\\note.txt";
const char kNewNote[] = "4:\\@NAME@\\note.new";

WideString* text;  // the page's one wide string, reused for every line it draws
FwRandom dice;     // seeded from the tick counter when the page opens
int die;           // the last throw, 1 to 6
uint32_t lucky;    // the phone's random service, 0 to 99
int saves;         // notes saved since start

void draw_line(int y, int font, int pen) {
  fw_draw_string(text, 0, y, fw_screen_width() - 1, y + 17, font, kFwAlignCentre, fw_palette_color(pen),
                 fw_palette_color(kFwTransparent));
}

// Files in the applet's folder, through the phone's folder service.
int count_files() {
  char name[64];  // fw_folder_entry fills 64 bytes at most
  uint32_t error;
  int files = 0;
  for (uint32_t i = 0;; ++i) {
    const int kind = fw_folder_entry(kFolder, i, name, &error);
    if (kind < 0) return files;
    if (kind == 0) ++files;
  }
}

// The first line of the saved note, or "none".
void append_note(WideString* ws) {
  char chunk[32], line[32];
  FwLineReader reader;
  if (fw_lines_open(&reader, kNote, chunk, sizeof chunk) != 0 || fw_lines_next(&reader, line, sizeof line) < 0)
    fw_ws_append_text(ws, "none");
  else
    fw_ws_append_text(ws, line);
  fw_lines_close(&reader);
}

void redraw() {
  fw_draw_rect(0, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0, fw_palette_color(kFwWhite),
               fw_palette_color(kFwNight));
  if (!text) return;
  fw_ws_clear(text);
  fw_ws_append_text(text, "@NAME@");
  draw_line(4, kFwFontMediumBold, kFwYellow);
  fw_ws_clear(text);
  fw_ws_append_text(text, "Die: ");
  fw_ws_append_number(text, die, 1);
  draw_line(30, kFwFontSmall, kFwWhite);
  fw_ws_clear(text);
  fw_ws_append_text(text, "Lucky: ");
  fw_ws_append_number(text, int32_t(lucky), 2);
  draw_line(50, kFwFontSmall, kFwWhite);
  fw_ws_clear(text);
  fw_ws_append_text(text, "Files: ");
  fw_ws_append_number(text, count_files(), 1);
  draw_line(70, kFwFontSmall, kFwWhite);
  fw_ws_clear(text);
  fw_ws_append_text(text, "Note: ");
  append_note(text);
  draw_line(90, kFwFontSmall, kFwWhite);
  fw_ws_clear(text);
  fw_ws_append_text(text, "Enter: save");
  draw_line(fw_screen_height() - 36, kFwFontTiny, kFwGrey);
  fw_ws_clear(text);
  fw_ws_append_text(text, "Right soft: quit");
  draw_line(fw_screen_height() - 20, kFwFontTiny, kFwGrey);
}

// Writes the note beside the old one, then puts it in its place: the old note stays whole
// until the new one is complete.
void save_note() {
  // Built by hand: a filled array would call memcpy, which an applet does not link.
  char note[24];
  int at = 0;
  for (const char* p = "saved #"; *p; ++p) note[at++] = *p;
  int n = ++saves;
  char digits[8];
  int count = 0;
  do digits[count++] = char('0' + n % 10), n /= 10;
  while (n && count < 7);
  while (count) note[at++] = digits[--count];
  note[at++] = '\n';
  uint32_t error;
  const int handle = fw_open(kNewNote, kFwOpenWrite | kFwOpenCreate | kFwOpenTruncate | kFwOpenBinary,
                             kFwModeReadWrite, &error);
  if (handle == -1) return;
  const int put = fw_write(handle, note, at, &error);
  fw_close(handle, &error);
  if (put != at) {
    fw_unlink(kNewNote, &error);  // a short write: the old note stays
    return;
  }
  fw_rename(kNewNote, kNote, &error);
}

void on_create(GuiRecord* gui) {
  text = fw_alloc_ws(kTextCapacity);
  dice = fw_random_seeded(fw_get_tick());
  die = int(fw_random_below(&dice, 6)) + 1;
  lucky = fw_random(100);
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
  if (msg->param == kFwKeyEnter) {
    save_note();
    die = int(fw_random_below(&dice, 6)) + 1;
    lucky = fw_random(100);
  }
  return kPageStay;
}

constinit const PageApplet applet = {page_methods(redraw, on_create, on_close, on_key), nullptr, nullptr};

}  // namespace

PAGE_APPLET(applet)

int main() {
  page_start(&MAINCSM, "@NAME@");
  return 0;
}
