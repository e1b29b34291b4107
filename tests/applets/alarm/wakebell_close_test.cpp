// Dismissing the alarm on the real image: the key closes the page, message 152 ends the
// process, and the close stops the pulse and the melody, puts the lights and the profile back
// and unloads the image, leaving the heap as it was. Also the same ending when memory runs out
// at any allocation, and on corrupted settings files.
#include <random>

#include "gui_pages.h"
#include "memory.h"
#include "phone_state.h"
#include "sound.h"
#include "timeline.h"
#include "wakebell_run.h"

namespace wakebell_test {
namespace {

using phonesim::AllocFaults;
using phonesim::GuiArea;
using phonesim::KeyOutcome;
using phonesim::PhoneState;
using phonesim::Sound;

constexpr uint32_t kRightSoft = 4;

class WakebellClose : public WakebellTest {
 protected:
  PhoneState& phone() { return *sim->area<PhoneState>(); }
  Sound& sound() { return *sim->area<Sound>(); }
  GuiArea& gui() { return *sim->area<GuiArea>(); }

  void ring(const Settings& s) {
    write_file(drive(0) / "Sounds" / "alarm.mp3", "ID3");
    write_file(settings_file(4), s.bytes);
    start();
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
  }
  // Presses the dismissing key if a page is up; true when one was.
  bool dismiss() {
    if (gui().pages().empty()) return false;
    auto r = gui().press_key(kRightSoft);
    EXPECT_TRUE(r) << r.error();
    EXPECT_EQ(r ? *r : KeyOutcome::NoPage, KeyOutcome::Closed);
    return true;
  }
};
INSTANTIATE_TEST_SUITE_P(Images, WakebellClose, ::testing::Bool(), image_kind);

TEST_P(WakebellClose, TheKeyEndsEverythingAndRestoresWhatWasSaved) {
  REQUIRE_ALARM_FIRMWARE();
  phone().set_light_settings(30, 20);
  ASSERT_TRUE(phone().set_profile_from_outside(3));
  ring(Settings().play(0).vibra(60));
  ASSERT_EQ(sim->processes().size(), 1u);
  ASSERT_EQ(gui().pages().size(), 1u);
  const uint32_t pid = sim->processes()[0].id;
  const uint32_t page = gui().pages()[0].id;
  ASSERT_EQ(sound().playing().size(), 1u);

  ASSERT_TRUE(sim->advance(350));  // inside an off-phase... then an on-phase at 400
  ASSERT_TRUE(sim->advance(60));
  EXPECT_EQ(phone().vibration(), 60u) << "an on-phase is running";
  // The user changes the light settings while the alarm rings: the close still puts back the
  // levels saved at start.
  phone().set_light_settings(200, 210);

  // What must change nothing: other keys, message 152 for another page, other messages.
  for (uint32_t key : {5u, 1u, 26u}) {
    auto r = gui().press_key(key);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, KeyOutcome::Kept) << key;
  }
  for (auto [code, data] : {std::pair<int16_t, uint32_t>{152, page + 1}, {152, 0}, {153, page}, {-152, page}}) {
    auto r = sim->send_message(pid, code, 0, data);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, 1u) << "every message is answered with 1";
  }
  ASSERT_EQ(sim->processes().size(), 1u);
  EXPECT_EQ(guest_word(sim->processes()[0].record + 16), 0u) << "state word unchanged";

  const uint64_t before_close = sim->trace().total();
  ASSERT_TRUE(dismiss());
  EXPECT_TRUE(gui().pages().empty());
  expect_clean_end();
  EXPECT_TRUE(sound().playing().empty()) << "the melody stopped";
  EXPECT_EQ(phone().vibration(), 0u);
  EXPECT_EQ(phone().display_level(), 30u);
  EXPECT_EQ(phone().keyboard_level(), 20u);
  EXPECT_EQ(phone().profile(), 3u);

