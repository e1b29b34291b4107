// What the parts of the alarm applet share: the firmware records they exchange, the applet's
// static state, and the routines one part calls in another.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "csm.h"
#include "gui.h"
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

constexpr uint8_t kPictureSide = 52;
constexpr uint16_t kPictureFormat = kPictureFormat88;
constexpr uint32_t kPictureBytes = picture88_bytes(kPictureSide, kPictureSide);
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
