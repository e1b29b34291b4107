// The monkey: its actions from a seed, its shrinking, and whole runs on the real monkeyprobe
// image, whose planted bug (up, up, enter) it must find and shrink, and on monkeysafe, the same
// page without the bug, where it must find nothing.
#include <filesystem>
#include <fstream>
#include <set>

#include "cli_run.h"
#include "monkey.h"

using namespace phonesim::cli;
namespace fs = std::filesystem;

namespace monkey_test {

using Kind = MonkeyAction::Kind;

TEST(MonkeyActions, ASeedGivesTheSameActionsOfEveryKindWithinTheirBounds) {
  // The same seed gives the same list and another seed gives a different one. A shorter count must
  // give a prefix of a longer run.
  const auto a = monkey_actions(7, 5000), b = monkey_actions(7, 5000), c = monkey_actions(8, 5000);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(std::vector<MonkeyAction>(a.begin(), a.begin() + 100), monkey_actions(7, 100)) << "a longer run starts the same";
  std::set<uint32_t> keys;
  size_t advances = 0, redraws = 0;
  for (const MonkeyAction& x : a) {
    if (x.kind == Kind::Key) keys.insert(x.value);
    if (x.kind == Kind::Advance) {
      ++advances;
      EXPECT_GE(x.value, 1u);
      // Every advance lies between 1 and 60 * 216 = 12960, inclusive.
      EXPECT_LE(x.value, 60u * 216u);
    }
    redraws += x.kind == Kind::Redraw;
  }
  // 5000 actions from seed 7 must press each of the keypad's 21 keys at least once.
  EXPECT_EQ(keys.size(), 21u) << "every key of the keypad";
  EXPECT_GT(advances, 300u);
  EXPECT_GT(redraws, 300u);
  // monkey_step writes an action as a script step: code 59 is "up", 0x2A is "star", an advance
  // shows its value and a redraw ignores it.
  EXPECT_EQ(monkey_step({Kind::Key, 59}), "key up");
  EXPECT_EQ(monkey_step({Kind::Key, 0x2A}), "key star");
  EXPECT_EQ(monkey_step({Kind::Advance, 37}), "advance 37");
  EXPECT_EQ(monkey_step({Kind::Redraw, 0}), "redraw");
}

// A list fails when its keys hold up, up, enter in a row, as the planted bug wants.
bool has_bug(std::span<const MonkeyAction> list) {
  // ups counts up presses (59) in a row, looking only at key actions. So advances between them do
  // not break the run: up, wait, up, wait, enter still fails. Any other key sets ups back to 0, so
  // up, up, down, enter does not fail.
  int ups = 0;
  for (const MonkeyAction& a : list) {
    if (a.kind != Kind::Key) continue;
    if (a.value == 26 && ups >= 2) return true;
    ups = a.value == 59 ? ups + 1 : 0;
  }
  return false;
}

TEST(MonkeyShrink, KeepsOnlyWhatTheFailureNeeds) {
  const MonkeyAction up{Kind::Key, 59}, enter{Kind::Key, 26}, down{Kind::Key, 60}, wait{Kind::Advance, 5};
  struct Row {
    const char* what;
    std::vector<MonkeyAction> list;
    size_t shortest;
  } rows[] = {
      {"the three keys at the end of a long list", {}, 3},
      {"time between them", {down, up, wait, up, wait, enter, down}, 3},
      {"one action", {enter}, 1},
  };
  // Every enter in seed 3's 3000 actions becomes down, so the only failure is the up, up, enter
  // appended at the end.
  rows[0].list = monkey_actions(3, 3000);
  for (MonkeyAction& a : rows[0].list)
    if (a.kind == Kind::Key && a.value == 26) a.value = 60;  // no enter before the end
  rows[0].list.insert(rows[0].list.end(), {up, up, enter});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    size_t plays = 0;
    const bool single = r.list.size() == 1;
    // A one-action list fails whenever it is non-empty, so the shrink must keep exactly that one
    // action.
    auto fails = [&](std::span<const MonkeyAction> l) { return single ? !l.empty() : has_bug(l); };
    // shrink_monkey gets the list, the failure test and a bound on plays, and counts its plays in
    // plays. The result must still fail and be as short as the failure allows.
    const auto shortest = shrink_monkey(r.list, fails, 5000, plays);
    EXPECT_EQ(shortest.size(), r.shortest);
    EXPECT_TRUE(fails(shortest));
    EXPECT_LT(plays, 400u);
  }
  size_t plays = 0;
  // With at most 10 plays the shrink uses all 10 and returns a list still at least three actions
  // long.
  EXPECT_EQ(shrink_monkey(rows[0].list, has_bug, 10, plays).size() >= 3, true);
  EXPECT_EQ(plays, 10u) << "the bound on plays holds";
}

