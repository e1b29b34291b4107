// What the parts of the alarm applet share: the firmware records they exchange, the applet's
// static state, and the routines one part calls in another.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "csm.h"
#include "settings.h"

// The alarm process's record: the firmware's 40 bytes, then the id of the alarm page's GUI.
struct AlarmCsmRecord {
  CsmRecord csm;
  int32_t gui_id;
};
static_assert(offsetof(AlarmCsmRecord, csm) == 0);
static_assert(offsetof(AlarmCsmRecord, gui_id) == 40);
static_assert(sizeof(AlarmCsmRecord) == 44);

struct LightSettings {
  uint8_t firmware0[3];
  uint8_t display_level;
  uint8_t firmware1[151];
  uint8_t keyboard_level;
};
static_assert(offsetof(LightSettings, display_level) == 3);
static_assert(offsetof(LightSettings, keyboard_level) == 155);

struct FileStat {
  uint32_t firmware0;
  uint32_t size;
  uint32_t firmware1[8];
};
static_assert(offsetof(FileStat, size) == 4);
static_assert(sizeof(FileStat) == 40);

struct PlayOptions {
  uint16_t one;
  uint16_t zero0;
  uint32_t zero1;
  uint32_t zero2;
  uint32_t volume;
  uint32_t high_bit;
  uint32_t one2;
  uint32_t zero3;
  uint32_t zero4;
};
static_assert(offsetof(PlayOptions, one) == 0);
static_assert(offsetof(PlayOptions, zero0) == 2);
static_assert(offsetof(PlayOptions, volume) == 12);
static_assert(offsetof(PlayOptions, high_bit) == 16);
static_assert(offsetof(PlayOptions, one2) == 20);
static_assert(sizeof(PlayOptions) == 32);

struct ScreenRect {
  int16_t x1, y1, x2, y2;
};
static_assert(offsetof(ScreenRect, x1) == 0);
static_assert(offsetof(ScreenRect, y1) == 2);
static_assert(offsetof(ScreenRect, x2) == 4);
static_assert(offsetof(ScreenRect, y2) == 6);
static_assert(sizeof(ScreenRect) == 8);

struct PictureHeader {
  uint8_t width;
  uint8_t height;
  uint16_t format;
  const uint8_t* bitmap;
};
static_assert(offsetof(PictureHeader, width) == 0);
static_assert(offsetof(PictureHeader, height) == 1);
static_assert(offsetof(PictureHeader, format) == 2);
static_assert(offsetof(PictureHeader, bitmap) == 4);
static_assert(sizeof(PictureHeader) == 8);

// Storage that fw_image_object fills and fw_draw_object uses; its content is the firmware's.
struct DrawingObject {
  uint32_t firmware[9];
};
static_assert(sizeof(DrawingObject) == 36);

struct GuiKeyEvent {
  uint32_t firmware0;
  const FwMessage* message;
};
static_assert(offsetof(GuiKeyEvent, message) == 4);

// The page's state byte.
enum GuiState : uint8_t { kGuiClosed = 0, kGuiOpen = 1, kGuiFocused = 2 };

struct GuiMethodTable;

struct GuiRecord {
  const ScreenRect* canvas;
  const GuiMethodTable* methods;
  uint32_t reserved0;
  uint8_t state;
  uint8_t reserved1[15];
  FwFreeRoutine free_routine;
  uint32_t reserved2[3];
  uint32_t flags;
  uint32_t reserved3[3];
};
static_assert(offsetof(GuiRecord, canvas) == 0);
static_assert(offsetof(GuiRecord, methods) == 4);
static_assert(offsetof(GuiRecord, state) == 12);
static_assert(offsetof(GuiRecord, free_routine) == 28);
static_assert(offsetof(GuiRecord, flags) == 44);
static_assert(sizeof(GuiRecord) == 60);

// Eleven routine addresses, 0 for an empty slot; the firmware calls them with arguments of
// its own, of which each routine uses only the ones it names.
struct GuiMethodTable {
  void (*redraw)();
  void (*create)(GuiRecord*);
  void (*close)(GuiRecord*);
  void (*focus)(GuiRecord*);
  void (*unfocus)(GuiRecord*);
  int (*key)(GuiRecord*, const GuiKeyEvent*);
  void (*slot6)();
  void (*kill)(void*, FwFreeRoutine);
  int (*method8)();
  int (*method9)();
  void (*slot10)();
};
static_assert(offsetof(GuiMethodTable, redraw) == 0);
static_assert(offsetof(GuiMethodTable, key) == 20);
static_assert(offsetof(GuiMethodTable, kill) == 28);
static_assert(offsetof(GuiMethodTable, slot10) == 40);
static_assert(sizeof(GuiMethodTable) == 44);

constexpr uint32_t kGuiFlags = 2;
constexpr uint8_t kPictureSide = 52;
constexpr uint16_t kPictureFormat = 0x88;
// 2 bits a pixel, each row starting on a byte boundary.
constexpr uint32_t kPictureBytes = kPictureSide * ((kPictureSide * 2 + 7) / 8);
constexpr int kWideCapacity = 128;

extern "C" {

// Screen size less one: the right-most column and the bottom row.
extern int32_t scr_w;
extern int32_t scr_h;
// Handle of the melody's playback; 0 until one was started.
extern int32_t tmp;

extern const ScreenRect Canvas;
extern const GuiMethodTable gui_methods;
extern const uint8_t IMG[kPictureBytes];

void Play(const char* path);
void play_standart_melody();
int32_t get_file_size(const char* path);

}  // extern "C"
