// The pic88 program as an applet build runs it: PNG in, raw 0x88 out, and back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <filesystem>
#include <sstream>

#include "blank_png.h"
#include "measured_run.h"
#include "picture88.h"
#include "png_file.h"
#include "temp_dir.h"

using namespace phonesim;

namespace {

// pic88 with the words of `args` (paths hold no spaces here).
MeasuredRun run_tool(const std::string& args) {
  // The program path is argv[0], so an empty `args` runs the tool bare, which the "no arguments"
  // case relies on.
  std::vector<std::string> argv{PIC88_PROGRAM};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  return run_measured(argv);
}

// Reads the whole file as bytes with one range construction; a file that cannot be opened comes
// back empty.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before any
// run reads the file.
void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

TEST(Pic88Tool, EncodeThenDecodeGivesThePictureBack) {
  TempDir dir;
  // 6 x 3 in the four host colours; the transparent pixels as decode writes them.
  RgbaImage img(6, 3, pic88::kHostColours[1]);
  for (uint32_t x = 0; x < 6; ++x) img.at(x, 1) = pic88::kHostColours[x % 4];
  img.at(5, 2) = pic88::kHostColours[2];
  ASSERT_TRUE(write_png(dir.file("in.png"), img));

  MeasuredRun enc = run_tool("encode " + dir.file("in.png") + " " + dir.file("pic.bin"));
  ASSERT_EQ(enc.status, 0) << enc.output;
  const std::vector<uint8_t> bits = file_bytes(dir.file("pic.bin"));
  // Width 6 has a stride of 2 bytes, with the leftmost pixel in the high bits. Row 0 is all value
  // 1: 01010101 = 0x55, then 01010000 = 0x50 with two zero padding slots. Row 1 holds 0,1,2,3,0,1,
  // giving 0x1B and 0x10. Row 2 ends in value 2, so its second byte is 01100000 = 0x60.
  const std::vector<uint8_t> expected = {0x55, 0x50, 0x1B, 0x10, 0x55, 0x60};
  EXPECT_EQ(bits, expected);

  // Raw 0x88 data carries no size, so decode is told the width and height.
  MeasuredRun dec = run_tool("decode 6 3 " + dir.file("pic.bin") + " " + dir.file("out.png"));
  ASSERT_EQ(dec.status, 0) << dec.output;
  auto back = read_png(dir.file("out.png"));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, img);

  // Encoding the decoded PNG again must give the same bytes, so the round trip holds in both
  // directions.
  ASSERT_EQ(run_tool("encode " + dir.file("out.png") + " " + dir.file("again.bin")).status, 0);
  EXPECT_EQ(file_bytes(dir.file("again.bin")), bits);
}

// Every refusal ends with its message and status within a small memory bound: a PNG that
// declares a gigabyte of pixels in 33 KB is refused from its header, before decoding.
TEST(Pic88Tool, FailuresSayWhatIsWrongAndWriteNothing) {
  TempDir dir;
  ASSERT_TRUE(write_png(dir.file("wide.png"), RgbaImage(256, 2, pic88::kHostColours[1])));
  ASSERT_TRUE(write_blank_png(dir.file("bomb.png"), 16384, 16384));
  // Nine zero bytes have no PNG signature and are one byte short of the 10 a 5x5 picture needs
  // (stride 2 times 5 rows).
  write_bytes(dir.file("short.bin"), std::vector<uint8_t>(9));
  const struct {
    const char* name;
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"too wide", "encode " + dir.file("wide.png") + " " + dir.file("o.bin"), 1,
       "wide.png is 256x2 pixels, more than a 0x88 picture can be (255x255)"},
      {"16384x16384 in 33 KB", "encode " + dir.file("bomb.png") + " " + dir.file("o.bin"), 1,
       "bomb.png is 16384x16384 pixels, more than a 0x88 picture can be (255x255)"},
      {"not a png", "encode " + dir.file("short.bin") + " " + dir.file("o.bin"), 1, "PNG"},
      {"missing input", "encode " + dir.file("none.png") + " " + dir.file("o.bin"), 1, "none.png"},
      {"short bitmap", "decode 5 5 " + dir.file("short.bin") + " " + dir.file("o.png"), 1, "10 bytes, not 9"},
      {"zero width", "decode 0 5 " + dir.file("short.bin") + " " + dir.file("o.png"), 1, "1 to 255"},
      {"height 256", "decode 1 256 " + dir.file("short.bin") + " " + dir.file("o.png"), 1, "1 to 255"},
      {"no arguments", "", 2, "usage"},
      {"unknown command", "show x.png", 2, "usage"},
  };
  // 256 MiB: the bomb as RGBA would take 16384 × 16384 × 4 bytes, 1 GiB, so decoding it before
  // checking the header breaks the bound.
  constexpr uint64_t kMemoryBound = 256u << 20;
  for (const auto& c : cases) {
    MeasuredRun r = run_tool(c.args);
    // Status 1 is for bad input or data, 2 for a command line the tool cannot parse.
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.name << ": " << r.output;
    EXPECT_LT(r.peak_rss, kMemoryBound) << c.name;
  }
  // Every case names o.bin or o.png as its output, so neither may exist after any of the refusals.
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("o.png")));
}
