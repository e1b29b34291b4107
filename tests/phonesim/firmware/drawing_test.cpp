// The drawing services driven by ARM guest code (guest/drawing.S): golden pictures of
// rectangles, texts and 0x88 pictures, the rectangle helper, and a fault for every bad argument.
#include "drawing.h"
#include "drawing_blob.h"
#include "drawing_symbols.h"
#include "golden.h"
#include "guest_fixture.h"

using namespace phonesim;
namespace dg = drawing_guest;

namespace {
constexpr uint32_t kWhite = 0, kBlack = 1, kRed = 2, kNight = 20, kClear = 23;
}

// Runs each drawing service by calling its routine in the loaded guest image. The helpers turn
// test values into the words those routines take: palette indices become the addresses of palette
// records, and text becomes a wide string placed in the simulator's heap.
class DrawingTest : public GuestTest {
 protected:
  void SetUp() override {
    // blob is set before GuestTest::SetUp runs. load then places the image with main_nothing as
    // its entry, so every test starts from the same loaded image.
    blob = kDrawingBlob;
    GuestTest::SetUp();
    load(dg::main_nothing);
  }

  // Builds a new simulator from the given options and loads the image into it again. The fault
  // cases call this before each case, so every fault they check is raised on a simulator of its
  // own.
  void reload(const SimulatorOptions& options) {
    make_simulator(options);
    load(dg::main_nothing);
  }

  ScreenArea& screen() { return *sim->area<ScreenArea>(); }

  // Asks the guest's palette_color routine for the address of a palette record. If the call fails,
  // the test is marked failed and 0 is returned, which would then act as a null pen or brush.
  uint32_t colour(uint32_t index) {
    auto r = sim->call(at(dg::palette_color), {index});
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0;
  }

  // Coordinates are signed but passed as their 32-bit two's-complement words, so -20 arrives as
  // 0xFFFFFFEC. The three middle words are always 0. pen and brush are palette indices, and each
  // colour() call is a guest run of its own before draw_rect runs.
  Result<uint32_t> rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pen, uint32_t brush) {
    return sim->call(at(dg::draw_rect), {uint32_t(x1), uint32_t(y1), uint32_t(x2), uint32_t(y2), 0, 0, 0,
                                         colour(pen), colour(brush)});
  }

  // A firmware-style wide string in the heap: header, then a body of length and units.
  uint32_t wide(const std::u16string& text) {
    // The body takes 2 * (n + 1) bytes: unit 0 holds the length, then n UTF-16 units follow. For
    // u"7:05" that is 10 bytes.
    const uint32_t body = sim->heap().alloc(uint32_t(2 * (text.size() + 1)), "test body");
    const uint16_t n = uint16_t(text.size());
    sim->cpu().write(body, &n, 2);
    sim->cpu().write(body + 2, text.data(), 2 * text.size());
    // The header's first word points at the body, and bytes 16 and 17 hold the maximum. Setting
    // the maximum to n lets the body's length stand; the cut-at-maximum test overwrites it.
    const uint32_t header = sim->heap().alloc(20, "test header");
    uint8_t h[20] = {};
    std::memcpy(h, &body, 4);
    std::memcpy(h + 16, &n, 2);
    sim->cpu().write(header, h, sizeof h);
    return header;
  }

  Result<uint32_t> text(const std::u16string& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t font,
                        int32_t attribute, uint32_t pen, uint32_t brush) {
    // wide() runs before the call and allocates two heap blocks on each use. font and attribute go
    // through as raw words.
    return sim->call(at(dg::draw_string), {wide(s), uint32_t(x1), uint32_t(y1), uint32_t(x2), uint32_t(y2),
                                           uint32_t(font), uint32_t(attribute), colour(pen), colour(brush)});
  }

  Result<uint32_t> picture(int32_t x, int32_t y, uint32_t a, uint32_t b) {
    // Draws the guest's built-in picture, picture_header, with its top-left corner at x, y, taking
    // a and b as the two object colours.
    return sim->call(at(dg::drw_img), {at(dg::picture_header), uint32_t(x), uint32_t(y), colour(a), colour(b)});
  }

  ::testing::AssertionResult golden(const std::string& name) {
    // Returns an AssertionResult, so whatever mismatch message matches_golden gives appears in the
    // failing EXPECT.
    return matches_golden(screen().framebuffer().image(), PHONESIM_TEST_DATA, name, PHONESIM_TEST_OUTPUT);
  }
};

