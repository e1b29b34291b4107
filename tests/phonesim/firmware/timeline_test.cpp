// The timeline: the order and ticks of what the phone did, across time passing.
#include "phone_guest.h"

using phonesim::Timeline;
using phonesim::TimelineKind;

using TimelineTest = PhoneGuestTest;

TEST_F(TimelineTest, APulseShowsEveryRequestAtTheTickItWasMade) {
  set_word(pg::pulse_ticks, 100);
  ASSERT_TRUE(svc(pg::pulse));  // on at tick 0, then every 100 ticks off, on, ...
  ASSERT_TRUE(sim->advance(250));
  // Set at tick 250, between pulse steps, from outside the applet; the check on events()[5] below
  // expects its source to read command line.
  ASSERT_TRUE(phone().set_profile_from_outside(2));
  // Running on to tick 450 adds the steps at 300 and 400 but not one at 500.
  ASSERT_TRUE(sim->advance(200));

  std::vector<std::tuple<uint64_t, TimelineKind, uint32_t>> seen;
  for (const auto& e : timeline().events()) seen.emplace_back(e.tick, e.kind, e.value);
  const std::vector<std::tuple<uint64_t, TimelineKind, uint32_t>> expected = {
      {0, TimelineKind::Vibration, 50},   {0, TimelineKind::DisplayLight, 100},
      {100, TimelineKind::Vibration, 0},  {200, TimelineKind::Vibration, 50},
      {200, TimelineKind::DisplayLight, 100}, {250, TimelineKind::Profile, 2},
      {300, TimelineKind::Vibration, 0},  {400, TimelineKind::Vibration, 50},
      {400, TimelineKind::DisplayLight, 100},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(timeline().events()[5].source, "command line");
  // The seconds column follows from the tick: 200 shows as 0.93 s and 300 as 1.39 s.
  EXPECT_EQ(phonesim::format_timeline_event(timeline().events()[4]),
            "tick      200       0.93 s  display light 100  (guest.elf)");
  EXPECT_EQ(phonesim::format_timeline_event(timeline().events()[6]),
            "tick      300       1.39 s  vibration off  (guest.elf)");
}

// Recording kCapacity + 5 events drops the five oldest, ticks 0 to 4, so the front is tick 5 and
// the back holds the last value, kCapacity + 4.
TEST(TimelineCapacity, KeepsTheLatestEventsAndCountsTheDropped) {
  Timeline t;
  for (uint32_t i = 0; i < Timeline::kCapacity + 5; ++i) t.record(i, TimelineKind::Vibration, i, "v", "");
  EXPECT_EQ(t.events().size(), Timeline::kCapacity);
  EXPECT_EQ(t.dropped(), 5u);
  EXPECT_EQ(t.events().front().tick, 5u);
  EXPECT_EQ(t.events().back().value, Timeline::kCapacity + 4);
}
