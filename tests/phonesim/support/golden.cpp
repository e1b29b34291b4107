/*
 * Compares a rendered picture with its golden PNG or, when PHONESIM_REGENERATE_GOLDENS is exactly
 * 1, writes the picture as the new golden and succeeds without comparing. Otherwise it reads the
 * golden, checks the sizes, then compares every pixel in row-major order, counting differences and
 * keeping the first one. Each failure path calls keep_actual, which writes the picture and appends
 * where it went to the message. A full match deletes any stale .actual.png.
 */
#include "golden.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "png_file.h"

namespace {

std::string colour(const phonesim::Rgba& c) {
  std::ostringstream s;
  // The int casts print the channels as numbers; a uint8_t would stream as a character.
  s << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a) << ")";
  return s.str();
}

}  // namespace

::testing::AssertionResult matches_golden(const phonesim::RgbaImage& actual, const std::string& golden_dir,
                                          const std::string& name, const std::string& output_dir) {
  const std::string golden_path = golden_dir + "/" + name + ".png";
  const char* regenerate = std::getenv("PHONESIM_REGENERATE_GOLDENS");
  // Only the exact value 1 regenerates; any other value, such as 0, compares as usual.
  if (regenerate && std::strcmp(regenerate, "1") == 0) {
    if (phonesim::Status s = phonesim::write_png(golden_path, actual); !s) return ::testing::AssertionFailure() << s.error();
    return ::testing::AssertionSuccess() << "rewrote " << golden_path;
  }

  const std::string actual_path = output_dir + "/" + name + ".actual.png";
  // Called only on failure paths. A folder that cannot be created is ignored here, because
  // write_png then reports its own error in place of the location note.
  auto keep_actual = [&]() {
    std::error_code ignored;
    std::filesystem::create_directories(output_dir, ignored);
    if (phonesim::Status s = phonesim::write_png(actual_path, actual); !s) return "; " + s.error();
    return "; the actual picture is in " + actual_path;
  };

  phonesim::Result<phonesim::RgbaImage> golden = phonesim::read_png(golden_path);
  if (!golden) return ::testing::AssertionFailure() << golden.error() << keep_actual();
  if (golden->width != actual.width || golden->height != actual.height)
    return ::testing::AssertionFailure() << name << ": the golden is " << golden->width << "x" << golden->height
                                         << ", the picture " << actual.width << "x" << actual.height << keep_actual();
  size_t differing = 0;
  uint32_t fx = 0, fy = 0;
  for (uint32_t y = 0; y < actual.height; ++y)
    for (uint32_t x = 0; x < actual.width; ++x)
      if (!(golden->at(x, y) == actual.at(x, y)) && differing++ == 0) fx = x, fy = y;
  if (differing == 0) {
    std::error_code ignored;
    // A .actual.png left by an earlier failing run is removed; a file that does not exist is no
    // error.
    std::filesystem::remove(actual_path, ignored);
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, the first at (" << fx << ", "
                                       << fy << "): golden " << colour(golden->at(fx, fy)) << ", actual "
                                       << colour(actual.at(fx, fy)) << keep_actual();
}