TEST_F(DrawingTest, RectanglesOutlinedInThePenFilledWithTheBrushAndClipped) {
  // Corners are inclusive, so 0..131 by 0..175 paints a block 132 pixels wide and 176 high. The
  // later rect(100, 5, 100, 5) likewise covers exactly one pixel.
  ASSERT_TRUE(rect(0, 0, 131, 175, kWhite, kNight));
  ASSERT_TRUE(rect(10, 10, 40, 30, kRed, 5));
  ASSERT_TRUE(rect(50, 10, 80, 30, 3, kClear));   // outline only
  ASSERT_TRUE(rect(20, 20, 60, 50, 4, kClear));   // over both: their insides show through
  ASSERT_TRUE(rect(100, 5, 100, 5, 6, 6));        // one pixel
  ASSERT_TRUE(rect(90, 40, 90, 60, 17, 17));      // one column
  // Reversed corners are not swapped: the call still succeeds but changes no pixel, and the golden
  // relies on that.
  ASSERT_TRUE(rect(70, 70, 60, 80, kRed, kRed));  // x1 > x2: nothing
  ASSERT_TRUE(rect(20, 90, 30, 80, kRed, kRed));  // y1 > y2: nothing
  // These two run past the left and bottom edges, and past the top and right edges; only their
  // on-screen part is drawn.
  ASSERT_TRUE(rect(-20, 150, 20, 200, kWhite, kRed));
  ASSERT_TRUE(rect(120, -5, 200, 12, 6, 13));
  // Coordinates near the ends of 32 bits: a band whose left and right edges lie off the screen.
  ASSERT_TRUE(rect(-2000000000, 100, 2000000000, 110, 9, 14));
  EXPECT_TRUE(golden("rectangles"));
}

// Every text uses a transparent brush except "Left" and "Clipped text". This is why the label's
// box, drawn over the time and the date, does not wipe them.
TEST_F(DrawingTest, TextsCentredLeftAndRightLeaveTheirBoxesWithATransparentBrush) {
  ASSERT_TRUE(rect(0, 0, 131, 175, kNight, kNight));
  // The alarm page's order: the label's box, drawn third, reaches over the time and the date.
  ASSERT_TRUE(text(u"7:05", 0, 75, 131, 172, 7, 3, kWhite, kClear));
  ASSERT_TRUE(text(u"03-03-2024", 0, 90, 131, 175, 7, 3, kWhite, kClear));
  ASSERT_TRUE(text(u"Будильник", 0, 60, 131, 175, 7, 3, kRed, kClear));
  ASSERT_TRUE(text(u"Воскресенье", 0, 105, 131, 175, 7, 3, kWhite, kClear));
  ASSERT_TRUE(text(u"Left", 2, 124, 129, 139, 0, 1, kWhite, 9));
  ASSERT_TRUE(text(u"Право", 2, 142, 129, 157, 8, 2, 5, kClear));
  // The text is wider than its 32-pixel box, so the golden shows it cut at the box's right edge.
  ASSERT_TRUE(text(u"Clipped text", 100, 160, 131, 175, 4, 3, kWhite, 13));  // wider than its box
  ASSERT_TRUE(text(u"Aж", 0, 2, 131, 40, 9, 3, 21, kClear));
  // The box lies wholly off the screen, yet the text still makes a log entry: the check below
  // counts all nine calls.
  ASSERT_TRUE(text(u"off", 200, 0, 300, 20, 7, 1, kWhite, kRed));  // off the screen
  EXPECT_TRUE(golden("texts"));

  const auto& log = screen().texts();
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[2].text, "Будильник");
  EXPECT_EQ(log[2].x1, 0);
  EXPECT_EQ(log[2].y1, 60);
  EXPECT_EQ(log[2].y2, 175);
  EXPECT_EQ(log[2].font, 7);
  EXPECT_EQ(log[2].attribute, 3);
  // The red record holds the word 0xFF0000FF. Read as bytes r, g, b, a in memory order it becomes
  // {255, 0, 0, 255}.
  EXPECT_EQ(log[2].pen, (Rgba{255, 0, 0, 255}));
  // kClear's record is all zero, so the logged brush has alpha 0.
  EXPECT_EQ(log[2].brush.a, 0);
  screen().clear_texts();
  EXPECT_TRUE(screen().texts().empty());
}

