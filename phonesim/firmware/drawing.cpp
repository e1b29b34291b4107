// The firmware's palette colours, rectangles, texts and pictures on the screen.
#include "drawing.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "guest_text.h"
#include "service_decl.h"
#include "wide_text.h"

namespace phonesim {

namespace {

// Opaque black and opaque white, with alpha 255. Every object built by image_object starts with
// these as colour a and colour b until object_colors replaces them.
constexpr Rgba kDefaultColourA{0, 0, 0, 255}, kDefaultColourB{255, 255, 255, 255};

// Saturates instead of wrapping. For example, 40000 becomes 32767 and -40000 becomes -32768, so a
// far-off coordinate stays on its own side of the screen.
int16_t clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

Rgba rgba(FwColour c) { return {c.r, c.g, c.b, c.a}; }
FwColour fw_colour(Rgba c) { return {c.r, c.g, c.b, c.a}; }
Box box_of(const ScreenRect& r) { return Box{r.x1, r.y1, r.x2, r.y2}; }

// Builds the call's trace note. Any colour with alpha 0 prints as "transparent", whatever its R, G
// and B. Otherwise only R, G and B are shown: 255, 0, 0 at alpha 128 prints as "255,0,0".
std::string colour_text(Rgba c) {
  if (c.a == 0) return "transparent";
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// Guards every service that takes an existing object. An object written by the applet itself lacks
// the tag, so the call fails with a Service fault and the caller returns at once.
bool set_up_by_firmware(ServiceCall& c, const DrawingObject& o) {
  if (o.tag == DrawingObject::kTag) return true;
  c.fail(FaultKind::Service, "the DrawingObject was not set up by fw_image_object");
  return false;
}

// Returns the guest address of the index's record, or 0 after a failure. The cast to unsigned
// folds both ends into one test: index -1 becomes 0xFFFFFFFF and is refused like kSize itself.
uint32_t palette_color(ServiceCall& c, I32 index) {
  if (uint32_t(index) >= palette::kSize) {
    c.fail(FaultKind::Service, "palette index " + std::to_string(index) + " is outside the palette (0 to " +
                                  std::to_string(palette::kSize - 1) + ")");
    return 0;
  }
  // Written again at every call: an applet that scribbled over a record gets the palette back.
  const uint32_t record = layout::kScreenRecords + 4 * uint32_t(index);
  // A failed write has already failed the call, so 0 goes back and no note is set.
  if (!c.write(record, &palette::kColours[size_t(index)], 4, "the palette record")) return 0;
  c.note = colour_text(palette::kColours[size_t(index)]);
  return record;
}

// Paints the brush inside first, then the pen outline on top of it. For a box 10,10 to 20,20, the
// brush fills 11..19 both ways, the pen draws rows 10 and 20 and columns 10 and 20, and corner
// pixels are painted twice in the pen.
uint32_t draw_rect(ScreenArea& screen, ServiceCall& c, I32 x1, I32 y1, I32 x2, I32 y2, Ptr<FwColour> pen_at,
                   Ptr<FwColour> brush_at) {
  const Box box{x1, y1, x2, y2};
  const Rgba pen = rgba(pen_at.value), brush = rgba(brush_at.value);
  // Counted before the empty test, so an empty rectangle still shows in the status line's drawing
  // count.
  screen.count_drawing();
  if (box.empty()) {
    c.note = "empty rectangle, nothing drawn";
    return 0;
  }
  // Only when both colours have non-zero alpha does the call touch every pixel of the box. Only
  // then are logged texts lying wholly inside it dropped as hidden.
  if (pen.a && brush.a) screen.cover(box.x1, box.y1, box.x2, box.y2);
  Framebuffer& fb = screen.framebuffer();
  fb.fill({box.x1 + 1, box.y1 + 1, box.x2 - 1, box.y2 - 1}, brush);
  fb.fill({box.x1, box.y1, box.x2, box.y1}, pen);
  fb.fill({box.x1, box.y2, box.x2, box.y2}, pen);
  fb.fill({box.x1, box.y1, box.x1, box.y2}, pen);
  fb.fill({box.x2, box.y1, box.x2, box.y2}, pen);
  return 0;
}

// Checks the font id against the table before the fonts are loaded. Either failure stops the run
// with a Service fault. Nothing is drawn or logged in that case.
uint32_t draw_string(ScreenArea& screen, ServiceCall& c, const WideStr& ws, const Box& box, I32 font, I32 attribute,
                     Rgba pen, Rgba brush) {
  if (!Fonts::find(font)) {
    c.fail(FaultKind::Service, "font " + std::to_string(font) + " is not in the font table (0 to 9)");
    return 0;
  }
  if (Status loaded = screen.fonts().load(); !loaded) {
    c.fail(FaultKind::Service, loaded.error());
    return 0;
  }
  // Only 2 and 3 pick another alignment; 0, 1, 7 or a negative attribute all give Left.
  const Align align = attribute == 2 ? Align::Right : attribute == 3 ? Align::Centre : Align::Left;
  if (!box.empty())  // an empty box draws nothing, however long the text
    draw_text(screen.framebuffer(), screen.fonts(), utf16_to_utf32(ws.text), box, font, align, pen, brush);
  // Logged even for an empty box. log_text then drops it, but the note and the drawing count still
  // record the call.
  DrawnText t{utf16_to_utf8(ws.text), int32_t(box.x1), int32_t(box.y1), int32_t(box.x2), int32_t(box.y2),
              font, attribute, pen, brush};
  c.note = "\"" + cut_text(t.text) + "\"";
  // An opaque brush passes true, so earlier texts wholly inside this box leave the log before this
  // one joins it.
  screen.log_text(std::move(t), brush.a != 0);
  screen.count_drawing();
  return 0;
}

// The far corner is computed in 64 bits, so x near INT32_MAX plus a large w cannot overflow before
// clamping. For x 10 and w 5, the corners are 10 and 14. A width of 0 gives x2 = 9, less than x1,
// which is the empty rectangle.
uint32_t rect_from_xywh(ServiceCall& c, Out<ScreenRect> rect, I32 x, I32 y, I32 w, I32 h) {
  const ScreenRect r{clamp16(x), clamp16(y), clamp16(int64_t(x) + w - 1), clamp16(int64_t(y) + h - 1)};
  c.write_record(rect.at, r, "the ScreenRect");
  return 0;
}

// Only the 0x88 format is accepted. The picture's size and bitmap address are copied out of its
// header into a fresh object, so later changes to the header do not reach an object already built.
uint32_t image_object(ServiceCall& c, Out<DrawingObject> object, Ptr<ScreenRect> rect, const Ptr<PictureHeader>& picture) {
  const PictureHeader& h = picture.value;
  if (h.format != pic88::kFormat) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "picture format 0x%X is not one the firmware draws (0x88)", h.format);
    c.fail(FaultKind::Service, buf);
    return 0;
  }
  // Zero-initialised, so the trailing eight bytes of the record are zero, as the layout requires.
  DrawingObject o{};
  o.tag = DrawingObject::kTag;
  o.rect = rect.value;
  o.width = h.width;
  o.height = h.height;
  o.format = h.format;
  o.bitmap = h.bitmap;
  o.a = fw_colour(kDefaultColourA);
  o.b = fw_colour(kDefaultColourB);
  if (!c.write_record(object.at, o, "the DrawingObject")) return 0;
  c.note = std::to_string(o.width) + "x" + std::to_string(o.height) + " picture";
  return 0;
}

// Copies the whole record, replaces both colours and writes all of it back. The tag, rectangle and
// bitmap address stay as the applet's memory held them.
uint32_t object_colors(ServiceCall& c, Ptr<DrawingObject> object, Ptr<FwColour> a, Ptr<FwColour> b) {
  if (!set_up_by_firmware(c, object.value)) return 0;
  DrawingObject o = object.value;
  o.a = a.value;
  o.b = b.value;
  c.write_record(object.at, o, "the DrawingObject");
  return 0;
}

// Reads the bitmap from guest memory only when something would be drawn. A bitmap that does not
// lie wholly in guest memory fails the call before any pixel changes.
uint32_t draw_object(ScreenArea& screen, ServiceCall& c, const Ptr<DrawingObject>& object) {
  const DrawingObject& o = object.value;
  if (!set_up_by_firmware(c, o)) return 0;
  screen.count_drawing();
  const Box rect = box_of(o.rect);
  // In these cases the bitmap address is never read, so an object with a bad address but nothing
  // to draw passes.
  if (o.width == 0 || o.height == 0 || rect.empty()) {
    c.note = "nothing to draw";
    return 0;
  }
  std::vector<uint8_t> bits(pic88::byte_size(o.width, o.height));
  if (!c.read(o.bitmap, bits.data(), bits.size(), "the picture's bitmap")) return 0;
  Framebuffer& fb = screen.framebuffer();
  // Clips to the picture placed at the rectangle's top-left, then to the rectangle and the screen.
  // For a rectangle 0,0 to 9,9 and a 16x4 picture, the clip is 0,0 to 9,3.
  const Box clip = rect.intersect({rect.x1, rect.y1, rect.x1 + o.width - 1, rect.y1 + o.height - 1}).intersect(fb.bounds());
  // The bitmap value picks the colour: 0 has alpha 0, 1 is colour a, 2 is colour b, and 3 is the
  // mix of the two.
  const Rgba colours[4] = {{0, 0, 0, 0}, rgba(o.a), rgba(o.b), palette::mix(rgba(o.a), rgba(o.b))};
  for (int64_t y = clip.y1; y <= clip.y2; ++y)
    for (int64_t x = clip.x1; x <= clip.x2; ++x)
      fb.paint(x, y, colours[pic88::value_at(bits, o.width, uint32_t(x - rect.x1), uint32_t(y - rect.y1))]);
  return 0;
}

}  // namespace

