// The window's sound heard through SDL's disk audio driver (audio_fixture.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio.h"
#include "audio_fixture.h"
#include "gui_pages.h"
#include "simulator.h"
#include "sound.h"

namespace fs = std::filesystem;
using namespace phonesim;
using namespace phonesim::window;

namespace {

// The bytes of [from, to) of the output hold a sample that is not 0.
bool sounds(const std::vector<int16_t>& samples, size_t from_byte, size_t to_byte) {
  // The offsets are in bytes and each sample is two bytes, so they are halved; the end is clamped
  // to the samples read.
  for (size_t i = from_byte / 2; i < std::min(samples.size(), to_byte / 2); ++i)
    if (samples[i] != 0) return true;
  return false;
}

constexpr size_t kBufferBytes = 2048 * 4;  // one device buffer: 2048 frames of two 16-bit samples

TEST_F(WindowAudio, TheRingingAlarmIsHeardUntilItsKeyAndThenOnlySilence) {
  const std::string alarm = std::string(KIT_APPLET_DIR) + "/wakebell_new.elf";
  if (!fs::exists(alarm)) GTEST_SKIP() << "no ARM applets in this build";
  // Loading the alarm applet starts its melody as exactly one playback.
  ASSERT_TRUE(sim->load_file(alarm));
  ASSERT_EQ(sim->area<Sound>()->playing().size(), 1u);
  size_t at_key = 0, end = 0;
  {
    // The Audio exists only inside this block, so it is destroyed before the file is read below.
    Result<std::unique_ptr<Audio>> audio = Audio::open();
    ASSERT_TRUE(audio) << audio.error();
    // follow returns notes about playbacks it cannot play, and heard lists the ids it mixes: here
    // nothing fails and playback 1 is heard.
    EXPECT_TRUE((*audio)->follow(*sim).empty());
    EXPECT_EQ((*audio)->heard(), std::vector<uint32_t>{1});
    let_play(8 * kBufferBytes);  // about 0.4 s
    at_key = written();
    // Key 4 closes the ringing page, which ends its playback; the next follow must then drop it
    // from what is heard.
    ASSERT_EQ(*sim->area<GuiArea>()->press_key(4), KeyOutcome::Closed);
    ASSERT_TRUE(sim->area<Sound>()->playing().empty());
    EXPECT_TRUE((*audio)->follow(*sim).empty());
    EXPECT_TRUE((*audio)->heard().empty());
    let_play(12 * kBufferBytes);
    end = written();
  }
  std::ifstream in(output(), std::ios::binary);
  // Two bytes per int16_t sample; a trailing odd byte is not read.
  std::vector<int16_t> samples(fs::file_size(output()) / 2);
  in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2));
  ASSERT_GT(at_key, 0u);
  EXPECT_TRUE(sounds(samples, 0, at_key)) << "the melody is heard while the alarm rings";
  // What was mixed before the key may still sit in the driver's buffer and the file's: three
  // buffers' worth after the key are left out of the check.
  const size_t quiet_from = at_key + 3 * kBufferBytes;
  // Of the 12 buffers played after the key, 3 are skipped, so at least 4 must remain after
  // quiet_from for the silence check to cover real output.
  ASSERT_GT(end, quiet_from + 4 * kBufferBytes);
  // The check runs to the end of the file, past `end`, so output written after that must be silent
  // too.
  EXPECT_FALSE(sounds(samples, quiet_from, samples.size() * 2)) << "only silence once the key stopped the playback";
}

TEST_F(WindowAudio, AFileThatCannotBePlayedIsANoteOnceAndSilence) {
  std::ofstream(dir.file("drive0/Sounds/broken.mp3")) << "ID3 and nothing an mp3 decoder could read";
  Result<std::unique_ptr<Audio>> audio = Audio::open();
  ASSERT_TRUE(audio) << audio.error();
  struct Case {
    std::string folder, name, said;
  };
  // Playback ids count up with each start, failures included, and the numbers in the notes follow
  // them. The last three cases are a folder that leaves the drive, a drive that is not configured,
  // and a folder named as the file.
  const Case cases[] = {
      {"0:\\Sounds\\", "missing.mp3", "playback 1 of 0:\\Sounds\\missing.mp3 is silent: the file not found"},
      {"0:\\Sounds\\", "broken.mp3", "playback 2 of 0:\\Sounds\\broken.mp3 is silent: the file cannot be decoded"},
      {"0:\\..\\", "drive0/Sounds/alarm.mp3", "playback 3 of 0:\\..\\drive0/Sounds/alarm.mp3 is silent: the file not found"},
      {"7:\\", "alarm.mp3", "playback 4 of 7:\\alarm.mp3 is silent: the file not found"},
      {"0:\\", "Sounds", "playback 5 of 0:\\Sounds is silent: the file not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + c.name);
    start(c.folder, c.name);
    std::vector<std::string> notes = (*audio)->follow(*sim);
    ASSERT_EQ(notes.size(), 1u);
    // rfind at position 0 is a starts-with test, so the note may go on after the expected text.
    EXPECT_EQ(notes[0].rfind("sound: " + c.said, 0), 0u) << notes[0];
    EXPECT_TRUE((*audio)->follow(*sim).empty()) << "told once";
  }
  EXPECT_TRUE((*audio)->heard().empty());
  // A lowercase folder and an uppercase name still find Sounds/alarm.mp3; it is playback 6, after
  // the five failures.
  start("0:\\sounds\\", "ALARM.MP3");
  EXPECT_TRUE((*audio)->follow(*sim).empty()) << "names are found whatever their case";
  EXPECT_EQ((*audio)->heard(), std::vector<uint32_t>{6});
}

TEST_F(WindowAudio, SeveralPlaybacksAreMixedEachAtItsVolume) {
  Result<std::unique_ptr<Audio>> audio = Audio::open();
  ASSERT_TRUE(audio) << audio.error();
  start("0:\\Sounds\\", "alarm.mp3", 50);
  start("0:\\Sounds\\", "alarm.mp3", 0);
  start("0:\\Sounds\\", "alarm.mp3", 10);
  EXPECT_TRUE((*audio)->follow(*sim).empty());
  EXPECT_EQ((*audio)->heard(), (std::vector<uint32_t>{1, 2, 3}));
  // The volume words 50, 0 and 10 become mixer volumes 128, 0 and 26; an id that was never started
  // gives -1.
  EXPECT_EQ((*audio)->volume(1), 128);
  EXPECT_EQ((*audio)->volume(2), 0);
  EXPECT_EQ((*audio)->volume(3), 26);
  EXPECT_EQ((*audio)->volume(4), -1);
}

TEST(WindowVolume, TheVolumeWordMapsLinearlyOntoTheMixersRange) {
  // The word scales by 128/50, rounded to nearest: 1 → 2.56 → 3, 10 → 25.6 → 26, 49 → 125.44 →
  // 125. At 50 and above, up to the largest word, it stays at 128.
  const std::pair<uint32_t, int> cases[] = {{0, 0}, {1, 3}, {10, 26}, {25, 64}, {49, 125}, {50, 128}, {51, 128},
                                            {0x80000000u, 128}, {0xFFFFFFFFu, 128}};
  for (const auto& [word, volume] : cases) EXPECT_EQ(mixer_volume(word), volume) << "word " << word;
}

}  // namespace
