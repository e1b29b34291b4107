// The ring's exact service calls on the real image, mode by mode: every number after the
// postponement question, in order, until the start has run out, so that any call the
// firmware does not expect (a copy of a settings field, say) shows at once.
#include "phone_state.h"
#include "wakebell_run.h"

namespace wakebell_test {
namespace {

using Calls = std::vector<uint32_t>;

Calls operator+(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The alarm process created under the lock: the name, the process, its page record, the page
// (which puts itself up and draws at once), the pulse's first on-phase, the lock released.
const Calls kCreated = Calls{0x146, 0x124, 0x107, 0x14, 0x11D, 0x8015, 0x137} +
                       // the page: its text, the lights, the focus hook, then the drawing of
                       // background, picture, label, time, date and weekday
                       Calls{0x125, 0x8,   0x8,   0x17F, 0x12E, 0x12E, 0x150, 0x12E, 0x12E, 0x133, 0x151,
                             0x14B, 0x12A, 0xB4,  0x124, 0x12E, 0x12E, 0x14C, 0x124, 0x12E, 0x12E, 0x14C,
                             0x124, 0x12E, 0x12E, 0x14C, 0xB4,  0xB5,  0x124, 0x12E, 0x12E, 0x14C} +
                       Calls{0x7C, 0x8, 0x8, 0x4D, 0x147};
// Play on a file that fw_file_stat finds: two wide strings, the split at the last backslash,
// the options, the process id, the playback, the strings released.
const Calls kPlayed = {0x84, 0x125, 0x125, 0x117, 0x16C, 0x116, 0x16C, 0x11D, 0x145, 0x4A, 0x129, 0x129};
// The profile file sized, opened, read into a buffer, closed and searched; the buffer freed
// after the melody.
const Calls kProfileRead = {0x84, 0xA, 0x14, 0xB, 0xD, 0x118};
// With no alarm process the image hands its unload to the firmware, which runs it later.
const Calls kUnloaded = {0x171, 0x8015, 0x15};
const uint32_t kShortcutRoutine = phonesim::PhoneState::kShortcutServiceBase;  // the known shortcut runs

class WakebellTrace : public WakebellTest {
 protected:
  Calls ring_calls() const {
    Calls out;
    bool after = false;
    for (const auto& r : sim->trace().since(calls_before)) {
      if (after) out.push_back(r.number);
      after = after || r.number == 0x6E;
    }
    return out;
  }
};
INSTANTIATE_TEST_SUITE_P(Images, WakebellTrace, ::testing::Bool(), image_kind);

TEST_P(WakebellTrace, EachRingModeMakesExactlyItsCalls) {
  struct Case {
    const char* what;
    int32_t mode;
    const char* melody;
    const char* shortcut;
    Calls calls;
  } cases[] = {
      {"mode 0, file present", 0, "0:\\Sounds\\alarm.mp3", "ELSE_COUNT_DOWN", kCreated + kPlayed},
      // Nothing after the failed stat: no copy of the path, nothing else.
      {"mode 0, file missing", 0, "0:\\Sounds\\gone.mp3", "ELSE_COUNT_DOWN", kCreated + Calls{0x84}},
      {"mode 1", 1, "0:\\Sounds\\gone.mp3", "ELSE_COUNT_DOWN", kCreated + kProfileRead + kPlayed + Calls{0x15}},
      {"mode 2", 2, "0:\\Sounds\\alarm.mp3", "ELSE_COUNT_DOWN", Calls{0x35} + kUnloaded},
      {"mode 3, known shortcut", 3, "0:\\Sounds\\alarm.mp3", "ELSE_COUNT_DOWN", Calls{0x74, kShortcutRoutine} + kUnloaded},
      // Nothing rings, so the first profile switched to at start is put back.
      {"mode 3, unknown shortcut", 3, "0:\\Sounds\\alarm.mp3", "NO_SUCH_SHORTCUT", Calls{0x74, 0xB7} + kUnloaded},
      {"mode 7", 7, "0:\\Sounds\\alarm.mp3", "ELSE_COUNT_DOWN", Calls{0xB7} + kUnloaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_sim();
    REQUIRE_ALARM_FIRMWARE();
    write_file(drive(0) / "Sounds" / "alarm.mp3", "ID3");
    write_file(drive(0) / "system" / "hmi" / "profile.pd", "Alarm_Clock_3=0:\\Sounds\\alarm.mp3\r\n");
    write_file(settings_file(4), Settings().play(c.mode).melody(c.melody).shortcut(c.shortcut).bytes);
    start();
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
    EXPECT_EQ(ring_calls(), c.calls);
  }
}

}  // namespace
}  // namespace wakebell_test
