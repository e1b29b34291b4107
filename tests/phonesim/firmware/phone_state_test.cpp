// Screen size, lights, vibration, profiles, postponement, the firmware's alarm clock, shortcuts,
// the current process and the day of week, driven from guest code.
#include <climits>

#include "phone_guest.h"

using phonesim::PhoneState;
using phonesim::TimelineKind;

using PhoneStateTest = PhoneGuestTest;

// The defaults are 132 by 176; a simulator rebuilt with other options must report those instead,
// so the values come from the options and not from the guest.
TEST_F(PhoneStateTest, ScreenSizeComesFromTheOptionsThroughTheValueForm) {
  EXPECT_EQ(*svc(pg::screen_width), 132u);
  EXPECT_EQ(*svc(pg::screen_height), 176u);
  phonesim::SimulatorOptions wide;
  wide.screen_width = 240;
  wide.screen_height = 320;
  make_simulator(wide);
  load(pg::main_nothing);
  EXPECT_EQ(*svc(pg::screen_width), 240u);
  EXPECT_EQ(*svc(pg::screen_height), 320u);
  // The trace belongs to the rebuilt simulator, so only the one width call made after
  // make_simulator is counted, not the one before it.
  EXPECT_EQ(calls_named("fw_screen_width").size(), 1u);
}

TEST_F(PhoneStateTest, LightSettingsRecordHoldsTheUsersLevelsWhichTheLightsFollow) {
  const uint32_t record = *svc(pg::light_settings);
  EXPECT_EQ(record, PhoneState::kLightSettings);
  uint8_t bytes[256];
  ASSERT_TRUE(sim->cpu().read(record, bytes, sizeof bytes));
  // Byte 3 of the record holds the display level and byte 155 the keyboard level, and both start
  // at the defaults.
  EXPECT_EQ(bytes[3], PhoneState::kDefaultDisplayLevel);
  EXPECT_EQ(bytes[155], PhoneState::kDefaultKeyboardLevel);
  EXPECT_EQ(phone().display_level(), PhoneState::kDefaultDisplayLevel);

  // A host-side change rewrites both bytes of the record and moves the current levels with it, and
  // it is logged once with the command line as its source.
  phone().set_light_settings(7, 200);
  ASSERT_TRUE(sim->cpu().read(record, bytes, sizeof bytes));
  EXPECT_EQ(bytes[3], 7);
  EXPECT_EQ(bytes[155], 200);
  EXPECT_EQ(phone().display_level(), 7u);
  EXPECT_EQ(phone().keyboard_level(), 200u);
  ASSERT_EQ(timeline().of(TimelineKind::LightSettings).size(), 1u);
  EXPECT_EQ(timeline().of(TimelineKind::LightSettings)[0].source, "command line");
}

TEST_F(PhoneStateTest, SetLightChangesTheLightButNotTheSettingsRecord) {
  struct Case {
    uint32_t channel, level;
    uint32_t display, keyboard;  // current levels afterwards
    const char* note;            // "" for none
  } cases[] = {
      {0, 100, 100, 40, ""},
      {1, 0, 100, 0, ""},
      {1, 255, 100, 255, ""},
      {0, 300, 255, 255, "level 300 taken as 255"},         // held at the record's byte range
      {0, 0x10020, 32, 255, "level 65568 taken as 32"},     // a 16-bit argument: upper half ignored
      {2, 9, 32, 255, "no light on channel 2; ignored"},
      {0xFFFFFFFF, 9, 32, 255, "no light on channel 4294967295; ignored"},
  };
  // The rows run in order on one simulator, so each expected pair carries the other channel's
  // level over from earlier rows: after the second row the display is still 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " level " << c.level);
    // The third argument is the level; channel 0 moves the display level and channel 1 the
    // keyboard level.
    ASSERT_TRUE(svc(pg::set_light, {c.channel, 1, c.level, 0}));
    EXPECT_EQ(phone().display_level(), c.display);
    EXPECT_EQ(phone().keyboard_level(), c.keyboard);
    // Plain rows leave an empty note, while the clamp, the 16-bit cut and unknown channels each
    // leave one; 0x10020 keeps only its low half 0x0020, which is level 32.
    EXPECT_EQ(calls_named("fw_set_light").back().note, c.note);
  }
  // set_light never touches the settings record, which still holds the defaults after every row.
  EXPECT_EQ(phone().settings_display(), PhoneState::kDefaultDisplayLevel);
  EXPECT_EQ(phone().settings_keyboard(), PhoneState::kDefaultKeyboardLevel);
  // Ignored channels leave no mark on the timeline.
  EXPECT_EQ(timeline().of(TimelineKind::DisplayLight).size(), 3u);
  // Three rows hit channel 0 and two hit channel 1; the two unknown channels add nothing.
  EXPECT_EQ(timeline().of(TimelineKind::KeyboardLight).size(), 2u);
  // Events raised by guest calls carry the image's name as their source.
  EXPECT_EQ(timeline().of(TimelineKind::DisplayLight).back().source, "guest.elf");
}