TEST_F(DrawingTest, PicturesTakeBothObjectColoursAndClipToRectangleAndScreen) {
  // A uniform background, so the spot checks below can tell an untouched pixel from a drawn one.
  ASSERT_TRUE(rect(0, 0, 131, 175, 8, 8));
  ASSERT_TRUE(picture(10, 10, kBlack, kWhite));
  ASSERT_TRUE(picture(30, 10, kRed, 4));
  // Drawn at the bottom-right corner, so rows and columns beyond the screen are dropped.
  ASSERT_TRUE(picture(124, 170, kRed, 4));  // runs off the screen's corner
  ASSERT_TRUE(picture(-6, 30, kBlack, kWhite));

  // A rectangle smaller than the picture shows only its top-left part.
  const uint32_t rect_at = sim->heap().alloc(8, "rect");
  // The image object takes 36 bytes, the size every test here allocates for one.
  const uint32_t object_at = sim->heap().alloc(36, "object");
  // Writes corners (60, 10)..(65, 14), since x2 = x + w - 1 and y2 = y + h - 1. The picture is
  // larger than this, so only a 6 by 5 corner of it shows.
  ASSERT_TRUE(sim->call(at(dg::rect_from_xywh), {rect_at, 60, 10, 6, 5}));
  ASSERT_TRUE(sim->call(at(dg::image_object), {object_at, rect_at, 0, at(dg::picture_header)}));
  // An object's colours are set by object_colors after image_object, not passed to draw_object.
  // Calling it on an object image_object never set up faults; see the bad-argument cases.
  ASSERT_TRUE(sim->call(at(dg::object_colors), {object_at, colour(kNight), colour(kRed)}));
  ASSERT_TRUE(sim->call(at(dg::draw_object), {object_at}));

  // An applet's own colour record works like a palette one.
  const uint32_t own = sim->heap().alloc(4, "colour");
  // Bytes are in the order r, g, b, a, the same layout as a palette record, so the address can
  // stand in for one.
  const uint8_t green[4] = {10, 200, 30, 255};
  sim->cpu().write(own, green, 4);
  ASSERT_TRUE(sim->call(at(dg::drw_img), {at(dg::picture_header), 80, 10, own, colour(kBlack)}));
  EXPECT_TRUE(golden("pictures"));

  // Mix of red and blue, white and black, spot-checked beside the golden.
  EXPECT_EQ(screen().pixel(30 + 6, 10 + 2), (Rgba{127, 0, 127, 255}));
  EXPECT_EQ(screen().pixel(10 + 6, 10 + 2), (Rgba{127, 127, 127, 255}));
  // This pixel keeps the background fill from index 8, so a picture value of 0 draws nothing over
  // it.
  EXPECT_EQ(screen().pixel(10 + 1, 10 + 1), (Rgba{192, 192, 192, 255})) << "value 0 leaves the screen";
}

