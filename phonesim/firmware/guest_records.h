// The records the applets and the firmware exchange, as the host sees them: fixed little-endian
// layouts, copied byte for byte from and to guest memory (the host is little-endian, checked in
// simulator.cpp). Where a record mirrors one of the runtime's (csm.h, gui.h, firmware.h), its
// size and offsets are checked here against the same numbers.
//
// Each record names itself (kName), says how many bytes the firmware reads of it (kReadBytes,
// its size unless less) and describes its fields for the trace.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace phonesim {

// A wide string's header; the body is 16-bit units: unit 0 the length n, units 1..n the text.
struct WideHeader {
  static constexpr std::string_view kName = "WideString";
  static constexpr uint32_t kReadBytes = 20;
  uint32_t body;
  uint32_t marker1;
  uint32_t marker2;
  uint32_t flags;
  uint16_t max_length;  // the most units the body holds after the length
  uint16_t reserved;
  int describe(char* buf, size_t n) const {
    return std::snprintf(buf, n, "WideString{body 0x%08X, max %u}", body, unsigned(max_length));
  }
};
static_assert(offsetof(WideHeader, body) == 0 && offsetof(WideHeader, marker1) == 4 &&
              offsetof(WideHeader, marker2) == 8 && offsetof(WideHeader, flags) == 12 &&
              offsetof(WideHeader, max_length) == 16 && offsetof(WideHeader, reserved) == 18 &&
              sizeof(WideHeader) == 20);

// The parts of a wide string a reader reads, in order, for its fault texts.
enum class WidePart { Header, Length, Text };

// A wide string's text, read the way the firmware reads it: the length from unit 0 of the body,
// bounded by the header's maximum, since the body was made for no more. `read(address, out,
// bytes, part)` reads guest memory and reports its own failure. The one decoding of a wide
// string: services, the task list and tests all come here.
template <class Read>
std::optional<std::u16string> read_wide_string(uint32_t header, Read&& read) {
  WideHeader h;
  if (!read(header, &h, sizeof h, WidePart::Header)) return std::nullopt;
  uint16_t length = 0;
  if (!read(h.body, &length, 2, WidePart::Length)) return std::nullopt;
  length = std::min(length, h.max_length);
  std::u16string text(length, u'\0');
  if (length && !read(h.body + 2, text.data(), 2 * size_t(length), WidePart::Text)) return std::nullopt;
  return text;
}

// FwDate: 32-bit year at 0, month at 4, day at 5; callers reserve 8 bytes, the firmware reads 6.
struct FwDate {
  static constexpr std::string_view kName = "FwDate";
  static constexpr uint32_t kReadBytes = 6;
  int32_t year;
  uint8_t month;
  uint8_t day;
  uint8_t unused[2];
  int describe(char* buf, size_t n) const {
    return std::snprintf(buf, n, "FwDate{%d-%02u-%02u}", year, unsigned(month), unsigned(day));
  }
};
static_assert(offsetof(FwDate, year) == 0 && offsetof(FwDate, month) == 4 && offsetof(FwDate, day) == 5 &&
              sizeof(FwDate) == 8);

// FwTime: hour at 0, minute at 1 (and the second at 2, which the applets do not read).
struct FwTime {
  static constexpr std::string_view kName = "FwTime";
  static constexpr uint32_t kReadBytes = 8;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t unused[5];
  int describe(char* buf, size_t n) const {
    return std::snprintf(buf, n, "FwTime{%02u:%02u:%02u}", unsigned(hour), unsigned(minute), unsigned(second));
  }
};
static_assert(offsetof(FwTime, minute) == 1 && offsetof(FwTime, second) == 2 && sizeof(FwTime) == 8);

// FwTimer: the applet's 16-byte timer record; its content belongs to the firmware.
struct FwTimer {
  static constexpr std::string_view kName = "FwTimer";
  static constexpr uint32_t kReadBytes = 16;
  uint32_t words[4];
  // Its words are the firmware's: the trace shows where it lies instead.
  int describe(char* buf, size_t n) const {
    if (n) buf[0] = 0;
    return 0;
  }
};
static_assert(sizeof(FwTimer) == 16);

// CsmDescriptor: the three handlers, the record size, the state count and table.
struct CsmDescriptor {
  static constexpr std::string_view kName = "CsmDescriptor";
  static constexpr uint32_t kReadBytes = 24;
  uint32_t onmessage;
  uint32_t oncreate;
  uint32_t onclose;
  uint32_t record_size;
  uint32_t state_count;
  uint32_t state_table;
  int describe(char* buf, size_t n) const {
    return std::snprintf(buf, n, "CsmDescriptor{record %u bytes}", record_size);
  }
};
static_assert(offsetof(CsmDescriptor, oncreate) == 4 && offsetof(CsmDescriptor, onclose) == 8 &&
              offsetof(CsmDescriptor, record_size) == 12 && offsetof(CsmDescriptor, state_table) == 20 &&
              sizeof(CsmDescriptor) == 24);
