// The firmware's GUI and drawing records: what a page applet hands the firmware and what the
// firmware hands back to the page's routines.
//
// A page is a full-screen firmware GUI. The applet gives fw_create_gui a GuiRecord naming a
// rectangle and a constant GuiMethodTable; the firmware then calls the table's routines to
// create the page, give it and take away the focus, redraw it, pass it key events and close
// it. page.h builds the record and most of the table for you.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "csm.h"

// A rectangle of four 16-bit coordinates, corners included.
struct ScreenRect {
  int16_t x1, y1, x2, y2;
};
static_assert(offsetof(ScreenRect, x1) == 0);
static_assert(offsetof(ScreenRect, y1) == 2);
static_assert(offsetof(ScreenRect, x2) == 4);
static_assert(offsetof(ScreenRect, y2) == 6);
static_assert(sizeof(ScreenRect) == 8);

// A picture for fw_image_object: kPictureFormat88 is 2 bits a pixel, each row starting on a
// byte boundary (add_applet's PICTURES converts PNG files into it).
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
constexpr uint16_t kPictureFormat88 = 0x88;
constexpr uint32_t picture88_bytes(uint32_t width, uint32_t height) {
  return height * ((width * 2 + 7) / 8);
}

// Storage that fw_image_object fills and fw_draw_object uses; its content is the firmware's.
struct DrawingObject {
  uint32_t firmware[9];
};
static_assert(sizeof(DrawingObject) == 36);

// What the page's key routine receives: the key's message (code kFwMsgKeyPress, the key code
// as its parameter, see FwKey) at offset 4.
struct GuiKeyEvent {
  uint32_t firmware0;
  const FwMessage* message;
};
static_assert(offsetof(GuiKeyEvent, message) == 4);

// The page's state byte, kept by the page's own routines.
enum GuiState : uint8_t { kGuiClosed = 0, kGuiOpen = 1, kGuiFocused = 2 };

struct GuiMethodTable;

// The record handed to fw_create_gui (all 60 bytes zeroed first). From then on it is the
// firmware's: the applet never frees it, and the firmware releases it through free_routine.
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
constexpr uint32_t kGuiFlags = 2;

// Eleven routine addresses, 0 for an empty slot; the firmware calls them with arguments of
// its own, of which each routine uses only the ones it names. `key` returns 1 to close the
// page, 0 to leave it open; the firmware then reports the closed page to the process that
// created it with message kFwMsgGuiClosed, the page's id as its data word.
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

// Drawing: palette indices for fw_palette_color, fonts and text attributes for
// fw_draw_string. The palette and the fonts are the firmware's; these are the ones the
// simulator shows as named (see docs/firmware.md).
enum FwPalette : int {
  kFwWhite = 0,
  kFwBlack = 1,
  kFwRed = 2,
  kFwGreen = 3,
  kFwBlue = 4,
  kFwYellow = 5,
  kFwGrey = 9,
  kFwNight = 20,        // a dark background
  kFwTransparent = 23,  // as a brush: the text leaves the rest of its box untouched
};
enum FwTextAttribute : int { kFwAlignLeft = 1, kFwAlignRight = 2, kFwAlignCentre = 3 };
// The firmware's fonts, by line height; the Bold ones are the same size in bold.
enum FwFont : int {
  kFwFontMedium = 0,      // 16 pixels
  kFwFontMediumBold = 1,  // 16 pixels, bold
  kFwFontLarge = 2,       // 24 pixels
  kFwFontLargeBold = 3,   // 24 pixels, bold
  kFwFontTiny = 4,        // 12 pixels
  kFwFontBig = 5,         // 20 pixels
  kFwFontBigBold = 6,     // 20 pixels, bold
  kFwFontSmall = 7,       // 14 pixels: one line fits a 15-pixel row
  kFwFontSmallBold = 8,   // 14 pixels, bold
  kFwFontHuge = 9,        // 32 pixels
};