// Removes only texts whose whole box lies within the given one. A text that merely overlaps the
// box stays logged.
void ScreenArea::cover(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  std::erase_if(texts_, [&](const DrawnText& t) {
    return t.x1 >= x1 && t.x2 <= x2 && t.y1 >= y1 && t.y2 <= y2;
  });
}

// The order matters. Covering comes first, then a text with exactly the same box is replaced by
// the new one. Then, with the log full at 1024 entries, the oldest is dropped before the push, so
// the size never passes kMaxLoggedTexts.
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

// Refuses a screen of 0 pixels or over 4096 each way. It reuses fonts the simulator kept, when it
// holds any, and otherwise opens the default font folder.
Status register_drawing_services(Simulator& sim) {
  const SimulatorOptions& o = sim.options();
  if (o.screen_width == 0 || o.screen_height == 0 || o.screen_width > 4096 || o.screen_height > 4096)
    return Error{"the screen is 1 to 4096 pixels each way, not " + std::to_string(o.screen_width) + "x" +
                 std::to_string(o.screen_height)};
  Result<std::unique_ptr<Fonts>> fonts = std::unique_ptr<Fonts>(sim.take_kept_fonts());
  if (!*fonts) fonts = Fonts::open(Fonts::default_dir());
  if (!fonts) return Error{fonts.error()};
  ScreenArea& screen = sim.add_area(std::make_unique<ScreenArea>(o.screen_width, o.screen_height, std::move(*fonts)));
  // All palette records are written at registration, so an applet may read a record before it ever
  // calls fw_palette_color.
  for (uint32_t i = 0; i < palette::kSize; ++i)
    if (!sim.cpu().write(layout::kScreenRecords + 4 * i, &palette::kColours[i], 4))
      return Error{"cannot write the palette records"};

  // Each service is added only while every earlier one succeeded, so the first error is the one
  // returned.
  Status s;
  if (s) s = sim.add_service(declare(svc::fw_palette_color, Returns::Value, {"the palette index"}, palette_color));
  // The fifth to seventh words are read but not used, as the header's zeros suggest.
  if (s) s = sim.add_service(declare(svc::fw_draw_rect, Returns::Value,
                                     {"x1", "y1", "x2", "y2", "the fifth word", "the sixth word", "the seventh word",
                                      "the pen colour", "the brush colour"},
                                     [&screen](ServiceCall& c, I32 x1, I32 y1, I32 x2, I32 y2, U32, U32, U32,
                                               Ptr<FwColour> pen, Ptr<FwColour> brush) {
                                       return draw_rect(screen, c, x1, y1, x2, y2, pen, brush);
                                     }));
  // The text is the wide string's, its length bounded by the header's maximum like every other
  // reader of a wide string.
  if (s) s = sim.add_service(declare(svc::fw_draw_string, Returns::Value,
                                     {"the wide string", "x1", "y1", "x2", "y2", "the font", "the attribute",
                                      "the pen colour", "the brush colour"},
                                     [&screen](ServiceCall& c, WideStr ws, I32 x1, I32 y1, I32 x2, I32 y2, I32 font,
                                               I32 attribute, Ptr<FwColour> pen, Ptr<FwColour> brush) {
                                       return draw_string(screen, c, ws, Box{x1, y1, x2, y2}, font, attribute,
                                                          rgba(pen.value), rgba(brush.value));
                                     }));
  if (s) s = sim.add_service(declare(svc::fw_rect_from_xywh, Returns::Value,
                                     {"the ScreenRect", "x", "y", "the width", "the height"}, rect_from_xywh));
  // The third word is taken and ignored.
  if (s) s = sim.add_service(declare(svc::fw_image_object, Returns::Value,
                                     {"the DrawingObject", "the ScreenRect", "the third word", "the PictureHeader"},
                                     [](ServiceCall& c, Out<DrawingObject> object, Ptr<ScreenRect> rect, U32,
                                        Ptr<PictureHeader> picture) { return image_object(c, object, rect, picture); }));
  if (s) s = sim.add_service(declare(svc::fw_object_colors, Returns::Value, {"the DrawingObject", "colour a", "colour b"},
                                     object_colors));
  if (s) s = sim.add_service(declare(svc::fw_draw_object, Returns::Value, {"the DrawingObject"},
                                     [&screen](ServiceCall& c, Ptr<DrawingObject> object) {
                                       return draw_object(screen, c, object);
                                     }));
  return s;
}

}  // namespace phonesim
