// The firmware's palette colours, rectangles, texts and pictures on the screen.
#include "drawing.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "guest_text.h"
#include "wide_text.h"

namespace phonesim {

namespace {

constexpr uint32_t kObjectBytes = 36;
constexpr uint32_t kObjectTag = 0x4F383850;  // "P88O"
constexpr uint32_t kWideHeaderBytes = 20;
constexpr Rgba kDefaultColourA{0, 0, 0, 255}, kDefaultColourB{255, 255, 255, 255};

int32_t as_signed(uint32_t v) { return int32_t(v); }

int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

std::optional<Rgba> read_colour(ServiceCall& c, uint32_t at, const char* what) {
  Rgba colour;
  if (!c.sim.read_guest(c, at, &colour, 4, what)) return std::nullopt;
  return colour;
}

std::optional<Box> read_screen_rect(ServiceCall& c, uint32_t at) {
  int16_t r[4];
  if (!c.sim.read_guest(c, at, r, sizeof r, "the ScreenRect")) return std::nullopt;
  return Box{r[0], r[1], r[2], r[3]};
}

std::string colour_text(Rgba c) {
  if (c.a == 0) return "transparent";
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

struct Object {
  uint32_t tag;
  int16_t x1, y1, x2, y2;
  uint8_t width, height;
  uint16_t format;
  uint32_t bitmap;
  Rgba a, b;
  uint8_t zero[8];
};
static_assert(sizeof(Object) == kObjectBytes);

std::optional<Object> read_object(ServiceCall& c, uint32_t at) {
  Object o;
  if (!c.sim.read_guest(c, at, &o, sizeof o, "the DrawingObject")) return std::nullopt;
  if (o.tag != kObjectTag) {
    c.fail(FaultKind::Service, "the DrawingObject was not set up by fw_image_object");
    return std::nullopt;
  }
  return o;
}

uint32_t palette_color(ServiceCall& c) {
  const uint32_t index = c.arg(0);
  if (index >= palette::kSize) {
    c.fail(FaultKind::Service, "palette index " + std::to_string(int32_t(index)) + " is outside the palette (0 to " +
                                  std::to_string(palette::kSize - 1) + ")");
    return 0;
  }
  // Written again at every call: an applet that scribbled over a record gets the palette back.
  const uint32_t record = layout::kScreenRecords + 4 * index;
  if (!c.sim.write_guest(c, record, &palette::kColours[index], 4, "the palette record")) return 0;
  c.note = colour_text(palette::kColours[index]);
  return record;
}

uint32_t draw_rect(ScreenArea& screen, ServiceCall& c) {
  const Box box{as_signed(c.arg(0)), as_signed(c.arg(1)), as_signed(c.arg(2)), as_signed(c.arg(3))};
  const uint32_t pen_at = c.arg(7), brush_at = c.arg(8);
  if (c.failed()) return 0;
  std::optional<Rgba> pen = read_colour(c, pen_at, "the pen colour");
  if (!pen) return 0;
  std::optional<Rgba> brush = read_colour(c, brush_at, "the brush colour");
  if (!brush) return 0;
  screen.count_drawing();
  if (box.empty()) {
    c.note = "empty rectangle, nothing drawn";
    return 0;
  }
  if (pen->a && brush->a) screen.cover(box.x1, box.y1, box.x2, box.y2);
  Framebuffer& fb = screen.framebuffer();
  fb.fill({box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1}, *brush);
  fb.fill({box.x1, box.y1, box.x2, box.y1}, *pen);
  fb.fill({box.x1, box.y2, box.x2, box.y2}, *pen);
  fb.fill({box.x1, box.y1, box.x1, box.y2}, *pen);
  fb.fill({box.x2, box.y1, box.x2, box.y2}, *pen);
  return 0;
}

uint32_t draw_string(ScreenArea& screen, ServiceCall& c) {
  const uint32_t ws = c.arg(0);
  const Box box{as_signed(c.arg(1)), as_signed(c.arg(2)), as_signed(c.arg(3)), as_signed(c.arg(4))};
  const int32_t font = as_signed(c.arg(5)), attribute = as_signed(c.arg(6));
  const uint32_t pen_at = c.arg(7), brush_at = c.arg(8);
  if (c.failed()) return 0;

  uint8_t header[kWideHeaderBytes];
  if (!c.sim.read_guest(c, ws, header, sizeof header, "the wide string header")) return 0;
  uint32_t body;
  std::memcpy(&body, header, 4);
  uint16_t length;
  if (!c.sim.read_guest(c, body, &length, 2, "the wide string's length")) return 0;
  std::u16string units(length, u'\0');
  if (length && !c.sim.read_guest(c, body + 2, units.data(), 2u * length, "the wide string's text")) return 0;
  if (!Fonts::find(font)) {
    c.fail(FaultKind::Service, "font " + std::to_string(font) + " is not in the font table (0 to 9)");
    return 0;
  }
  std::optional<Rgba> pen = read_colour(c, pen_at, "the pen colour");
  if (!pen) return 0;
  std::optional<Rgba> brush = read_colour(c, brush_at, "the brush colour");
  if (!brush) return 0;

  if (Status loaded = screen.fonts().load(); !loaded) {
    c.fail(FaultKind::Service, loaded.error());
    return 0;
  }
  const Align align = attribute == 2 ? Align::Right : attribute == 3 ? Align::Centre : Align::Left;
  if (!box.empty())  // an empty box draws nothing, however long the text
    draw_text(screen.framebuffer(), screen.fonts(), utf16_to_utf32(units), box, font, align, *pen, *brush);
  DrawnText t{utf16_to_utf8(units), int32_t(box.x1), int32_t(box.y1), int32_t(box.x2), int32_t(box.y2),
              font, attribute, *pen, *brush};
  c.note = "\"" + cut_text(t.text) + "\"";
  screen.log_text(std::move(t), brush->a != 0);
  screen.count_drawing();
  return 0;
}

uint32_t rect_from_xywh(ServiceCall& c) {
  const uint32_t rect = c.arg(0);
  const int64_t x = as_signed(c.arg(1)), y = as_signed(c.arg(2)), w = as_signed(c.arg(3)), h = as_signed(c.arg(4));
  if (c.failed()) return 0;
  const int16_t r[4] = {clamp16(x), clamp16(y), clamp16(x + w - 1), clamp16(y + h - 1)};
  if (!c.sim.write_guest(c, rect, r, sizeof r, "the ScreenRect")) return 0;
  return 0;
}

uint32_t image_object(ServiceCall& c) {
  const uint32_t object_at = c.arg(0), rect_at = c.arg(1), header_at = c.arg(3);
  if (c.failed()) return 0;
  std::optional<Box> rect = read_screen_rect(c, rect_at);
  if (!rect) return 0;
  uint8_t header[8];
  if (!c.sim.read_guest(c, header_at, header, sizeof header, "the PictureHeader")) return 0;
  Object o{};
  o.tag = kObjectTag;
  o.x1 = int16_t(rect->x1), o.y1 = int16_t(rect->y1), o.x2 = int16_t(rect->x2), o.y2 = int16_t(rect->y2);
  o.width = header[0];
  o.height = header[1];
  std::memcpy(&o.format, header + 2, 2);
  std::memcpy(&o.bitmap, header + 4, 4);
  if (o.format != pic88::kFormat) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "picture format 0x%X is not one the firmware draws (0x88)", o.format);
    c.fail(FaultKind::Service, buf);
    return 0;
  }
  o.a = kDefaultColourA;
  o.b = kDefaultColourB;
  if (!c.sim.write_guest(c, object_at, &o, sizeof o, "the DrawingObject")) return 0;
  c.note = std::to_string(o.width) + "x" + std::to_string(o.height) + " picture";
  return 0;
}

uint32_t object_colors(ServiceCall& c) {
  const uint32_t object_at = c.arg(0), a_at = c.arg(1), b_at = c.arg(2);
  if (c.failed()) return 0;
  std::optional<Object> o = read_object(c, object_at);
  if (!o) return 0;
  std::optional<Rgba> a = read_colour(c, a_at, "colour a");
  if (!a) return 0;
  std::optional<Rgba> b = read_colour(c, b_at, "colour b");
  if (!b) return 0;
  o->a = *a;
  o->b = *b;
  if (!c.sim.write_guest(c, object_at, &*o, sizeof *o, "the DrawingObject")) return 0;
  return 0;
}

uint32_t draw_object(ScreenArea& screen, ServiceCall& c) {
  const uint32_t object_at = c.arg(0);
  if (c.failed()) return 0;
  std::optional<Object> o = read_object(c, object_at);
  if (!o) return 0;
  screen.count_drawing();
  const Box rect{o->x1, o->y1, o->x2, o->y2};
  if (o->width == 0 || o->height == 0 || rect.empty()) {
    c.note = "nothing to draw";
    return 0;
  }
  std::vector<uint8_t> bits(pic88::byte_size(o->width, o->height));
  if (!c.sim.read_guest(c, o->bitmap, bits.data(), bits.size(), "the picture's bitmap")) return 0;
  Framebuffer& fb = screen.framebuffer();
  const Box clip = rect.intersect({rect.x1, rect.y1, rect.x1 + o->width - 1, rect.y1 + o->height - 1}).intersect(fb.bounds());
  const Rgba colours[4] = {{0, 0, 0, 0}, o->a, o->b, palette::mix(o->a, o->b)};
  for (int64_t y = clip.y1; y <= clip.y2; ++y)
    for (int64_t x = clip.x1; x <= clip.x2; ++x)
      fb.paint(x, y, colours[pic88::value_at(bits, o->width, uint32_t(x - rect.x1), uint32_t(y - rect.y1))]);
  return 0;
}

}  // namespace

