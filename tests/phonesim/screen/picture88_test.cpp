// The 0x88 picture format on the host: bit order, padding, colour mapping and exact round trips.
#include <gtest/gtest.h>

#include <random>

#include "picture88.h"

using namespace phonesim;

namespace {
// These are the colours of values 0 to 3 in that order, as the bit-order test's decode shows.
constexpr Rgba kClear{0, 0, 0, 0}, kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kGrey{128, 128, 128, 255};

RgbaImage random_four_colour_image(uint32_t w, uint32_t h, std::mt19937& rng) {
  const Rgba colours[4] = {kClear, kBlack, kWhite, kGrey};
  RgbaImage img(w, h);
  // rng() % 4 picks one of the four colours per pixel, so every pixel is one the format can hold
  // and the round trip can be exact.
  for (Rgba& p : img.pixels) p = colours[rng() % 4];
  return img;
}
}  // namespace

TEST(Picture88, LeftmostPixelInTheHighBitsAndRowsStartOnWholeBytes) {
  // 5 x 2: stride 2, the last three pixel slots of each row are padding.
  const std::vector<uint8_t> bits = {0b00'01'10'11, 0b01'00'00'00, 0b11'10'01'00, 0b10'00'00'00};
  // The first byte 00 01 10 11 decodes to clear, black, white, grey. The second byte's top bits 01
  // give the fifth pixel, black, and its other six bits are padding.
  auto img = pic88::decode(5, 2, bits);
  ASSERT_TRUE(img) << img.error();
  const std::vector<Rgba> row0 = {kClear, kBlack, kWhite, kGrey, kBlack};
  const std::vector<Rgba> row1 = {kGrey, kWhite, kBlack, kClear, kWhite};
  for (uint32_t x = 0; x < 5; ++x) {
    EXPECT_EQ(img->at(x, 0), row0[x]) << "x " << x;
    EXPECT_EQ(img->at(x, 1), row1[x]) << "x " << x;
  }
  // Encode must write the padding bits as zero for the bytes to come back equal.
  auto back = pic88::encode(*img);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, bits);
}

TEST(Picture88, SizesFollowTheStride) {
  // Stride is the width divided by 4, rounded up: 52 gives 13 bytes a row, and times 52 rows that
  // is 676; 255 gives 64.
  EXPECT_EQ(pic88::byte_size(52, 52), 676u);
  EXPECT_EQ(pic88::stride(1), 1u);
  EXPECT_EQ(pic88::stride(4), 1u);
  EXPECT_EQ(pic88::stride(5), 2u);
  EXPECT_EQ(pic88::byte_size(255, 255), 64u * 255);
}

// The cases pin the rule. Alpha under 128 is value 0 whatever the colour. Otherwise luminance
// under 64 is 1 (black), 64 to 191 is 3 (grey), and 192 and up is 2 (white).
TEST(Picture88, HostColoursMapByAlphaThenLuminance) {
  const struct {
    Rgba in;
    uint8_t value;
  } cases[] = {
      {{200, 10, 30, 0}, 0},        // any colour, fully transparent
      {{255, 255, 255, 127}, 0},    // mostly transparent
      {{0, 0, 0, 128}, 1},          // mostly opaque
      {kBlack, 1},     {kWhite, 2},     {kGrey, 3},
      {{63, 63, 63, 255}, 1},       {{64, 64, 64, 255}, 3},
      {{191, 191, 191, 255}, 3},    {{192, 192, 192, 255}, 2},
      {{0, 0, 255, 255}, 1},        // blue: luminance 29
      {{255, 0, 0, 255}, 3},        // red: 76
      {{0, 255, 0, 255}, 3},        // green: 150
      {{255, 255, 0, 255}, 2},      // yellow: 226
  };
  for (const auto& c : cases)
    EXPECT_EQ(pic88::value_of(c.in), c.value)
        << int(c.in.r) << "," << int(c.in.g) << "," << int(c.in.b) << "," << int(c.in.a);
}

TEST(Picture88, RoundTripsAreExact) {
  std::mt19937 rng(88);
  // The widths cover every remainder modulo 4 and the limit 255. h = w % 5 + 1 gives heights 1 to
  // 5, e.g. 52 gives 3. The fixed seed makes a failure repeat.
  for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 52u, 255u}) {
    const uint32_t h = w % 5 + 1;
    const RgbaImage img = random_four_colour_image(w, h, rng);
    auto bits = pic88::encode(img);
    ASSERT_TRUE(bits) << bits.error();
    // The length is checked against byte_size before decode, which refuses short or long data.
    ASSERT_EQ(bits->size(), pic88::byte_size(w, h));
    auto back = pic88::decode(w, h, *bits);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, img) << "width " << w;
    auto again = pic88::encode(*back);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *bits) << "width " << w;
  }
}

TEST(Picture88, RefusesSizesTheHeaderCannotHoldAndShortOrLongData) {
  EXPECT_FALSE(pic88::encode(RgbaImage(256, 1)));
  EXPECT_FALSE(pic88::encode(RgbaImage(1, 256)));
  EXPECT_TRUE(pic88::encode(RgbaImage(255, 255)));
  const std::vector<uint8_t> nine(9);
  EXPECT_FALSE(pic88::decode(0, 5, nine));
  // 64 bytes is what width 256 would need for one row, so only the width is wrong here.
  EXPECT_FALSE(pic88::decode(256, 1, std::vector<uint8_t>(64)));
  auto short_data = pic88::decode(5, 5, nine);
  ASSERT_FALSE(short_data);
  EXPECT_NE(short_data.error().find("10 bytes, not 9"), std::string::npos) << short_data.error();
  // A 4x8 picture needs stride 1 times 8 rows, 8 bytes.
  EXPECT_FALSE(pic88::decode(4, 8, nine)) << "one byte too many";
}
