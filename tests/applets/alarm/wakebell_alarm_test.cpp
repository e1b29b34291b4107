// The alarm's life on the real image: start-up, the wait, the pulse on the timeline, the
// melody, and what the close puts back.
#include "phone_state.h"
#include "sound.h"
#include "timeline.h"
#include "wakebell_run.h"

namespace wakebell_test {
namespace {

using phonesim::PhoneState;
using phonesim::Sound;
using phonesim::Timeline;
using phonesim::TimelineEvent;
using phonesim::TimelineKind;

// Delay in ticks that a postponed ring waits: the first test checks that nothing has happened one
// tick before it and that the process and the playback appear at exactly this count.
constexpr uint64_t kWait = 64800;

// The accessors look up the areas through `sim` on every call, so they follow a simulator that
// make_sim has recreated inside a loop.
class WakebellAlarm : public WakebellTest {
 protected:
  PhoneState& phone() { return *sim->area<PhoneState>(); }
  Sound& sound() { return *sim->area<Sound>(); }
  Timeline& timeline() { return phonesim::timeline_of(*sim); }

  // The settings file on drive 4 is written before start(), because the image's main runs during
  // the load; a halt right after loading fails the test with the fault report.
  void start_with(const Settings& s) {
    write_file(settings_file(4), s.bytes);
    start();
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
  }
  // Events of the alarm image, from `from` up to and including `to`.
  std::vector<TimelineEvent> events(uint64_t from, uint64_t to) {
    std::vector<TimelineEvent> out;
    // Both bounds are inclusive, so events(t0, t0) returns only what happened on the start tick,
    // and light-settings events are dropped so only the image's own changes remain.
    for (const TimelineEvent& e : timeline().events())
      if (e.tick >= from && e.tick <= to && e.kind != TimelineKind::LightSettings) out.push_back(e);
    return out;
  }
};
// Each test runs twice, the Bool parameter choosing the full or the reduced image, and image_kind
// names the two instances.
INSTANTIATE_TEST_SUITE_P(Images, WakebellAlarm, ::testing::Bool(), image_kind);

TEST_P(WakebellAlarm, PostponedRingWaitsTheWholeDelayWithoutAskingAgain) {
  REQUIRE_ALARM_FIRMWARE();
  // Profile 4 is set from outside beforehand, so the switch to profile 0 made at start can be
  // seen.
  ASSERT_TRUE(phone().set_profile_from_outside(4));
  phone().set_postponed(true);
  start_with(Settings().play(0).melody("0:\\Sounds\\alarm.mp3"));
  // The melody file is written only after start, yet it plays when the wait ends, so it need not
  // exist at load time.
  write_file(drive(0) / "Sounds" / "alarm.mp3", "ID3");
  EXPECT_EQ(phone().profile(), 0u) << "the first profile is switched to before the wait";
  const uint64_t t0 = sim->clock().ticks();

  // One tick short of the delay there must be no process, no playback and no calls to services
  // 0x7C or 0x8.
  ASSERT_TRUE(sim->advance(kWait - 1));
  EXPECT_TRUE(sim->processes().empty());
  EXPECT_TRUE(sound().playbacks().empty());
  EXPECT_TRUE(calls(0x7C).empty() && calls(0x8).empty()) << "nothing audible or visible";
  // Clearing the postponement before the last tick changes nothing: the ring still starts at kWait
  // and 0x6E has been called once, so the flag is not asked again during the wait.
  phone().set_postponed(false);
  ASSERT_TRUE(sim->advance(1));
  ASSERT_EQ(sim->processes().size(), 1u) << "the ring starts after exactly " << kWait << " ticks";
  EXPECT_EQ(calls(0x6E).size(), 1u) << "the postponement is asked once";
  ASSERT_EQ(sound().playbacks().size(), 1u);
  // For example, a load at tick t0 gives a playback start of t0 + 64800.
  EXPECT_EQ(sound().playbacks()[0].start, t0 + kWait);
  EXPECT_TRUE(sound().playbacks()[0].playing());
}

TEST_P(WakebellAlarm, PulseAlternatesEveryHundredTicksOverManyCycles) {
  // With power 0 the on-phases set no vibration, so only the vibration-off events and the two
  // light events are expected.
  for (uint32_t power : {50u, 0u}) {
    SCOPED_TRACE(power);
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    phone().set_light_settings(30, 20);
    start_with(Settings().vibra(power));
    ASSERT_EQ(sim->processes().size(), 1u);
    const uint64_t t0 = sim->clock().ticks();
    const auto at_start = events(t0, t0);
    // The on-phase begins at once: the page's creation may set the lights too, but the pulse's
    // own calls come last, display before keyboard.
    ASSERT_GE(at_start.size(), 2u);
    EXPECT_EQ(at_start[at_start.size() - 2].kind, TimelineKind::DisplayLight);
    EXPECT_EQ(at_start.back().kind, TimelineKind::KeyboardLight);

    ASSERT_TRUE(sim->advance(1000));
    std::vector<std::tuple<uint64_t, TimelineKind, uint32_t>> got, want;
    // Ticks are made relative to t0, so they can be compared with the fixed schedule built below.
    for (const TimelineEvent& e : events(t0 + 1, t0 + 1000)) got.emplace_back(e.tick - t0, e.kind, e.value);
    // Off-phases at 100, 300, 500, 700 and 900 set the vibration to 0. Each is followed 100 ticks
    // later by an on-phase at 200, 400 and so on up to 1000, which sets the vibration to the
    // chosen power and both lights to 100.
    for (uint64_t t = 100; t <= 1000; t += 200) {
      want.emplace_back(t, TimelineKind::Vibration, 0);
      if (t + 100 > 1000) break;
      if (power) want.emplace_back(t + 100, TimelineKind::Vibration, power);
      want.emplace_back(t + 100, TimelineKind::DisplayLight, 100);
      want.emplace_back(t + 100, TimelineKind::KeyboardLight, 100);
    }
    EXPECT_EQ(got, want);
  }
}

TEST_P(WakebellAlarm, PlaysTheMelodyFileSplitIntoFolderAndName) {
  // The melody field is 128 bytes. The last case fills it completely: 10 characters of
  // "0:\Sounds\" plus 118 x's make 128, which leaves no terminating zero.
  struct Case {
    const char* what;
    std::string setting;   // the melody field
    bool plays;
    std::string folder, name;
  } cases[] = {
      {"the usual path", "0:\\Sounds\\alarm.mp3", true, "0:\\Sounds\\", "alarm.mp3"},
      {"the file at the drive's root", "0:\\alarm.mp3", true, "0:\\", "alarm.mp3"},
      {"a missing file plays nothing", "0:\\Sounds\\gone.mp3", false, "", ""},
      // The header after the field begins with a byte 4, which a read past the field would add.
      {"128 letters, no zero in the field", "0:\\Sounds\\" + std::string(118, 'x'), true, "0:\\Sounds\\",
       std::string(118, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    // All three files exist in every case, so only the setting decides the outcome; gone.mp3 is
    // never written.
    write_file(drive(0) / "Sounds" / "alarm.mp3", "ID3");
    write_file(drive(0) / "alarm.mp3", "ID3");
    write_file(drive(0) / "Sounds" / std::string(118, 'x'), "ID3");
    start_with(Settings().play(0).volume(77).melody(c.setting));
    ASSERT_EQ(sim->processes().size(), 1u);
    // The image's `tmp` static holds 1 when a playback started and 0 when the file was missing.
    EXPECT_EQ(guest_word(at("tmp")), c.plays ? 1u : 0u);
    ASSERT_EQ(sound().playbacks().size(), c.plays ? 1u : 0u);
    if (!c.plays) continue;
    const auto& p = sound().playbacks()[0];
    EXPECT_EQ(p.folder, c.folder);
    EXPECT_EQ(p.name, c.name);
    // The fourth option word carries the configured volume, 77 here, unchanged.
    EXPECT_EQ(p.options, (std::array<uint32_t, 8>{1, 0, 0, 77, 0x80000000u, 1, 0, 0}))
        << "volume 77 passes unclamped";
    EXPECT_EQ(p.kind, 0xCu);
    EXPECT_EQ(p.flags, 0x174u);
    // The playback is owned by the process that the first 0x145 call returned.
    EXPECT_EQ(p.process, calls(0x145).at(0).result);
  }
}

TEST_P(WakebellAlarm, StandardMelodyComesFromTheProfileFile) {
  // Folder lengths count the whole part before the file name: "0:\" (3) + 123 f's + "\" (1) = 127
  // is accepted, and one f more makes 128, which is refused.
  struct Case {
    const char* what;
    std::optional<std::string> profile;  // the profile file's text; nullopt: no file
    std::optional<std::string> played;   // folder + name, or nothing
  } cases[] = {
      {"CR LF", "[Profile1]\r\nAlarm_Clock_3=0:\\Sounds\\a.mp3\r\nOther=1\r\n", "0:\\Sounds\\a.mp3"},
      {"LF", "[Profile1]\nAlarm_Clock_3=0:\\Sounds\\a.mp3\nOther=1\n", "0:\\Sounds\\a.mp3"},
      {"last line without an end", "X=1\nAlarm_Clock_3=0:\\Sounds\\a.mp3", "0:\\Sounds\\a.mp3"},
      {"the first of two", "Alarm_Clock_3=0:\\Sounds\\b.mp3\nAlarm_Clock_3=0:\\Sounds\\a.mp3\n", "0:\\Sounds\\b.mp3"},
      {"anywhere on its line", "Profile2.Alarm_Clock_3=0:\\b.mp3\n", "0:\\b.mp3"},
      {"empty value", "Alarm_Clock_3=\r\n", std::nullopt},
      {"no key", "Alarm_Clock_2=0:\\Sounds\\a.mp3\n", std::nullopt},
      {"empty file", "", std::nullopt},
      {"no file", std::nullopt, std::nullopt},
      {"a folder part of 127 characters", "Alarm_Clock_3=0:\\" + std::string(123, 'f') + "\\a.mp3\n",
       "0:\\" + std::string(123, 'f') + "\\a.mp3"},
      // Cutting it would name another folder: refused.
      {"a folder part of 128 characters", "Alarm_Clock_3=0:\\" + std::string(124, 'f') + "\\a.mp3\n", std::nullopt},
      {"no backslash", "Alarm_Clock_3=a.mp3\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    write_file(drive(0) / "Sounds" / "a.mp3", "ID3");
    write_file(drive(0) / "Sounds" / "b.mp3", "ID3");
    write_file(drive(0) / "b.mp3", "ID3");
    write_file(drive(0) / std::string(123, 'f') / "a.mp3", "ID3");
    // Both long-folder files exist, so a refusal cannot come from a missing file.
    write_file(drive(0) / std::string(124, 'f') / "a.mp3", "ID3");
    if (c.profile) write_file(drive(0) / "system" / "hmi" / "profile.pd", *c.profile);
    // Mode 1 takes its melody from the Alarm_Clock_3 entry of profile.pd on drive 0.
    start_with(Settings().play(1));
    ASSERT_EQ(sim->processes().size(), 1u);
    if (c.played) {
      ASSERT_EQ(sound().playbacks().size(), 1u);
      EXPECT_EQ(sound().playbacks()[0].path(), *c.played);
      EXPECT_EQ(sound().playbacks()[0].volume(), 10u);
    } else {
      EXPECT_TRUE(sound().playbacks().empty()) << sound().playbacks()[0].path();
    }
  }
}

}  // namespace
}  // namespace wakebell_test