TEST_F(DrawingTest, EmptyPicturesAndEmptyRectanglesDrawNothing) {
  ASSERT_TRUE(rect(0, 0, 131, 175, 8, 8));
  const RgbaImage before = screen().framebuffer().image();
  const uint32_t header = sim->heap().alloc(8, "header");
  const uint32_t rect_at = sim->heap().alloc(8, "rect");
  const uint32_t object_at = sim->heap().alloc(36, "object");
  // Width 0 with height 8, then width 12 with height 0: each has no pixels.
  for (auto [w, h] : {std::pair{0, 8}, std::pair{12, 0}}) {
    // Bitmap address 0: a picture with no pixels must not read it.
    const uint8_t hd[8] = {uint8_t(w), uint8_t(h), 0x88, 0, 0, 0, 0, 0};
    sim->cpu().write(header, hd, 8);
    ASSERT_TRUE(sim->call(at(dg::drw_img), {header, 5, 5, colour(kBlack), colour(kWhite)}));
  }
  // Width 0 gives x2 = x1 - 1, an empty rectangle, so the object over it draws nothing even though
  // its picture has pixels.
  ASSERT_TRUE(sim->call(at(dg::rect_from_xywh), {rect_at, 50, 50, 0, 10}));
  ASSERT_TRUE(sim->call(at(dg::image_object), {object_at, rect_at, 0, at(dg::picture_header)}));
  ASSERT_TRUE(sim->call(at(dg::draw_object), {object_at}));
  // The whole framebuffer must match the snapshot taken after the fill.
  EXPECT_EQ(screen().framebuffer().image(), before);
}

TEST_F(DrawingTest, RectFromXywhCoversWidthByHeightAndClampsTo16Bits) {
  const uint32_t r = sim->heap().alloc(8, "rect");
  const struct {
    int32_t x, y, w, h;
    int16_t x1, y1, x2, y2;
  } cases[] = {
      {37, 5, 52, 52, 37, 5, 88, 56},
      {0, 0, 1, 1, 0, 0, 0, 0},
      {10, 10, 0, 0, 10, 10, 9, 9},  // empty: x1 > x2
      {-5, -6, 10, 10, -5, -6, 4, 3},
      {30000, 0, 10000, 1, 30000, 0, 32767, 0},
      {-2000000000, 0, 5, 5, -32768, 0, -32768, 4},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(sim->call(at(dg::rect_from_xywh), {r, uint32_t(c.x), uint32_t(c.y), uint32_t(c.w), uint32_t(c.h)}));
    int16_t got[4];
    // The rectangle is four int16 values, x1, y1, x2, y2, filling the 8 bytes.
    sim->cpu().read(r, got, 8);
    EXPECT_EQ(got[0], c.x1) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(got[1], c.y1) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(got[2], c.x2) << c.x << "," << c.y << "," << c.w << "," << c.h;
    EXPECT_EQ(got[3], c.y2) << c.x << "," << c.y << "," << c.w << "," << c.h;
  }
}

TEST_F(DrawingTest, PaletteRecordsAreRestoredAtEveryCall) {
  const uint32_t red = colour(kRed);
  // Records sit 4 bytes apart from kScreenRecords, so index 2 is at offset 8.
  EXPECT_EQ(red, layout::kScreenRecords + 4 * kRed);
  // Spoils the record in guest memory. The next colour() call must write it back, because
  // palette_color restores records on each call.
  sim->cpu().write32(red, 0x12345678);
  EXPECT_EQ(colour(kRed), red);
  EXPECT_EQ(*sim->cpu().read32(red), 0xFF0000FFu);
  EXPECT_EQ(*sim->cpu().read32(colour(kClear)), 0u);
}

TEST_F(DrawingTest, TheScreenTakesTheConfiguredSize) {
  SimulatorOptions o;
  o.screen_width = 64;
  o.screen_height = 48;
  reload(o);
  // Corners far outside both edges: the outline falls off the 64 by 48 screen, so its last pixel
  // (63, 47) shows the white fill.
  ASSERT_TRUE(rect(-10, -10, 500, 500, kRed, kWhite));
  EXPECT_EQ(screen().framebuffer().width(), 64u);
  EXPECT_EQ(screen().framebuffer().height(), 48u);
  EXPECT_EQ(screen().pixel(63, 47), (Rgba{255, 255, 255, 255}));

  o.screen_width = 0;
  // A zero width is refused at create time with an error that mentions the screen, rather than
  // making a screen with no pixels.
  auto refused = Simulator::create(o);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("screen"), std::string::npos) << refused.error();
}

