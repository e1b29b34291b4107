// The alarm page: a full-screen firmware GUI showing the picture, the label, the time, the
// date and the weekday, closed by its one key. This file is compiled with the Windows-1251
// execution character set, so its Russian literals are stored as the firmware's 8-bit text.
#include "wakebell.h"

namespace {

constexpr int16_t kKeyCode = 403;
constexpr uint32_t kKeyDismiss = 4;  // the right soft key

constexpr int kFont = 7;
constexpr int kCentred = 3;

enum Palette : int {
  kWhite = 0,
  kBlack = 1,
  kRed = 2,
  kBackground = 20,
  kTransparent = 23,
};

constexpr int kPictureX = 37;
constexpr int kPictureY = 5;

const char wd_mon[] = "Понедельник";
const char wd_tue[] = "Вторник";
const char wd_wed[] = "Среда";
const char wd_thu[] = "Четверг";
const char wd_fri[] = "Пятница";
const char wd_sat[] = "Суббота";
const char wd_sun[] = "Воскресенье";
static_assert(sizeof wd_mon == 12 && sizeof wd_sun == 12 && sizeof wd_wed == 6);

constexpr int kWeekdays = 7;

}  // namespace

extern "C" {

extern const char alarm_name[];
const char alarm_name[] = "Будильник";
static_assert(sizeof alarm_name == 10, "nine letters of one byte each, and the zero");

// Indexed by fw_day_of_week: 0 is Monday.
extern const char* const wd2[kWeekdays];
const char* const wd2[kWeekdays] = {wd_mon, wd_tue, wd_wed, wd_thu, wd_fri, wd_sat, wd_sun};

// The page's one text, made at creation and reused for every text of every redraw.
WideString* ws;
int32_t scr_w;
int32_t scr_h;

const ScreenRect Canvas = {0, 0, 129, 129};

static void DrwImg(const PictureHeader* picture, int x, int y, const void* color_a,
                   const void* color_b) {
  ScreenRect rect;
  DrawingObject object;
  fw_rect_from_xywh(&rect, x, y, picture->width, picture->height);
  fw_image_object(&object, &rect, 0, picture);
  fw_object_colors(&object, color_a, color_b);
  fw_draw_object(&object);
}

static void draw_pic() {
  const PictureHeader picture = {kPictureSide, kPictureSide, kPictureFormat, IMG};
  const void* color_b = fw_palette_color(kWhite);
  const void* color_a = fw_palette_color(kBlack);
  DrwImg(&picture, kPictureX, kPictureY, color_a, color_b);
}

// Draws what ws holds into the box, leaving the rest of the box as it was.
static void draw_text(int x1, int y1, int x2, int y2, int pen_index) {
  const void* pen = fw_palette_color(pen_index);
  const void* brush = fw_palette_color(kTransparent);
  fw_draw_string(ws, x1, y1, x2, y2, kFont, kCentred, pen, brush);
}

static void OnRedraw() {
  {
    const void* pen = fw_palette_color(kWhite);
    const void* brush = fw_palette_color(kBackground);
    fw_draw_rect(0, 0, scr_w, scr_h, 0, 0, 0, pen, brush);
  }
  draw_pic();
  // Without a wide string the page still shows its background and picture.
  if (!ws) return;

  FwDate date;
  FwTime time;
  fw_get_date_time(&date, &time);
  fw_wsprintf(ws, "%d:%02d", int(time.hour), int(time.minute));
  draw_text(0, 75, scr_w, 172, kWhite);
  fw_wsprintf(ws, "%02d-%02d-%04d", int(date.day), int(date.month), int(date.year));
  draw_text(0, 90, scr_w, scr_h, kWhite);
  fw_wsprintf(ws, "%t", alarm_name);
  draw_text(0, 60, scr_w, scr_h, kRed);

  FwDate today;
  fw_get_date_time(&today, nullptr);
  // A weekday index the table has no entry for shows no weekday rather than whatever lies
  // beyond the table.
  const uint32_t day = uint32_t(fw_day_of_week(&today));
  if (day < kWeekdays) {
    fw_wsprintf(ws, "%t", wd2[day]);
    draw_text(0, 105, scr_w, scr_h, kWhite);
  }
}

static void onCreate(GuiRecord* gui) {
  ws = fw_alloc_ws(kWideCapacity);
  fw_set_light(1, 1, 100, 0);
  fw_set_light(0, 1, 100, 0);
  gui->state = kGuiOpen;
}

static void onClose(GuiRecord* gui) {
  if (ws) fw_free_ws(ws);
  ws = nullptr;
  gui->state = kGuiClosed;
}

static void onFocus(GuiRecord* gui) {
  fw_focus_hook();
  gui->state = kGuiFocused;
}

static void onUnfocus(GuiRecord* gui) {
  if (gui->state == kGuiFocused) gui->state = kGuiOpen;
}

static int OnKey(GuiRecord*, const GuiKeyEvent* event) {
  const FwMessage* msg = event->message;
  return msg->code == kKeyCode && msg->param == kKeyDismiss ? 1 : 0;
}

static int method8() { return 0; }
static int method9() { return 0; }

constinit const GuiMethodTable gui_methods = {
    OnRedraw, onCreate, onClose, onFocus, onUnfocus, OnKey, nullptr,
    kill_data, method8, method9, nullptr,
};

}  // extern "C"