TEST_F(PhoneStateTest, VibrationProfilesAndPostponement) {
  ASSERT_TRUE(svc(pg::set_vibration, {55}));
  EXPECT_EQ(phone().vibration(), 55u);
  ASSERT_TRUE(svc(pg::set_vibration, {0}));
  EXPECT_EQ(phone().vibration(), 0u);

  EXPECT_EQ(*svc(pg::get_profile), 0u);
  // Rows run in order, so active is the last profile accepted: 0 to 7 are taken and return 1, and
  // larger numbers return 0 and keep it. 0x103 is refused, so the whole word is checked and not
  // just its low byte.
  struct Case {
    uint32_t number, result, active;
  } cases[] = {{3, 1, 3}, {7, 1, 7}, {0, 1, 0}, {8, 0, 0}, {0x103, 0, 0}, {0xFFFFFFFF, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(*svc(pg::set_profile, {c.number}), c.result);
    EXPECT_EQ(*svc(pg::get_profile), c.active);
  }
  // The note comes from the last row, refused while profile 0 is active.
  EXPECT_EQ(calls_named("fw_set_profile").back().note, "there is no profile 4294967295; profile 0 stays");
  // Only the three accepted rows produce Profile events.
  EXPECT_EQ(timeline().of(TimelineKind::Profile).size(), 3u) << "refused numbers switch nothing";
  // The host-side switch keeps the same 0 to 7 range and refuses 8.
  EXPECT_FALSE(phone().set_profile_from_outside(8));
  ASSERT_TRUE(phone().set_profile_from_outside(5));
  EXPECT_EQ(*svc(pg::get_profile), 5u);

  // The check reads the flag the host sets, giving 1 while it is set and 0 otherwise.
  EXPECT_EQ(*svc(pg::postpone_check), 0u);
  phone().set_postponed(true);
  EXPECT_EQ(*svc(pg::postpone_check), 1u);
  phone().set_postponed(false);
  EXPECT_EQ(*svc(pg::postpone_check), 0u);
}

TEST_F(PhoneStateTest, TheFirmwaresAlarmClockRingIsCountedAndOnTheTimeline) {
  // Advancing 500 ticks first lets the event and the status line show tick 500 rather than 0.
  ASSERT_TRUE(sim->advance(500));
  ASSERT_TRUE(svc(pg::alarm_clock_ring, {0}));
  EXPECT_EQ(phone().alarm_clock_rings(), 1u);
  const auto rings = timeline().of(TimelineKind::AlarmClockRing);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].tick, 500u);
  std::string status;
  phone().status(status);
  EXPECT_NE(status.find("firmware alarm clock: ringing since tick 500"), std::string::npos) << status;
}

TEST_F(PhoneStateTest, ShortcutNamesResolveToFirmwareRoutinesThatNoteTheirRuns) {
  const auto& names = PhoneState::shortcut_names();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Each name is written at scratch offset 0 with its terminator, over the previous one. The
    // result is the stub address numbered from kShortcutServiceBase by the name's position in the
    // list.
    const uint32_t routine = *svc(pg::run_shortcut, {text_at(0, names[i])});
    EXPECT_EQ(routine, phonesim::layout::stub_address(uint32_t(PhoneState::kShortcutServiceBase + i)));
    // The run counters can be looked up by index or by name, and the two agree.
    EXPECT_EQ(phone().shortcut_runs(i), 1u);
    EXPECT_EQ(phone().shortcut_runs(names[i]), 1u);
  }
  const auto runs = timeline().of(TimelineKind::Shortcut);
  ASSERT_EQ(runs.size(), names.size());
  EXPECT_EQ(runs[0].text, "shortcut ELSE_COUNT_DOWN runs");
  EXPECT_EQ(runs[0].source, "guest.elf") << "the routine ran for the image that called it";
}

