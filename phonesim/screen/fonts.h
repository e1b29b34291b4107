// The firmware's fonts: Terminus bitmap strikes opened through FreeType. A font id names a face
// and a strike height:
//
//   id  face    cell    id  face    cell
//    0  normal  8x16     5  normal  10x20
//    1  bold    8x16     6  bold    10x20
//    2  normal  12x24    7  normal  8x14 (Terminus 7x14; a line fits a 15-pixel row)
//    3  bold    12x24    8  bold    8x14
//    4  normal  6x12     9  normal  16x32
//
// Every face covers Latin and Cyrillic. Other ids are not fonts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result.h"

namespace phonesim {

struct FontSpec {
  int32_t id;
  bool bold;
  int height;  // the strike's line height in pixels
};

inline constexpr FontSpec kFontTable[] = {
    {0, false, 16}, {1, true, 16},  {2, false, 24}, {3, true, 24},  {4, false, 12},
    {5, false, 20}, {6, true, 20},  {7, false, 14}, {8, true, 14},  {9, false, 32},
};

// One rendered character: one byte a pixel (0 or 1), placed relative to the pen position on the
// line's top edge.
struct Glyph {
  int width = 0, rows = 0;
  int left = 0, top = 0;  // offset of the bitmap's top-left from the pen position on the top edge
  int advance = 0;
  bool missing = false;   // the face has no such character; the face's placeholder is drawn
  std::vector<uint8_t> bits;
};

// The faces are read when the first character is drawn, not before: most runs draw no text, and
// reading both faces is a good part of a short run's start-up.
class Fonts {
 public:
  // Finds terminus-normal.otb and terminus-bold.otb in `dir`; fails naming a missing file. The
  // files are opened by load(), or by the first glyph().
  static Result<std::unique_ptr<Fonts>> open(const std::string& dir);
  // The folder the build found the fonts in (Debian's fonts-terminus-otb).
  static std::string default_dir();
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  static const FontSpec* find(int32_t id);
  // The line height of a font id in the table.
  int line_height(int32_t id) const { return find(id)->height; }
  // Reads both faces, once; fails naming a file FreeType cannot read or that lacks a strike.
  Status load();
  // The glyph of a character in a font id from the table; rendered once, then kept. Faces that
  // cannot be loaded give an empty glyph, marked missing (draw services call load() first).
  const Glyph& glyph(int32_t id, char32_t c);

  struct Face;  // one FreeType face with its own library handle

 private:
  Fonts() = default;
  std::string dir_;
  std::optional<Status> loaded_;
  std::unique_ptr<Face> normal_, bold_;
  std::map<std::pair<int32_t, char32_t>, Glyph> cache_;
};

}  // namespace phonesim