  // The close stops the pulse first, so no phase runs after it.
  std::vector<uint32_t> order;
  for (const auto& r : sim->trace().since(before_close))
    if (r.number == 0x18C || r.number == 0x7C || r.number == 0x8 || r.number == 0xB7 || r.number == 0x226 ||
        r.number == 0x171)
      order.push_back(r.number);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x18C, 0x7C, 0x8, 0x8, 0xB7, 0x226, 0x171}));
  const size_t events = phonesim::timeline_of(*sim).events().size();
  ASSERT_TRUE(sim->advance(1000));
  EXPECT_EQ(phonesim::timeline_of(*sim).events().size(), events) << "nothing happens after the close";
}

TEST_P(WakebellClose, ProfileOffIsNeverTouchedAndNoPlaybackStopsHandleZero) {
  REQUIRE_ALARM_FIRMWARE();
  ASSERT_TRUE(phone().set_profile_from_outside(5));
  ring(Settings().play(0).profile(0).melody("0:\\Sounds\\none.mp3"));
  EXPECT_TRUE(sound().playbacks().empty());
  ASSERT_TRUE(dismiss());
  expect_clean_end();
  EXPECT_TRUE(calls(0xB7).empty());
  EXPECT_EQ(phone().profile(), 5u);
  ASSERT_EQ(calls(0x226).size(), 1u);
  EXPECT_EQ(calls(0x226)[0].args[0], 0u);
}

// Every fw_alloc and fw_alloc_ws of a whole life refused in turn: the applet must not fault, must still end
// (with the key, or at once when it could not put up its page) and must leave nothing behind.
TEST_P(WakebellClose, EachAllocationFailingInTurnStillEndsCleanly) {
  unsigned runs = 0, refused = 0;
  for (uint64_t n = 1; n <= 12; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    write_file(drive(0) / "system" / "hmi" / "profile.pd", "Alarm_Clock_3=0:\\Sounds\\alarm.mp3\r\n");
    sim->area<AllocFaults>()->fail_call(n);
    ring(Settings().play(1));
    ASSERT_TRUE(sim->advance(250));
    dismiss();
    expect_clean_end();
    EXPECT_TRUE(sound().playing().empty());
    EXPECT_EQ(phone().vibration(), 0u);
    ++runs;
    refused += sim->area<AllocFaults>()->refused();
  }
  // Settings buffer, page record, page text, profile text, folder and name of the melody.
  EXPECT_GE(refused, 6u);
  RecordProperty("runs", int(runs));
  RecordProperty("refused", int(refused));
}

TEST_P(WakebellClose, NoPageRecordEndsTheProcessAtOnceWithNothingRinging) {
  // The settings buffer is the first allocation; the page's record is the second.
  REQUIRE_ALARM_FIRMWARE_WITHOUT_PAGE();
  phone().set_light_settings(30, 20);
  sim->area<AllocFaults>()->fail_call(2);
  ring(Settings().play(0));
  EXPECT_EQ(calls(0x107).size(), 1u) << "the process was created";
  EXPECT_TRUE(calls(0x137).empty()) << "but had no page";
  EXPECT_TRUE(sound().playbacks().empty()) << "so nothing rings that nobody could dismiss";
  expect_clean_end();
  EXPECT_EQ(phone().display_level(), 30u);
}

TEST_P(WakebellClose, CorruptedSettingsFilesNeverFaultOrLeak) {
  std::mt19937 random(20240303);
  unsigned runs = 0;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("seeded run " + std::to_string(i));
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    std::vector<uint8_t> bytes = default_settings_bytes();
    // Corrupt a few spans: text fields lose their zeros, numbers take any value, the mode
    // lands often on the modes that read the texts.
    for (int k = 0; k < 6; ++k) {
      const size_t at = random() % 600, len = 1 + random() % 80;
      for (size_t j = at; j < std::min<size_t>(600, at + len); ++j) bytes[j] = uint8_t(random());
    }
    const int32_t modes[] = {0, 1, 3, int32_t(random())};
    Settings s;
    s.bytes = bytes;
    s.play(modes[random() % 4]);
    if (random() % 2) s.text(kMelodyAt, 128, std::string(128, char('A' + random() % 26)));
    if (random() % 2) s.text(kShortcutAt, 64, std::string(64, char('a' + random() % 26)));
    ring(s);
    ASSERT_TRUE(sim->advance(300));
    dismiss();
    expect_clean_end();
    ++runs;
  }
  RecordProperty("runs", int(runs));
}

}  // namespace
}  // namespace wakebell_test
