// The command line's steps for the phone's state: lights, profile, postpone, timeline, status.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "parse_with_script.h"
#include "cli_run.h"
#include "guest_fixture.h"
#include "phone_blob.h"
#include "phone_symbols.h"
#include "runner.h"
#include "steps.h"

using namespace phonesim::cli;

using cli_test::parse;

// Two postpone steps parse as two separate steps. Each argument is read under its usage name, such
// as DISPLAY, N or on|off, and on|off keeps its text instead of a number.
TEST(PhoneSteps, Parse) {
  auto inv = parse({"a.elf", "lights", "0", "255", "profile", "3", "postpone", "on", "postpone", "off", "timeline",
                    "status"});
  ASSERT_TRUE(inv) << inv.error();
  const auto& s = inv->steps;
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].words(), "lights");
  EXPECT_EQ(cli_test::number(s[0], "DISPLAY"), 0u);
  EXPECT_EQ(cli_test::number(s[0], "KEYBOARD"), 255u);
  EXPECT_EQ(s[1].words(), "profile");
  EXPECT_EQ(cli_test::number(s[1], "N"), 3u);
  EXPECT_EQ(cli_test::text(s[2], "on|off"), "on");
  EXPECT_EQ(cli_test::text(s[3], "on|off"), "off");
  EXPECT_EQ(s[4].words(), "timeline");
  EXPECT_EQ(s[5].words(), "status");
  // Each step must start an indented line of the usage text and be followed by a space, so a step
  // name that is only part of a longer word does not count.
  for (const char* step : {"lights", "profile", "postpone", "timeline", "status"})
    EXPECT_NE(usage_text().find(std::string("\n  ") + step + " "), std::string::npos) << step;
}

// Errors are matched anywhere in the message, not as prefixes. Light levels run from 0 to 255, so
// 256 and -1 are refused.
TEST(PhoneSteps, ParseErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"a.elf", "lights", "10"}, "'lights 10' needs a keyboard light level"},
      {{"a.elf", "lights", "256", "1"}, "display light level '256' is not a number from 0 to 255"},
      {{"a.elf", "lights", "1", "-1"}, "keyboard light level '-1' is not a number"},
      {{"a.elf", "profile"}, "'profile' needs a profile number"},
      {{"a.elf", "postpone", "yes"}, "'postpone' takes 'on' or 'off', not 'yes'"},
      {{"a.elf", "postpone"}, "'postpone' needs 'on' or 'off'"},
  };
  for (const Case& c : cases) {
    auto inv = parse(c.args);
    ASSERT_FALSE(inv) << c.expected;
    EXPECT_NE(inv.error().find(c.expected), std::string::npos) << inv.error();
  }
}

class PhoneStepsRun : public CliRunTest {
 protected:
  int run(std::vector<std::string> steps) {
    // The phone guest is written out as phone.elf and placed first, as the image, ahead of the
    // steps.
    steps.insert(steps.begin(), write_guest("phone.elf", kPhoneBlob, phone_guest::applet_main));
    return CliRunTest::run(steps);
  }
};

TEST_F(PhoneStepsRun, StepsChangeThePhoneAndTheTimelineTellsWhenAndWho) {
  ASSERT_EQ(run({"lights", "10", "20", "advance", "100", "msg", "1", "51", "0", "profile", "4", "postpone", "on",
                 "timeline", "status"}),
            0)
      << err;
  // The timeline tags each event with its source in parentheses. The light settings come from the
  // command line at tick 0. The vibration comes from the guest and the profile from the command
  // line, both at tick 100, after the advance.
  for (const char* expected : {
           "light settings: display 10, keyboard 20; the lights follow",
           "profile 4 (Pager) is active",
           "fw_postpone_check now reports 1: a ring must wait",
           "timeline: 3 events:",
           "tick        0       0.00 s  light settings: display 10, keyboard 20  (command line)",
           "tick      100       0.46 s  vibration 70  (phone.elf)",
           "tick      100       0.46 s  profile 4 (Pager)  (command line)",
           "  lights: display 10, keyboard 20 (settings: display 10, keyboard 20)",
           "  vibration: power 70",
           "  profile: 4 (Pager)",
           "  postponement: on",
           "  playbacks: none playing, 0 started in all",
       })
    EXPECT_NE(out.find(expected), std::string::npos) << "missing '" << expected << "' in\n" << out;
}

// Any number parses as a profile; only the run refuses 8, as bad input, since the profiles run
// from 0 to 7.
TEST_F(PhoneStepsRun, AProfileThatDoesNotExistIsBadInput) {
  EXPECT_EQ(run({"profile", "8"}), kBadInput);
  EXPECT_NE(err.find("there is no profile 8 (profiles 0 to 7)"), std::string::npos) << err;
}
