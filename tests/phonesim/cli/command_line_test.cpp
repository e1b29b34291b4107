// phonesim's arguments and script files.
#include <gtest/gtest.h>

#include "parse_with_script.h"
#include "steps.h"

using namespace phonesim;
using namespace phonesim::cli;

using cli_test::maybe_number;
using cli_test::number;
using cli_test::parse;
using cli_test::text;

TEST(CommandLine, ParsesStepsGivenAsArguments) {
  // Each keyword starts a new step. msg takes PID, CODE, PARAM and an optional DATA, so the first
  // msg ends when the next "msg" appears, while the second takes 7 as its data. CODE is read as 16
  // bits signed, so -5 is allowed, and hex works. --trace is an option, not a step, which leaves
  // 12 steps.
  auto inv = parse({"clock.elf", "tasklist", "advance", "60s", "msg", "1", "1009", "1", "msg", "2", "-5", "0x10", "7",
                    "end", "1", "date", "2025-01-02", "03:04", "freeram", "1000", "freeram", "auto", "ticks", "5",
                    "load", "ram.elf", "heap", "trace", "--trace"});
  ASSERT_TRUE(inv) << inv.error();
  EXPECT_EQ(inv->image, "clock.elf");
  EXPECT_TRUE(inv->trace_each_step);
  const auto& s = inv->steps;
  ASSERT_EQ(s.size(), 12u);
  EXPECT_EQ(s[0].words(), "tasklist");
  EXPECT_EQ(s[1].words(), "advance");
  // Durations are in ticks at 216 per second, so 60s is 12960.
  EXPECT_EQ(number(s[1], "DURATION"), 60u * 216);
  EXPECT_EQ(s[2].words(), "msg");
  EXPECT_EQ(number(s[2], "PID"), 1u);
  EXPECT_EQ(int16_t(number(s[2], "CODE")), 1009);
  EXPECT_EQ(number(s[2], "PARAM"), 1u);
  EXPECT_EQ(maybe_number(s[2], "DATA"), std::nullopt) << "no data word: the next step's keyword follows";
  EXPECT_EQ(int16_t(number(s[3], "CODE")), -5);
  EXPECT_EQ(number(s[3], "PARAM"), 0x10u);
  EXPECT_EQ(number(s[3], "DATA"), 7u);
  EXPECT_EQ(s[4].words(), "end");
  EXPECT_EQ(s[5].words(), "date");
  // A time given without seconds gets :00.
  EXPECT_EQ(format_date_time(s[5].value("YYYY-MM-DD HH:MM[:SS]")->date), "2025-01-02 03:04:00");
  EXPECT_EQ(number(s[6], "BYTES|auto"), 1000u);
  EXPECT_TRUE(s[7].value("BYTES|auto")->none);
  EXPECT_EQ(number(s[8], "N"), 5u);
  EXPECT_EQ(text(s[9], "IMAGE"), "ram.elf");
  EXPECT_EQ(s[10].words(), "heap");
  EXPECT_EQ(s[11].words(), "trace");
}

TEST(CommandLine, ScriptStepsStandWhereTheOptionStands) {
  // The script's steps are inserted where --script appears. Comments and blank lines are skipped,
  // and origin records the file and line each step came from.
  auto inv = parse({"clock.elf", "tasklist", "--script", "steps.txt", "end", "1"},
                   "# before and after a minute\n\nadvance 1m   # the clock moves\n  tasklist\n");
  ASSERT_TRUE(inv) << inv.error();
  ASSERT_EQ(inv->steps.size(), 4u);
  EXPECT_EQ(number(inv->steps[1], "DURATION"), 12960u);
  EXPECT_EQ(inv->steps[1].origin, "steps.txt:3");
  EXPECT_EQ(inv->steps[2].words(), "tasklist");
  EXPECT_EQ(inv->steps[3].words(), "end");
}

