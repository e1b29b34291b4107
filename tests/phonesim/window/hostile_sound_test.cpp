// Sound files that attack the window's budget, each started as playbacks and followed as a
// window frame follows them, on SDL's disk audio driver (which takes samples at the pace of
// real time): every case must end with its playbacks heard or refused with a note, within the
// window's 768 MiB (this process's own peak, getrusage). Before, each file was decoded whole
// first: the FLAC of silence frames below took gigabytes and seconds, the 32 playbacks of one
// WAV over a gigabyte in one frame. bench/hostile_runs.sh runs each row alone and shows its
// time, its peak memory and its longest frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "audio.h"
#include "audio_fixture.h"
#include "measured_run.h"
#include "sound_files.h"
#include "simulator.h"
#include "sound.h"

namespace fs = std::filesystem;
using namespace phonesim;
using namespace phonesim::window;

namespace {

using namespace sound_files;

void write(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct Row {
  const char* name;
  const char* file;  // in drive 0's Sounds folder
  std::function<void(const fs::path& sounds)> make;
  int playbacks;      // started at once, in one frame
  const char* note;   // each playback's note, or "" when each is heard
};

const Row kRows[] = {
    {"flac_of_silence_frames", "silence.flac", [](const fs::path& d) { write(d / "silence.flac", silence_flac(400)); },
     1, ""},
    {"mp3_of_16_mib", "long.mp3",
     [](const fs::path& d) {
       std::ifstream in(d / "alarm.mp3", std::ios::binary);
       const Bytes one{std::istreambuf_iterator<char>(in), {}};
       Bytes many;
       while (many.size() + one.size() <= Audio::kMaxFileBytes) many.insert(many.end(), one.begin(), one.end());
       write(d / "long.mp3", many);
     },
     1, ""},
    {"wav_played_32_times_at_once", "tones.wav",
     [](const fs::path& d) {
       Bytes samples(1700 * 1024);
       for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 20) % 2 ? 0xC0 : 0x40;  // a 200 Hz square
       write(d / "tones.wav", wav(1, 8000, 8, samples));
     },
     int(Sound::kMaxPlaying), ""},
    {"wav_of_9_channels", "nine.wav", [](const fs::path& d) { write(d / "nine.wav", wav(9, 8000, 16, Bytes(18 * 100))); },
     1, "has 9 channels; the window plays 1 to 8"},
    {"wav_at_1_hz", "slow.wav", [](const fs::path& d) { write(d / "slow.wav", wav(1, 1, 16, Bytes(200))); }, 1,
     "has a sample rate of 1 Hz; the window plays 1000 to 384000"},
    {"wav_without_samples", "empty.wav", [](const fs::path& d) { write(d / "empty.wav", wav(1, 8000, 16, {})); }, 1,
     "holds no sound"},
    {"fifo_as_a_melody", "fifo.mp3", [](const fs::path& d) { ::mkfifo((d / "fifo.mp3").c_str(), 0600); }, 1,
     "not a file"},
    {"file_larger_than_16_mib", "huge.mp3",
     [](const fs::path& d) { fs::resize_file((std::ofstream(d / "huge.mp3"), d / "huge.mp3"), Audio::kMaxFileBytes + 1); },
     1, "larger than 16 MiB, too large for the window"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class HostileSound : public WindowAudio, public ::testing::WithParamInterface<Row> {};

constexpr uint64_t kWindowBound = 768u << 20;

TEST_P(HostileSound, EndsWithinTheWindowsBudget) {
  const Row& row = GetParam();
  row.make(dir.path() / "drive0" / "Sounds");
  Result<std::unique_ptr<Audio>> audio = Audio::open();
  ASSERT_TRUE(audio) << audio.error();
  restart_peak_rss();

  for (int i = 0; i < row.playbacks; ++i) ASSERT_NE(start("0:\\Sounds\\", row.file, 50), 0u);
  const auto before = std::chrono::steady_clock::now();
  const std::vector<std::string> notes = (*audio)->follow(*sim);
  const auto frame = std::chrono::steady_clock::now() - before;
  // Shown, not asserted: bench/hostile_runs.sh reports it.
  std::printf("longest frame: %.1f ms\n", std::chrono::duration<double, std::milli>(frame).count());

  if (*row.note) {
    ASSERT_EQ(notes.size(), size_t(row.playbacks));
    for (const std::string& n : notes) EXPECT_NE(n.find(row.note), std::string::npos) << n;
    EXPECT_TRUE((*audio)->heard().empty());
  } else {
    EXPECT_TRUE(notes.empty()) << notes[0];
    EXPECT_EQ((*audio)->heard().size(), size_t(row.playbacks));
  }
  // The device takes a third of a second, decoding every playback as it goes.
  const uintmax_t until = written() + 8 * 2048 * 4;
  let_play(8 * 2048 * 4);
  EXPECT_GE(written(), until) << "the device's thread fell behind";
  EXPECT_LT(peak_rss(), kWindowBound);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileSound, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
