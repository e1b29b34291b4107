// A playback's stream on its own: what the device gets from a file, piece by piece and in a
// loop, without a device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "sound_files.h"
#include "sound_stream.h"
#include "temp_dir.h"

using namespace phonesim::window;
using namespace sound_files;

namespace {

// SDL is started with no subsystems before each test and quit after it. file() writes the given
// bytes into the test's temporary folder and returns their path.
class Stream : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(0), 0); }
  void TearDown() override { SDL_Quit(); }
  std::string file(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir.file(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir.file(name);
  }
  TempDir dir;
};

TEST_F(Stream, AFileInTheDevicesFormatComesBackSampleForSampleAndLoopsWithoutAGap) {
  // 100 stereo frames, every sample different.
  Bytes data;
  // Sample i is i × 131 − 13000, running from -13000 to 13069, so all 200 values differ and each
  // fits in 16 bits.
  for (int i = 0; i < 200; ++i) put_le(data, uint32_t(int16_t(i * 131 - 13000)), 2);
  auto s = SoundStream::open(file("ramp.wav", wav(2, 44100, 16, data)), DeviceFormat{44100, 2});
  ASSERT_TRUE(s) << s.error();
  // 250 frames in uneven calls, each ending where the next begins.
  std::vector<int16_t> got;
  // 64 + 64 + 1 + 121 = 250 frames is 2.5 passes over the 100-frame file, so the stream wraps
  // twice, partway through a call.
  for (size_t frames : {64, 64, 1, 121}) {
    std::vector<int16_t> part(frames * 2);
    (*s)->read(part.data(), frames);
    got.insert(got.end(), part.begin(), part.end());
  }
  ASSERT_EQ(got.size(), 500u);
  // i % 200 follows the file's 200 samples across each wrap. A gap or a repeated frame at the loop
  // point would shift every later sample.
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], int16_t((i % 200) * 131 - 13000)) << "sample " << i;
  EXPECT_FALSE((*s)->exhausted());
}

TEST_F(Stream, AnotherRateAndChannelCountIsConverted) {
  Bytes data;
  // 2205 mono samples at 22050 Hz is 0.1 s of a square wave: 10 samples at +8000, then 10 at
  // -8000.
  for (int i = 0; i < 2205; ++i) put_le(data, uint32_t(int16_t(i % 20 < 10 ? 8000 : -8000)), 2);  // 0.1 s
  auto s = SoundStream::open(file("mono.wav", wav(1, 22050, 16, data)), DeviceFormat{44100, 2});
  ASSERT_TRUE(s) << s.error();
  // The same 0.1 s at 44100 Hz in stereo is 4410 frames, or 8820 samples.
  std::vector<int16_t> got(4410 * 2);
  (*s)->read(got.data(), 4410);
  int loud = 0;
  for (size_t f = 0; f < 4410; ++f) {
    EXPECT_EQ(got[2 * f], got[2 * f + 1]) << "both channels alike, frame " << f;
    // Each frame louder than half the square's amplitude is counted. Passing needs 3000 of the
    // 4410 frames, not all of them.
    loud += std::abs(got[2 * f]) > 4000;
  }
  EXPECT_GT(loud, 3000) << "the square wave is there at twice the frames";
}

TEST_F(Stream, HoursOfSilenceInAFewKilobytesStreamAsSilence) {
  const Bytes flac = silence_flac(400);
  // 400 frames of 65535 samples at 2000 Hz is 26,214,000 samples, about 3.6 hours, in under 8000
  // bytes.
  ASSERT_LT(flac.size(), 8000u);
  auto s = SoundStream::open(file("silence.flac", flac), DeviceFormat{44100, 2});
  ASSERT_TRUE(s) << s.error();
  // The buffer starts at 1, so a read that leaves any sample unwritten fails the zero check.
  std::vector<int16_t> got(2048 * 2, 1);
  // 50 reads of 2048 frames is 102,400 frames, about 2.3 s at 44100 Hz, all of which must be
  // silence.
  for (int call = 0; call < 50; ++call) {
    (*s)->read(got.data(), 2048);
    for (int16_t v : got) ASSERT_EQ(v, 0);
  }
  EXPECT_FALSE((*s)->exhausted());
}

TEST_F(Stream, WhatNoDecoderTakesIsRefused) {
  // 5000 bytes of 0x55 under an .mp3 name: opening must fail with a reason rather than give a
  // stream.
  auto s = SoundStream::open(file("noise.mp3", Bytes(5000, 0x55)), DeviceFormat{44100, 2});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("cannot be decoded"), std::string::npos) << s.error();
}

}  // namespace