// Every bad argument stops the run with a fault naming the service; none crashes the host.
TEST_F(DrawingTest, BadArgumentsFaultNamingTheService) {
  struct Case {
    const char* name;
    const char* service;
    FaultKind kind;
    std::function<Result<uint32_t>()> call;
  };
  // An address the tests expect no guest memory to cover, so using it must give a Memory fault.
  const uint32_t wild = 0x7F000000;
  // Keeps the header but points its body word (offset 0) at another address.
  auto wide_with_body = [this](uint32_t body) {
    const uint32_t header = wide(u"x");
    sim->cpu().write32(header, body);
    return header;
  };
  auto string_call = [this](uint32_t ws, int32_t font, uint32_t pen) {
    return sim->call(at(dg::draw_string), {ws, 0, 0, 100, 20, uint32_t(font), 3, pen, colour(kClear)});
  };
  // Sets up a 52 by 52 rectangle, then image_object with the given header. A failed setup returns
  // "setup" without faulting, and the fault assertion then shows it.
  auto object = [this](uint32_t header) -> Result<uint32_t> {
    const uint32_t r = sim->heap().alloc(8, "rect"), o = sim->heap().alloc(36, "object");
    if (!sim->call(at(dg::rect_from_xywh), {r, 0, 0, 52, 52})) return Error{"setup"};
    return sim->call(at(dg::image_object), {o, r, 0, header});
  };
  // Builds a picture header with the layout described in the empty-pictures test, for a chosen
  // format and bitmap address.
  auto header_of = [this](uint8_t w, uint8_t h, uint16_t format, uint32_t bits) {
    const uint32_t at = sim->heap().alloc(8, "header");
    uint8_t hd[8] = {w, h};
    std::memcpy(hd + 2, &format, 2);
    std::memcpy(hd + 4, &bits, 4);
    sim->cpu().write(at, hd, 8);
    return at;
  };
  // The first address past the default heap, used to place data so that reading it runs off the
  // end.
  const uint32_t heap_end = layout::kHeapBase + layout::kDefaultHeapSize;
  const Case cases[] = {
      {"palette index past the end", "fw_palette_color", FaultKind::Service,
       [this]() { return sim->call(at(dg::palette_color), {24}); }},
      {"palette index -1", "fw_palette_color", FaultKind::Service,
       [this]() { return sim->call(at(dg::palette_color), {0xFFFFFFFF}); }},
      {"null pen", "fw_draw_rect", FaultKind::Memory,
       [this]() { return sim->call(at(dg::draw_rect), {0, 0, 5, 5, 0, 0, 0, 0, colour(0)}); }},
      {"wild brush", "fw_draw_rect", FaultKind::Memory,
       [&, this]() { return sim->call(at(dg::draw_rect), {0, 0, 5, 5, 0, 0, 0, colour(0), wild}); }},
      {"null wide string", "fw_draw_string", FaultKind::Memory,
       [&, this]() { return string_call(0, 7, colour(0)); }},
      {"wild wide string body", "fw_draw_string", FaultKind::Memory,
       [&, this]() { return string_call(wide_with_body(wild), 7, colour(0)); }},
      {"text running off the heap", "fw_draw_string", FaultKind::Memory,
       [&, this]() {
         // 60000 units need 120000 bytes from heap_end - 8, far past the heap. With the header's
         // maximum also set to 60000, the length is not cut short.
         const uint16_t n = 60000;
         sim->cpu().write(heap_end - 8, &n, 2);
         const uint32_t header = wide_with_body(heap_end - 8);
         sim->cpu().write(header + 16, &n, 2);  // a maximum that lets the length stand
         return string_call(header, 7, colour(0));
       }},
      {"font not in the table", "fw_draw_string", FaultKind::Service,
       [&, this]() { return string_call(wide(u"x"), 10, colour(0)); }},
      {"wild pen", "fw_draw_string", FaultKind::Memory,
       [&, this]() { return string_call(wide(u"x"), 7, wild); }},
      {"null rectangle", "fw_rect_from_xywh", FaultKind::Memory,
       [this]() { return sim->call(at(dg::rect_from_xywh), {0, 1, 2, 3, 4}); }},
      {"wild picture header", "fw_image_object", FaultKind::Memory,
       [&]() { return object(wild); }},
      {"wild rectangle", "fw_image_object", FaultKind::Memory,
       [&, this]() {
         // A fresh object paired with a rectangle pointer that no memory covers.
         return sim->call(at(dg::image_object), {sim->heap().alloc(36, "o"), wild, 0, at(dg::picture_header)});
       }},
      {"another picture format", "fw_image_object", FaultKind::Service,
       [&, this]() { return object(header_of(4, 4, 0x89, at(dg::picture_bits))); }},
      {"object in firmware code", "fw_image_object", FaultKind::Memory,
       [this]() {
         const uint32_t r = sim->heap().alloc(8, "rect");
         // The object's own address is the firmware's code base, and writing the object there must
         // fault as a memory access.
         return sim->call(at(dg::image_object), {layout::kFwCodeBase, r, 0, at(dg::picture_header)});
       }},
      {"colours for an object never set up", "fw_object_colors", FaultKind::Service,
       [this]() {
         // A zeroed 36-byte block that image_object never filled in is refused as a Service fault,
         // not read as an object.
         return sim->call(at(dg::object_colors), {sim->heap().alloc(36, "o"), colour(0), colour(1)});
       }},
      {"wild object", "fw_draw_object", FaultKind::Memory,
       [&, this]() { return sim->call(at(dg::draw_object), {wild}); }},
      {"bitmap running off the heap", "fw_draw_object", FaultKind::Memory,
       [&, this]() -> Result<uint32_t> {
         // Its bitmap begins 600 bytes before the heap's end, and the case expects drawing a 52 by
         // 52 picture from there to read past it.
         const uint32_t r = sim->heap().alloc(8, "rect"), o = sim->heap().alloc(36, "object");
         if (!sim->call(at(dg::rect_from_xywh), {r, 0, 0, 52, 52})) return Error{"setup"};
         if (!sim->call(at(dg::image_object), {o, r, 0, header_of(52, 52, 0x88, heap_end - 600)}))
           return Error{"setup"};
         return sim->call(at(dg::draw_object), {o});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault stops the simulator, so each case starts again on a new one.
    reload({});
    auto r = c.call();
    EXPECT_FALSE(r);
    ASSERT_TRUE(sim->fault().has_value());
    EXPECT_EQ(sim->fault()->kind, c.kind) << sim->fault()->what;
    // rfind from position 0 checks that the fault text begins with the service name.
    EXPECT_EQ(sim->fault()->what.rfind(c.service, 0), 0u) << sim->fault()->what;
  }
}

// The length in the body's unit 0 counts only up to the header's maximum, as for every other
// reader of a wide string: a body that claims more is not read past the maximum.
TEST_F(DrawingTest, AWideStringWhoseLengthExceedsItsMaximumIsDrawnCutAtTheMaximum) {
  struct Case {
    const char* name;
    uint16_t length, max;
    const char* shown;
  };
  const Case cases[] = {
      {"length above the maximum", 8, 4, "Over"},
      {"length at the maximum", 8, 8, "Overlong"},
      {"maximum 0", 8, 0, ""},
      {"length below the maximum", 2, 8, "Ov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reload({});
    const uint32_t header = wide(u"Overlong");
    // Reads the body address from the header's first word. If the read fails, it falls back to 0.
    const uint32_t body = sim->cpu().read32(header).value_or(0);
    sim->cpu().write(body, &c.length, 2);
    sim->cpu().write(header + 16, &c.max, 2);
    // The box is 0, 0, 100, 20 with font 7 and attribute 1. The logged and traced text is the
    // first min(length, max) units: 8 and 4 give "Over", 2 and 8 give "Ov", and maximum 0 gives
    // the empty string.
    ASSERT_TRUE(sim->call(at(dg::draw_string), {header, 0, 0, 100, 20, 7, 1, colour(kWhite), colour(kClear)}))
        << sim->fault_report();
    ASSERT_EQ(screen().texts().size(), 1u);
    EXPECT_EQ(screen().texts()[0].text, c.shown);
    // The trace shows the text the firmware read, not the string's address.
    const std::string traced = format_trace_record(sim->trace().records().back());
    EXPECT_NE(traced.find("fw_draw_string [0x14C](\"" + std::string(c.shown) + "\", 0, 0, 100, 20, 7, 1, Colour{"),
              std::string::npos)
        << traced;
  }
}

// The log holds what the screen shows now: a redraw of a box replaces its text, an opaque
// drawing over a text's box hides it, an empty box shows nothing, and a long text is kept cut.
TEST_F(DrawingTest, TextLogKeepsWhatTheScreenShows) {
  // Collects only the logged strings, in log order, for whole-vector comparisons.
  auto logged = [&] {
    std::vector<std::string> out;
    for (const DrawnText& t : screen().texts()) out.push_back(t.text);
    return out;
  };
  ASSERT_TRUE(text(u"7:05", 0, 75, 131, 90, 7, 3, kWhite, kClear));
  ASSERT_TRUE(text(u"label", 0, 20, 131, 35, 7, 3, kWhite, kClear));
  // The same box again: the entry for 7:05 is dropped and 7:06 is added at the end, after "label".
  ASSERT_TRUE(text(u"7:06", 0, 75, 131, 90, 7, 3, kWhite, kClear));
  EXPECT_EQ(logged(), (std::vector<std::string>{"label", "7:06"})) << "the same box drawn again";
  // x1 > x2 gives an empty box, so nothing is logged.
  ASSERT_TRUE(text(u"nothing", 10, 10, 0, 0, 7, 3, kWhite, kClear));
  EXPECT_EQ(logged().size(), 2u) << "an empty box";
  ASSERT_TRUE(rect(0, 70, 131, 100, kNight, kClear));
  EXPECT_EQ(logged().size(), 2u) << "a rectangle with a transparent inside hides nothing";
  // An opaque fill over rows 70..100 covers the 7:06 box (rows 75..90) and removes its entry.
  // "label" at rows 20..35 stays.
  ASSERT_TRUE(rect(0, 70, 131, 100, kNight, kNight));
  EXPECT_EQ(logged(), (std::vector<std::string>{"label"}));
  // Its black background covers rows 0..40, which hides "label", and the new text takes its place.
  ASSERT_TRUE(text(u"over", 0, 0, 131, 40, 7, 3, kWhite, kBlack));
  EXPECT_EQ(logged(), (std::vector<std::string>{"over"})) << "a text with a background covers";

  // 5000 two-byte UTF-8 characters make 10000 bytes. The log keeps 256 bytes, which is 128
  // characters, then notes the full size.
  ASSERT_TRUE(text(std::u16string(5000, u'Ж'), 0, 50, 131, 60, 7, 1, kWhite, kClear));
  const std::string kept = screen().texts().back().text;
  std::string cut;
  for (int i = 0; i < 128; ++i) cut += "Ж";  // 256 bytes of two-byte characters
  EXPECT_EQ(kept, cut + "... (10000 bytes)");

  // Each iteration draws at a different row, so no entry replaces another. The 10 extra draws push
  // the oldest entries out.
  for (int i = 0; i < int(ScreenArea::kMaxLoggedTexts) + 10; ++i)
    ASSERT_TRUE(text(u"t", 0, i, 5, i, 7, 1, kWhite, kClear));
  EXPECT_EQ(screen().texts().size(), ScreenArea::kMaxLoggedTexts);
  // The last entry comes from i = kMaxLoggedTexts + 9.
  EXPECT_EQ(screen().texts().back().y1, int32_t(ScreenArea::kMaxLoggedTexts) + 9);
}
