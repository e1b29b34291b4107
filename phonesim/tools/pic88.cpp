// pic88: converts between PNG files and raw bitmaps in the firmware's picture format 0x88 (no
// header: width and height travel in the applet's picture header). Applet builds call
// `pic88 encode` to turn their pictures into data; `pic88 decode` shows such data again.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "picture88.h"
#include "png_file.h"

namespace {

using namespace phonesim;

constexpr const char* kUsage =
    "usage: pic88 encode IN.png OUT.bin\n"
    "       pic88 decode WIDTH HEIGHT IN.bin OUT.png\n"
    "\n"
    "encode writes the raw 0x88 bitmap (2 bits a pixel, rows padded to whole bytes) of a PNG\n"
    "of at most 255x255 pixels: alpha below 128 -> 0 (transparent), black -> 1, white -> 2,\n"
    "grey (128,128,128) -> 3; other colours go to the nearest of black, grey and white by\n"
    "luminance. decode draws 0 transparent, 1 black, 2 white, 3 grey.\n";

int fail(const std::string& message) {
  std::cerr << "pic88: " << message << "\n";
  return 1;
}

bool parse_side(const char* text, uint32_t& out) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (!*text || *end || text[0] == '-' || v == 0 || v > pic88::kMaxSide) return false;
  out = uint32_t(v);
  return true;
}

// A larger PNG is refused from its header, before its pixels take memory.
constexpr PngBounds kPictureBounds{pic88::kMaxSide, pic88::kMaxSide, uint64_t(pic88::kMaxSide) * pic88::kMaxSide,
                                   "a 0x88 picture"};

int encode(const std::string& in, const std::string& out) {
  Result<RgbaImage> png = read_png(in, kPictureBounds);
  if (!png) return fail(png.error());
  Result<std::vector<uint8_t>> bits = pic88::encode(*png);
  if (!bits) return fail(in + ": " + bits.error());
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bits->data()), std::streamsize(bits->size()));
  f.close();
  if (!f) return fail("cannot write " + out);
  return 0;
}

int decode(uint32_t width, uint32_t height, const std::string& in, const std::string& out) {
  std::ifstream f(in, std::ios::binary);
  if (!f) return fail("cannot open " + in);
  // Read at most one byte more than the picture needs: enough to tell that the file is too long.
  std::vector<uint8_t> bits(pic88::byte_size(width, height) + 1);
  f.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size()));
  if (f.bad()) return fail("cannot read " + in);
  bits.resize(size_t(f.gcount()));
  Result<RgbaImage> image = pic88::decode(width, height, bits);
  if (!image) return fail(in + ": " + image.error());
  if (Status s = write_png(out, *image); !s) return fail(s.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "encode") return encode(args[1], args[2]);
  if (args.size() == 5 && args[0] == "decode") {
    uint32_t w = 0, h = 0;
    if (!parse_side(args[1].c_str(), w) || !parse_side(args[2].c_str(), h))
      return fail("WIDTH and HEIGHT are whole numbers from 1 to 255, not '" + args[1] + "' and '" + args[2] + "'");
    return decode(w, h, args[3], args[4]);
  }
  std::cerr << kUsage;
  return 2;
}
