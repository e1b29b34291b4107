/*
 * Opens the two Terminus bitmap faces through FreeType on first need and renders characters into
 * cached glyphs of one byte per pixel. open only checks that both files are readable. load opens
 * both faces once, checks that every strike height in kFontTable exists, and keeps the outcome.
 * glyph looks in the cache, loads on a miss, selects the strike matching the font id's height and
 * converts FreeType's bitmap.
 */
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#ifndef PHONESIM_FONT_DIR
#define PHONESIM_FONT_DIR "/usr/share/fonts/opentype/terminus"
#endif

namespace phonesim {

struct Fonts::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face is released before its library.
  ~Face() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

const char* const kPackageHint = "the screen needs Debian's fonts-terminus-otb (scripts/setup.sh installs it)";

Result<std::unique_ptr<Fonts::Face>> open_face(const std::string& path) {
  auto f = std::make_unique<Fonts::Face>();
  if (FT_Init_FreeType(&f->library)) return Error{"cannot start FreeType"};
  if (FT_Error e = FT_New_Face(f->library, path.c_str(), 0, &f->face)) {
    // Cleared so that ~Face releases only the library.
    f->face = nullptr;
    return Error{"cannot open the font " + path + " (FreeType error " + std::to_string(e) + "); " + kPackageHint};
  }
  for (const FontSpec& s : kFontTable) {
    bool found = false;
    // A face passes only if some fixed size has exactly the table's height; for example, font id 7
    // needs a 14-pixel strike.
    for (int i = 0; i < f->face->num_fixed_sizes; ++i) found |= f->face->available_sizes[i].height == s.height;
    if (!found) return Error{"the font " + path + " has no " + std::to_string(s.height) + "-pixel strike"};
  }
  return f;
}

}  // namespace

std::string Fonts::default_dir() { return PHONESIM_FONT_DIR; }

Fonts::~Fonts() = default;

Result<std::unique_ptr<Fonts>> Fonts::open(const std::string& dir) {
  for (const char* name : {"/terminus-normal.otb", "/terminus-bold.otb"})
    if (access((dir + name).c_str(), R_OK) != 0)
      return Error{"cannot open the font " + dir + name + "; " + kPackageHint};
  std::unique_ptr<Fonts> fonts(new Fonts());
  fonts->dir_ = dir;
  return fonts;
}

Status Fonts::load() {
  if (!loaded_) {
    Result<std::unique_ptr<Face>> normal = open_face(dir_ + "/terminus-normal.otb");
    // The bold face is tried only after the normal one opened; otherwise the normal face's error
    // is carried on, so the message names the first file that failed.
    Result<std::unique_ptr<Face>> bold = normal ? open_face(dir_ + "/terminus-bold.otb") : Error{normal.error()};
    if (bold) {
      normal_ = std::move(*normal);
      bold_ = std::move(*bold);
      // loaded_ keeps the first result, success or failure, so a failed load is never retried and
      // every later call returns the same status.
      loaded_ = Status{};
    } else {
      loaded_ = Status{Error{bold.error()}};
    }
  }
  return *loaded_;
}

const FontSpec* Fonts::find(int32_t id) {
  for (const FontSpec& s : kFontTable)
    if (s.id == id) return &s;
  return nullptr;
}

const Glyph& Fonts::glyph(int32_t id, char32_t c) {
  const auto key = std::make_pair(id, c);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // The entry exists before rendering, so a character that fails to render stays cached as an
  // empty glyph and is not tried again.
  Glyph& g = cache_[key];
  if (!load()) {
    g.missing = true;
    return g;
  }
  const FontSpec& s = *find(id);
  FT_Face face = (s.bold ? bold_ : normal_)->face;
  for (int i = 0; i < face->num_fixed_sizes; ++i)
    if (face->available_sizes[i].height == s.height) FT_Select_Size(face, i);
  const FT_UInt index = FT_Get_Char_Index(face, c);
  g.missing = index == 0;
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return g;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.width = int(bm.width);
  g.rows = int(bm.rows);
  g.left = slot->bitmap_left;
  // Bitmap tops are measured up from the baseline; the line starts ascender pixels above it.
  g.top = int(face->size->metrics.ascender >> 6) - slot->bitmap_top;
  g.advance = int(slot->advance.x >> 6);
  g.bits.assign(size_t(g.width) * size_t(g.rows), 0);
  for (int y = 0; y < g.rows; ++y) {
    const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x)
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x] >= 128)
        g.bits[size_t(y) * size_t(g.width) + size_t(x)] = 1;
  }
  return g;
}

}  // namespace phonesim
