// The ring modes on the real image: what each one hands over or starts, what becomes of the
// profile switched at start, and that the image never stays loaded with nothing of it left
// to run.
#include "wakebell_run.h"

namespace wakebell_test {
namespace {

class WakebellRing : public WakebellTest {
 protected:
  void start_with(const Settings& s) {
    write_file(settings_file(4), s.bytes);
    start();
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
  }
  // The profile numbers passed to fw_set_profile since the load, in order.
  std::vector<uint32_t> profiles_set() const {
    std::vector<uint32_t> out;
    for (const auto& r : calls(0xB7)) out.push_back(r.args[0]);
    return out;
  }
  uint32_t profile_at_start() const {
    const auto got = calls(0xB6);
    return got.empty() ? 0xFFFFFFFF : got[0].result;
  }
};
INSTANTIATE_TEST_SUITE_P(Images, WakebellRing, ::testing::Bool(), image_kind);

// Modes without an alarm process: nothing of the image runs after play_sound, so the image
// unloads at once, and the profile comes back only when nothing rings on.
TEST_P(WakebellRing, ModesWithoutAProcessUnloadAtOnce) {
  struct Case {
    const char* what;
    int32_t mode;
    const char* shortcut;
    uint32_t profile;
    bool alarm_clock_rang;
    bool profile_restored;  // with `profile` on
  } cases[] = {
      {"firmware alarm rings on in the first profile", 2, "", 1, true, false},
      {"unknown shortcut: nothing rings", 3, "NO_SUCH_SHORTCUT", 1, false, true},
      {"mode 7 rings nothing", 7, "", 1, false, true},
      {"mode -1 rings nothing", -1, "", 1, false, true},
      {"profile off: never touched", 7, "", 0, false, false},
      {"profile off, firmware alarm", 2, "", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_sim();
    REQUIRE_ALARM_FIRMWARE_WITHOUT_PAGE();
    Settings s;
    s.play(c.mode).profile(c.profile);
    if (*c.shortcut) s.shortcut(c.shortcut);
    start_with(s);

    EXPECT_TRUE(calls(0x107).empty()) << "no alarm process";
    EXPECT_TRUE(calls(0x137).empty()) << "no page";
    EXPECT_TRUE(calls(0x7C).empty()) << "no vibration";
    EXPECT_TRUE(calls(0x8).empty()) << "no light change";
    EXPECT_TRUE(calls(0x124).empty()) << "the name is not written";
    EXPECT_TRUE(calls(0x4A).empty()) << "no melody";
    const auto rings = calls(0x35);
    ASSERT_EQ(rings.size(), c.alarm_clock_rang ? 1u : 0u);
    if (c.alarm_clock_rang) {
      EXPECT_EQ(rings[0].args[0], 0u);
    }
    if (c.mode == 3) {
      ASSERT_EQ(calls(0x74).size(), 1u);
      EXPECT_EQ(calls(0x74)[0].result, 0u) << "the simulator knows no such shortcut";
    }

    std::vector<uint32_t> expected;
    if (c.profile) expected.push_back(0);
    if (c.profile && c.profile_restored) expected.push_back(profile_at_start() & 0xFF);
    EXPECT_EQ(profiles_set(), expected);
    expect_clean_end();
  }
}

TEST_P(WakebellRing, ShortcutNameIsReadWithinItsField) {
  // 64 letters and no zero: the name handed to the firmware stops at the field's end, and the
  // vibration power after the field is not read as part of it.
  make_sim();
  REQUIRE_ALARM_FIRMWARE_WITHOUT_PAGE();
  Settings s;
  s.play(3).shortcut(std::string(64, 'S'));
  start_with(s);
  const auto lookups = calls(0x74);
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].note.find(std::string(65, 'S')), std::string::npos) << lookups[0].note;
  expect_clean_end();
}

TEST_P(WakebellRing, ModesZeroAndOneCreateTheNamedProcessUnderTheLock) {
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    start_with(Settings().play(mode));
    ASSERT_EQ(sim->processes().size(), 1u);
    const auto& p = sim->processes()[0];
    EXPECT_TRUE(p.created_under_lock);
    EXPECT_FALSE(sim->sched_locked());
    auto name = sim->display_name(p.id);
    ASSERT_TRUE(name) << name.error();
    EXPECT_EQ(phonesim::utf16_to_utf8(*name), "wakebell");
    EXPECT_EQ(calls(0x137).size(), 1u) << "the page is created";
    EXPECT_EQ(guest_word(p.record + 40), calls(0x137)[0].result) << "the GUI id is kept in the record";
    EXPECT_FALSE(unloaded());
  }
}

}  // namespace
}  // namespace wakebell_test
