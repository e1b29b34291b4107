// The window's options on phonesim's command line.
#include <gtest/gtest.h>

#include "steps.h"

using namespace phonesim;
using namespace phonesim::cli;

namespace {

// Runs parse_command_line on `args` with a script reader that fails for the path missing.txt and
// returns `script` for every other path, so one test can hand any --window-script its text.
Result<Invocation> parse(std::vector<std::string> args, std::string script = "") {
  return parse_command_line(args, [&](const std::string& path) -> Result<std::string> {
    // This message comes back with no argument position in front of it, which the missing.txt case
    // below expects.
    if (path == "missing.txt") return Error{"cannot open the script " + path};
    return script;
  });
}

TEST(WindowOptions, DefaultsAndGivenValues) {
  auto plain = parse({"a.elf", "tasklist"});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->window);

  auto d = parse({"--window", "a.elf", "tasklist"});
  ASSERT_TRUE(d) << d.error();
  EXPECT_TRUE(d->window);
  // A bare --window gives zoom 2, speed 1 and not paused.
  EXPECT_EQ(d->zoom, 2u);
  EXPECT_EQ(d->speed, 1u);
  EXPECT_FALSE(d->paused);
  EXPECT_EQ(d->steps.size(), 1u) << "the command line's steps still run, before the window opens";

  // --window may follow the image name. The script has three lines, and the second ends in a #
  // comment.
  auto g = parse({"a.elf", "--window", "--zoom", "3", "--speed", "60", "--paused", "--window-script", "w.txt"},
                 "key right_soft\nshot s.png  # the screen\nclose\n");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->zoom, 3u);
  EXPECT_EQ(g->speed, 60u);
  EXPECT_TRUE(g->paused);
  ASSERT_EQ(g->window_script.size(), 3u);
  EXPECT_EQ(g->window_script[0].text, "key right_soft");
  // A shot entry keeps only its file name: the word shot and the trailing comment are gone. A key
  // entry keeps its whole line.
  EXPECT_EQ(g->window_script[1].text, "s.png");
}

TEST(WindowOptions, ErrorsSayWhereAndWhat) {
  struct Case {
    std::vector<std::string> args;
    std::string script, error;
  };
  // Argument positions count from 1, so in {"--window", "a.elf", "--zoom", "0"} the zoom is
  // argument 3. Script errors name the script and the line, so the bad advance on the second line
  // is w.txt:2.
  const Case cases[] = {
      {{"a.elf", "--zoom", "3"}, "", "--zoom is an option of --window"},
      {{"a.elf", "--paused"}, "", "--paused is an option of --window"},
      {{"--window", "a.elf", "--zoom", "0"}, "", "argument 3: --zoom takes a whole number from 1 to 8, not '0'"},
      {{"--window", "a.elf", "--zoom", "9"}, "", "argument 3: --zoom takes a whole number from 1 to 8, not '9'"},
      {{"--window", "a.elf", "--speed", "fast"}, "", "argument 3: --speed takes a whole number from 1 to 10000, not 'fast'"},
      {{"--window", "a.elf", "--speed"}, "", "argument 3: --speed needs a value"},
      {{"--window", "a.elf", "--window-script", "missing.txt"}, "", "cannot open the script missing.txt"},
      {{"--window", "a.elf", "--window-script", "w.txt"}, "shot a.png\nadvance soon\n",
       "w.txt:2: 'soon' is not a duration"},
      {{"--window", "a.elf", "--window-script", "w.txt"}, "click 77\n", "w.txt:1: '77' is no button of the keypad"},
  };
  for (const Case& c : cases) {
    auto r = parse(c.args, c.script);
    ASSERT_FALSE(r) << c.error;
    // rfind(c.error, 0) is 0 only when the error starts with the expected text, so a longer
    // message still passes.
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
  }
}

}  // namespace