TEST_F(PhoneStateTest, UnknownShortcutNamesGiveZero) {
  // Matching is exact and case-sensitive, and a trailing space counts. The name is read through at
  // most 64 bytes: 63 letters plus the terminator fit but 64 letters do not, and "ELSE_COUNT_DOWN"
  // with 49 spaces is 15 plus 49, 64 bytes with no terminator among them.
  struct Case {
    std::string name, note;
  } cases[] = {
      {"", "\"\": no such shortcut"},
      {"else_count_down", "\"else_count_down\": no such shortcut"},
      {"ELSE_COUNT_DOWN ", "\"ELSE_COUNT_DOWN \": no such shortcut"},
      {std::string(63, 'A'), "\"" + std::string(63, 'A') + "\": no such shortcut"},
      {std::string(64, 'A'), "name not terminated within 64 bytes: no shortcut"},
      {"ELSE_COUNT_DOWN" + std::string(49, ' '), "name not terminated within 64 bytes: no shortcut"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(*svc(pg::run_shortcut, {text_at(0, c.name)}), 0u);
    EXPECT_EQ(calls_named("fw_shortcut_function").back().note, c.note);
  }
  // None of the refused names produce a Shortcut event.
  EXPECT_TRUE(timeline().of(TimelineKind::Shortcut).empty());
}

TEST_F(PhoneStateTest, CurrentProcessIsTheHandlersProcessOrTheLauncher) {
  // Outside any handler the launcher is reported as current.
  EXPECT_EQ(*svc(pg::current_process, {1}), PhoneState::kLauncherId);
  load(pg::applet_main);
  ASSERT_EQ(sim->processes().size(), 1u);
  const uint32_t pid = sim->processes()[0].id;
  // While handling message 1 the guest stores what the service returns in seen_pid, which must be
  // the process being handled.
  ASSERT_TRUE(sim->send_message(pid, 1, 0));
  EXPECT_EQ(word(pg::seen_pid), pid);
  EXPECT_EQ(*svc(pg::current_process, {1}), PhoneState::kLauncherId) << "back at the top level";

  // A root-level creation stands the queue's first process as the current one.
  ASSERT_TRUE(sim->cpu().write32(phonesim::layout::kProcessQueue + 4, phonesim::layout::kIdleProcess));
  // With the idle process written as the queue's first entry, the service reports the idle id
  // instead of the launcher.
  EXPECT_EQ(*svc(pg::current_process, {1}), PhoneState::kIdleId);
}

TEST_F(PhoneStateTest, DayOfWeekFromTheDateRecordAcrossTheCalendar) {
  // Weekday counts from Monday as 0, and calendar marks the rows whose firmware note must stay
  // empty.
  struct Case {
    int32_t year;
    uint8_t month, day;
    uint32_t weekday;  // 0 Monday
    bool calendar;
  } cases[] = {
      {2024, 3, 4, 0, true},  {2024, 3, 5, 1, true},  {2024, 3, 6, 2, true},   {2024, 3, 7, 3, true},
      {2024, 3, 8, 4, true},  {2024, 3, 9, 5, true},  {2024, 3, 10, 6, true},  {2000, 2, 29, 1, true},
      {1900, 3, 1, 3, true},  {999, 12, 31, 1, true}, {1, 1, 1, 0, true},      {0, 1, 1, 5, true},
      {1582, 10, 15, 4, true}, {9999, 12, 31, 4, true}, {-1, 12, 31, 4, true},
      // Outside the calendar: counted on as a date counter runs over.
      {2023, 13, 1, 0, false},  // 2024-01-01
      {2024, 0, 1, 4, false},   // 2023-12-01
      {2024, 3, 0, 3, false},   // 2024-02-29
      {2024, 1, 32, 3, false},  // 2024-02-01
      {2023, 2, 29, 2, false},  // 2023-03-01
      {2024, 255, 255, 4, false},  // 2045-03-01 plus 254 days: 2045-11-10
      {INT32_MAX, 12, 31, phonesim::day_of_week(INT32_MAX, 12, 31), true},
      {INT32_MIN, 1, 1, phonesim::day_of_week(INT32_MIN, 1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << "-" << int(c.month) << "-" << int(c.day));
    // Each row writes an 8-byte date record at scratch: the year as a 4-byte integer at offset 0,
    // the month at byte 4, the day at byte 5 and the rest zero.
    uint8_t date[8] = {};
    std::memcpy(date, &c.year, 4);
    date[4] = c.month;
    date[5] = c.day;
    const uint32_t a = at(pg::scratch);
    ASSERT_TRUE(sim->cpu().write(a, date, sizeof date));
    const uint32_t w = *svc(pg::day_of_week, {a});
    // Rows outside the calendar roll over: day 0 of March 2024 is taken as 29 February, a
    // Thursday, so 3. The extreme years are checked against the host's own day_of_week rather than
    // a written value.
    EXPECT_EQ(w, c.weekday);
    // Every result, whether rolled over or extreme, stays within 0 to 6.
    EXPECT_LT(w, 7u);
    EXPECT_EQ(calls_named("fw_day_of_week").back().note.empty(), c.calendar);
  }
}

TEST_F(PhoneStateTest, DayOfWeekHookForcesAnyIndex) {
  const uint32_t a = at(pg::scratch);
  const uint8_t date[8] = {0xE8, 0x07, 0, 0, 3, 4};  // 2024-03-04, a Monday
  ASSERT_TRUE(sim->cpu().write(a, date, sizeof date));
  // The forced value comes back as given, even 7 or 0xFFFFFFFF, which no computed weekday can be.
  for (uint32_t forced : {7u, 0xFFFFFFFFu, 3u}) {
    phone().force_day_of_week(forced);
    EXPECT_EQ(*svc(pg::day_of_week, {a}), forced);
  }
  // Clearing the hook brings back the computed result, Monday for 2024-03-04.
  phone().force_day_of_week(std::nullopt);
  EXPECT_EQ(*svc(pg::day_of_week, {a}), 0u);
}

TEST_F(PhoneStateTest, BadPointersFaultNamingTheService) {
  using phonesim::layout::kFwDataBase;
  using phonesim::layout::kFwDataSize;
  const uint32_t last = kFwDataBase + kFwDataSize;  // first byte past mapped memory
  // A date at last minus 4 has only four of its eight bytes mapped, so reading the record fails.
  struct Case {
    const char* label;
    pg::Symbol routine;
    std::function<std::vector<uint32_t>()> args;
    const char* service;
    const char* what;
  } cases[] = {
      {"null name", pg::shortcut_function, [] { return std::vector<uint32_t>{0}; }, "fw_shortcut_function",
       "cannot read the shortcut name"},
      {"wild name", pg::shortcut_function, [] { return std::vector<uint32_t>{0x20000000}; }, "fw_shortcut_function",
       "cannot read the shortcut name"},
      {"name running off memory",
       pg::shortcut_function,
       [&] {
         // Ten 'E' bytes fill the last ten mapped bytes, so the name has no terminator before
         // memory ends.
         const std::string tail(10, 'E');
         sim->cpu().write(last - 10, tail.data(), tail.size());
         return std::vector<uint32_t>{last - 10};
       },
       "fw_shortcut_function", "not terminated before it"},
      {"null date", pg::day_of_week, [] { return std::vector<uint32_t>{0}; }, "fw_day_of_week", "cannot read the date record"},
      {"date off the end", pg::day_of_week, [&] { return std::vector<uint32_t>{last - 4}; }, "fw_day_of_week",
       "cannot read the date record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case reruns the fixture setup because a fault leaves the simulator halted, as checked
    // below. args() is evaluated after it, so the lambda's write lands in the fresh state.
    SetUp();
    expect_fault(svc(c.routine, c.args()), c.service, c.what);
    EXPECT_TRUE(sim->halted());
  }
}
