// The command line's GUI steps: key (by name and by code), redraw, and the pages in status.
#include "parse_with_script.h"
#include "cli_run.h"
#include "gui_blob.h"
#include "gui_symbols.h"

using namespace phonesim::cli;

using cli_test::parse;

TEST(GuiSteps, KeysParseByNameAndByCode) {
  // "right_soft" and "4" both give key code 4, "0x2A" is read as hex, and "num7" gives 0x37, the
  // ASCII code of '7'.
  auto inv = parse({"a.elf", "key", "right_soft", "key", "4", "key", "0x2A", "key", "num7", "redraw"});
  ASSERT_TRUE(inv) << inv.error();
  const auto& s = inv->steps;
  ASSERT_EQ(s.size(), 5u);
  // A key step's words are just "key"; its code is stored as the KEY number.
  EXPECT_EQ(s[0].words(), "key");
  EXPECT_EQ(cli_test::number(s[0], "KEY"), 4u);
  EXPECT_EQ(cli_test::number(s[1], "KEY"), 4u);
  EXPECT_EQ(cli_test::number(s[2], "KEY"), 0x2Au);
  EXPECT_EQ(cli_test::number(s[3], "KEY"), 0x37u);
  EXPECT_EQ(s[4].words(), "redraw");
  // The usage text starts each step's entry on a new line indented by two spaces, with a space
  // after the name, so this finds the entry itself.
  for (const char* step : {"key", "redraw"})
    EXPECT_NE(usage_text().find(std::string("\n  ") + step + " "), std::string::npos) << step;

  const struct {
    std::vector<std::string> args;
    const char* expected;
  } bad[] = {
      {{"a.elf", "key"}, "'key' needs a key"},
      {{"a.elf", "key", "soft"}, "'soft' is neither a key code nor a key name (left_soft, right_soft"},
      {{"a.elf", "key", "-4"}, "'-4' is neither"},
      {{"a.elf", "redraw", "now"}, "unknown step 'now'"},
  };
  // The text after "neither" lists the accepted key names. "-4" is rejected because it is no code
  // and no name.
  for (const auto& c : bad) {
    auto r = parse(c.args);
    ASSERT_FALSE(r) << c.expected;
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  }
}

class GuiStepsRun : public CliRunTest {
 protected:
  // The written GUI guest goes first, as the image argument, so callers pass only steps.
  int run_steps(std::vector<std::string> steps) {
    steps.insert(steps.begin(), write_guest("gui.elf", kGuiBlob, gui_guest::applet_main));
    return run(steps);
  }
};

TEST_F(GuiStepsRun, KeysRedrawAndStatusFollowThePageFromOpenToClosed) {
  // The page is already open at the first 'status'. Key 4 (right_soft) closes it and ends process
  // 1, so the later 'red' and 'redraw' find no page.
  ASSERT_EQ(run_steps({"status", "key", "num5", "redraw", "key", "4", "status", "key", "red", "redraw"}), kCompleted) << err;
  std::string rest = out;
  // In order: each expectation must follow the one before.
  for (const char* expected : {
           "process 1 started",
           "GUI page 1001 opened (process 1)",
           "gui: 1 page, fw_focus_hook called 1 time",
           "page 1001 (top): owner process 1, record 0x",
           ", state 2, focus",
           "> key num5",
           "num5 (53) to GUI page 1001: it stays open",
           "GUI page 1001 redrawn",
           "> key 4",
           "right_soft (4) to GUI page 1001: it closed",
           "process 1 ended",
           "GUI page 1001 closed",
           "gui: 0 pages",
           "red (12): no GUI page is open, the press is lost",
           "> redraw",
           "no GUI page is open",
       }) {
    // rest is cut to start at each match, so the next expectation is searched only from there. The
    // match itself is kept in rest.
    const size_t at = rest.find(expected);
    ASSERT_NE(at, std::string::npos) << "missing '" << expected << "' in order in\n" << out;
    rest = rest.substr(at);
  }
}