class MonkeyRun : public CliRunTest {
 protected:
  void SetUp() override {
    CliRunTest::SetUp();
    // Without the built ARM applets there is nothing to run.
    if (!fs::exists(std::string(KIT_APPLET_DIR) + "/monkeyprobe_new.elf")) GTEST_SKIP() << "no ARM applets in this build";
  }
  static std::string applet(const std::string& name) { return std::string(KIT_APPLET_DIR) + "/" + name + "_new.elf"; }
};

TEST_F(MonkeyRun, FindsThePlantedBugForEverySeedAndShrinksItToAReplayableScenario) {
  for (uint64_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string s = std::to_string(seed);
    // Each seed runs 20000 actions and must end in a fault. It leaves the shrunk scenario as
    // monkey-<seed>.phonesim in the --actual-dir folder.
    EXPECT_EQ(run({applet("monkeyprobe"), "--monkey", "20000", "--seed", s, "--actual-dir", dir.string()}), kFaulted)
        << out << err;
    EXPECT_NE(out.find("ended in a fault:"), std::string::npos) << out;
    const fs::path scenario = dir / ("monkey-" + s + ".phonesim");
    ASSERT_TRUE(fs::exists(scenario)) << out;
    std::ifstream in(scenario);
    size_t steps = 0;
    // Lines that are empty or start with '#' are not steps. At most 5 steps may remain after
    // shrinking.
    for (std::string line; std::getline(in, line);) steps += !line.empty() && line[0] != '#';
    EXPECT_LE(steps, 5u) << out;
    EXPECT_NE(out.find("key up; key up; key enter;"), std::string::npos) << out;
    EXPECT_NE(err.find("phonesim: --monkey: a fault after "), std::string::npos) << err;
    // The scenario replays the fault as any script does.
    auto inv = parse_command_line({applet("monkeyprobe"), "--script", scenario.string()}, read_script_file);
    ASSERT_TRUE(inv) << inv.error();
    std::ostringstream o, e;
    EXPECT_EQ(phonesim::cli::run(*inv, o, e), kFaulted) << o.str() << e.str();
  }
}

TEST_F(MonkeyRun, APageWithoutTheBugSurvivesAndTheRunSaysHowManyActionsRan) {
  EXPECT_EQ(run({applet("monkeysafe"), "--monkey", "20000"}), kCompleted) << out << err;
  // Without --seed the run reports seed 1.
  EXPECT_NE(out.find("monkey: 20000 actions from seed 1 ran: no fault and no warning"), std::string::npos) << out;
}

TEST(MonkeyParse, TakesNoStepsAndNoWindow) {
  struct Row {
    std::vector<std::string> args;
    const char* said;
  } rows[] = {
      {{"a.elf", "--monkey", "10", "key", "up"}, "--monkey makes its own actions: it takes no steps ('key up')"},
      {{"a.elf", "--monkey", "0"}, "--monkey"},
      {{"a.elf", "--monkey", "10", "--window"}, "--monkey runs without a window"},
  };
  // Each row must be refused: steps given next to --monkey, a count of 0, or --window.
  for (const Row& r : rows) {
    auto inv = cli_test::parse(r.args);
    ASSERT_FALSE(inv) << r.said;
    EXPECT_NE(inv.error().find(r.said), std::string::npos) << inv.error();
  }
}

}  // namespace monkey_test
