// End to end with the real programs: phonesim runs wakebell, which writes its settings file on
// drive 4; bcfg switches that file to another melody in mode "file" without vibration; a
// second run plays that melody, and the timeline shows no vibration.
#include <gtest/gtest.h>

#include <sstream>

#include "settings_files.h"
#include "temp_dir.h"

namespace bcfg_test {
namespace {

#ifdef KIT_APPLET_DIR
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

TEST(EndToEnd, TheAlarmRingsWithTheSettingsBcfgWrote) {
  for (const char* image : {"wakebell.elf", "wakebell_new.elf"}) {
    SCOPED_TRACE(image);
    TempDir dir;
    fs::create_directories(dir.path() / "d0" / "Sounds");
    fs::create_directories(dir.path() / "d4" / "VIze" / "alarm");
    write_text(dir.path() / "d0" / "Sounds" / "dawn.mp3", "ID3");
    const std::string settings = (dir.path() / "d4" / "VIze" / "alarm" / "alarm_melody.bcfg").string();
    const std::vector<std::string> phone = {std::string(KIT_APPLET_DIR) + "/" + image,
                                            "--drive", "0=" + (dir.path() / "d0").string(),
                                            "--drive", "4=" + (dir.path() / "d4").string(),
                                            "advance", "2s", "timeline"};

    const Outcome first = program(PHONESIM_PATH, phone);
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(read_file(settings), default_settings_bytes()) << "the alarm wrote its defaults";
    EXPECT_EQ(lines_with(first.out, "vibration 50").size(), 3u) << first.out;
    EXPECT_TRUE(lines_with(first.out, "playback").empty()) << "no profile file: the standard melody is silent";

    const Outcome set = program(BCFG_PATH, {"set", settings, "use=file", "melody=0:\\Sounds\\dawn.mp3", "vibra power=0"});
    ASSERT_EQ(set.status, 0) << set.out;

    const Outcome second = program(PHONESIM_PATH, phone);
    ASSERT_EQ(second.status, 0) << second.out;
    const auto plays = lines_with(second.out, "playback 1 of 0:\\Sounds\\dawn.mp3 at volume 10 starts");
    EXPECT_EQ(plays.size(), 1u) << second.out;
    const auto vibrations = lines_with(second.out, "vibration");
    EXPECT_EQ(vibrations.size(), 2u) << second.out;  // the off-phases at 100 and 300 ticks
    for (const std::string& line : vibrations) EXPECT_NE(line.find("vibration off"), std::string::npos) << line;
  }
}
#endif

}  // namespace
}  // namespace bcfg_test