void ScreenArea::cover(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::erase_if(texts_, [&](const DrawnText& t) {
    return t.x1 >= x1 && t.x2 <= x2 && t.y1 >= y1 && t.y2 <= y2;
  });
}

void ScreenArea::log_text(DrawnText t, bool opaque) {
  if (t.x1 > t.x2 || t.y1 > t.y2) return;  // an empty box shows nothing
  if (opaque) cover(t.x1, t.y1, t.x2, t.y2);
  std::erase_if(texts_, [&](const DrawnText& e) { return e.x1 == t.x1 && e.y1 == t.y1 && e.x2 == t.x2 && e.y2 == t.y2; });
  if (texts_.size() >= kMaxLoggedTexts) texts_.erase(texts_.begin());
  t.text = cut_text(t.text);
  texts_.push_back(std::move(t));
}

void ScreenArea::status(std::string& out) const {
  out += "screen: " + std::to_string(framebuffer_.width()) + "x" + std::to_string(framebuffer_.height()) + ", " +
         std::to_string(drawings_) + " drawings, " + std::to_string(texts_.size()) + " texts logged\n";
}

Status register_drawing_services(Simulator& sim) {
  const SimulatorOptions& o = sim.options();
  if (o.screen_width == 0 || o.screen_height == 0 || o.screen_width > 4096 || o.screen_height > 4096)
    return Error{"the screen is 1 to 4096 pixels each way, not " + std::to_string(o.screen_width) + "x" +
                 std::to_string(o.screen_height)};
  Result<std::unique_ptr<Fonts>> fonts = std::unique_ptr<Fonts>(sim.take_kept_fonts());
  if (!*fonts) fonts = Fonts::open(Fonts::default_dir());
  if (!fonts) return Error{fonts.error()};
  ScreenArea& screen = sim.add_area(std::make_unique<ScreenArea>(o.screen_width, o.screen_height, std::move(*fonts)));
  for (uint32_t i = 0; i < palette::kSize; ++i)
    if (!sim.cpu().write(layout::kScreenRecords + 4 * i, &palette::kColours[i], 4))
      return Error{"cannot write the palette records"};

  Status s;
  if (s) s = sim.add_service(routine_entry(0x12E, "fw_palette_color", 1, Returns::Value, palette_color));
  if (s) s = sim.add_service(routine_entry(0x150, "fw_draw_rect", 9, Returns::Value,
                                           [&screen](ServiceCall& c) { return draw_rect(screen, c); }));
  if (s) s = sim.add_service(routine_entry(0x14C, "fw_draw_string", 9, Returns::Value,
                                           [&screen](ServiceCall& c) { return draw_string(screen, c); }));
  if (s) s = sim.add_service(routine_entry(0x133, "fw_rect_from_xywh", 5, Returns::Value, rect_from_xywh));
  if (s) s = sim.add_service(routine_entry(0x151, "fw_image_object", 4, Returns::Value, image_object));
  if (s) s = sim.add_service(routine_entry(0x14B, "fw_object_colors", 3, Returns::Value, object_colors));
  if (s) s = sim.add_service(routine_entry(0x12A, "fw_draw_object", 1, Returns::Value,
                                           [&screen](ServiceCall& c) { return draw_object(screen, c); }));
  return s;
}

}  // namespace phonesim