// The process display name's WideString header follows the descriptor in MAINCSM.
inline constexpr uint32_t kMainCsmNameOffset = sizeof(CsmDescriptor);

// PlayOptions: eight words; the volume is word 3.
struct PlayOptions {
  static constexpr std::string_view kName = "PlayOptions";
  static constexpr uint32_t kReadBytes = 32;
  uint32_t words[8];
  uint32_t volume() const { return words[3]; }  // as Playback::volume() reads it
  int describe(char* buf, size_t n) const { return std::snprintf(buf, n, "PlayOptions{volume %u}", volume()); }
};
static_assert(sizeof(PlayOptions) == 32);

// ScreenRect: four 16-bit coordinates, corners inclusive.
struct ScreenRect {
  static constexpr std::string_view kName = "ScreenRect";
  static constexpr uint32_t kReadBytes = 8;
  int16_t x1, y1, x2, y2;
  int describe(char* buf, size_t n) const { return std::snprintf(buf, n, "ScreenRect{%d,%d-%d,%d}", x1, y1, x2, y2); }
};
static_assert(offsetof(ScreenRect, y1) == 2 && offsetof(ScreenRect, x2) == 4 && offsetof(ScreenRect, y2) == 6 &&
              sizeof(ScreenRect) == 8);

// A colour record: red, green, blue, alpha bytes (alpha 0: transparent).
struct FwColour {
  static constexpr std::string_view kName = "Colour";
  static constexpr uint32_t kReadBytes = 4;
  uint8_t r, g, b, a;
  int describe(char* buf, size_t n) const {
    return a ? std::snprintf(buf, n, "Colour{%u,%u,%u}", unsigned(r), unsigned(g), unsigned(b))
             : std::snprintf(buf, n, "Colour{transparent}");
  }
};
static_assert(sizeof(FwColour) == 4);

// PictureHeader: width, height, format (0x88) and the bitmap's address.
struct PictureHeader {
  static constexpr std::string_view kName = "PictureHeader";
  static constexpr uint32_t kReadBytes = 8;
  uint8_t width;
  uint8_t height;
  uint16_t format;
  uint32_t bitmap;
  int describe(char* buf, size_t n) const {
    return std::snprintf(buf, n, "PictureHeader{%ux%u, format 0x%X}", unsigned(width), unsigned(height),
                         unsigned(format));
  }
};
static_assert(offsetof(PictureHeader, format) == 2 && offsetof(PictureHeader, bitmap) == 4 && sizeof(PictureHeader) == 8);

// DrawingObject: what fw_image_object sets up and fw_draw_object draws; a tag tells one the
// firmware set up from anything else.
struct DrawingObject {
  static constexpr std::string_view kName = "DrawingObject";
  static constexpr uint32_t kReadBytes = 36;
  static constexpr uint32_t kTag = 0x4F383850;  // "P88O"
  uint32_t tag;
  ScreenRect rect;
  uint8_t width, height;
  uint16_t format;
  uint32_t bitmap;
  FwColour a, b;
  uint8_t zero[8];
  int describe(char* buf, size_t n) const {
    return std::snprintf(buf, n, "DrawingObject{%ux%u at %d,%d}", unsigned(width), unsigned(height), rect.x1, rect.y1);
  }
};
static_assert(offsetof(DrawingObject, rect) == 4 && offsetof(DrawingObject, width) == 12 &&
              offsetof(DrawingObject, format) == 14 && offsetof(DrawingObject, bitmap) == 16 &&
              offsetof(DrawingObject, a) == 20 && offsetof(DrawingObject, b) == 24 && sizeof(DrawingObject) == 36);

// FileStat: attributes at 0, size at 4, modification time (seconds since 1970) at 8; 40 bytes.
struct FileStat {
  static constexpr std::string_view kName = "FileStat";
  static constexpr uint32_t kReadBytes = 40;
  uint32_t attributes;
  uint32_t size;
  uint32_t modified;
  uint32_t unused[7];
  int describe(char* buf, size_t n) const { return std::snprintf(buf, n, "FileStat{%u bytes}", size); }
};
static_assert(offsetof(FileStat, size) == 4 && offsetof(FileStat, modified) == 8 && sizeof(FileStat) == 40);

// GuiRecord: the applet's GUI record; the GUI area reads and keeps it (gui_pages.h).
struct GuiRecordRef {
  static constexpr std::string_view kName = "GuiRecord";
};

// The 32-bit error word that the file services fill.
struct ErrorWord {
  static constexpr std::string_view kName = "error word";
  static constexpr uint32_t kReadBytes = 4;
  uint32_t code;
  int describe(char* buf, size_t n) const { return std::snprintf(buf, n, "%u", code); }
};
static_assert(sizeof(ErrorWord) == 4);

// The fields of a record as the trace shows them, in at most n - 1 characters; the count written.
template <class R>
int describe_record(const R& r, char* buf, size_t n) {
  static_assert(R::kReadBytes <= sizeof(R));
  const int k = r.describe(buf, n);
  return k < 0 ? 0 : std::min(k, int(n) - 1);
}

}  // namespace phonesim