TEST(CommandLine, ErrorsSayWhereAndWhat) {
  // Errors name the argument's position, or the script file and line, together with what went
  // wrong.
  struct Case {
    std::vector<std::string> args;
    std::string script;
    const char* expected;
  } cases[] = {
      {{}, "", "no image given"},
      {{"a.elf", "jump"}, "", "argument 2: unknown step 'jump'"},
      {{"a.elf", "end"}, "", "'end' needs a process id"},
      {{"a.elf", "msg", "1", "70000", "1"}, "", "does not fit 16 bits"},
      {{"a.elf", "advance", "5x"}, "", "not a duration"},
      {{"a.elf", "date", "2024-02-30", "10:00"}, "", "not a valid date"},
      {{"a.elf", "--bogus"}, "", "unknown option '--bogus'"},
      {{"a.elf", "--script"}, "", "--script needs a value"},
      {{"a.elf", "--script", "missing.txt"}, "", "cannot open the script missing.txt"},
      {{"a.elf", "--script", "s.txt"}, "tasklist\nend 1 2\n", "s.txt:2: unexpected '2'"},
  };
  for (const Case& c : cases) {
    auto inv = parse(c.args, c.script);
    ASSERT_FALSE(inv) << c.expected;
    EXPECT_NE(inv.error().find(c.expected), std::string::npos) << inv.error();
  }
}

TEST(CommandLine, HelpNeedsNothingElse) {
  auto inv = parse({"--help"});
  ASSERT_TRUE(inv);
  EXPECT_TRUE(inv->help);
  EXPECT_NE(usage_text().find("tasklist"), std::string::npos);
}

TEST(CommandLine, Durations) {
  // A bare number or a "t" suffix counts ticks; s, m and h multiply by 216, 12960 and 777600.
  // Empty input, a unit alone, negative values, fractions and days are refused.
  EXPECT_EQ(*parse_duration("100"), 100u);
  EXPECT_EQ(*parse_duration("100t"), 100u);
  EXPECT_EQ(*parse_duration("2s"), 432u);
  EXPECT_EQ(*parse_duration("5m"), 64800u);
  EXPECT_EQ(*parse_duration("1h"), 777600u);
  for (const char* bad : {"", "s", "-1s", "1.5s", "1d"}) EXPECT_FALSE(parse_duration(bad)) << bad;
}

// The window's options.
TEST(WindowOptions, DefaultsAndGivenValues) {
  // The window is off unless --window is given. Its defaults are zoom 2, speed 1, and paused, mute
  // and watch all off.
  auto plain = parse({"a.elf", "tasklist"});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->window);

  auto d = parse({"--window", "a.elf", "tasklist"});
  ASSERT_TRUE(d) << d.error();
  EXPECT_TRUE(d->window);
  EXPECT_EQ(d->zoom, 2u);
  EXPECT_EQ(d->speed, 1u);
  EXPECT_FALSE(d->paused);
  EXPECT_FALSE(d->mute);
  EXPECT_FALSE(d->watch);
  EXPECT_EQ(d->steps.size(), 1u) << "the command line's steps still run, before the window opens";

  auto g = parse({"a.elf", "--window", "--zoom", "3", "--speed", "60", "--paused", "--mute", "--watch", "--window-script", "w.txt"},
                 "key right_soft\nshot s.png  # the screen\nclose\n");
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->zoom, 3u);
  EXPECT_EQ(g->speed, 60u);
  EXPECT_TRUE(g->paused);
  EXPECT_TRUE(g->mute);
  EXPECT_TRUE(g->watch);
  ASSERT_EQ(g->window_script.size(), 3u);
  EXPECT_EQ(g->window_script[0].text, "key right_soft");
  EXPECT_EQ(g->window_script[1].text, "s.png");
}

TEST(WindowOptions, ErrorsSayWhereAndWhat) {
  struct Case {
    std::vector<std::string> args;
    std::string script, error;
  };
  // Window-only options without --window are refused. Zoom must be a whole number from 1 to 8 and
  // speed from 1 to 10000.
  const Case cases[] = {
      {{"a.elf", "--zoom", "3"}, "", "--zoom is an option of --window"},
      {{"a.elf", "--paused"}, "", "--paused is an option of --window"},
      {{"a.elf", "--mute"}, "", "--mute is an option of --window"},
      {{"a.elf", "--watch", "tasklist"}, "", "--watch is an option of --window"},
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
    // rfind at position 0 tests for a prefix, so each message must begin with the expected text
    // rather than merely contain it.
    EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << r.error();
  }
}
