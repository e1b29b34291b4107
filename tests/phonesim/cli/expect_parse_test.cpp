// The expectation steps as written: on the command line one argument is one text; in a script
// the text is the rest of the line, quotes keep its blanks and a '#'.
#include <gtest/gtest.h>

#include "parse_with_script.h"
#include "steps.h"

using namespace phonesim;
using namespace phonesim::cli;

using cli_test::number;
using cli_test::parse;
using cli_test::text;

TEST(ExpectParse, CommandLineArgumentsAreWholeTexts) {
  // Each argument after an expectation's words is taken whole, so the blanks in "7:06
  // 03.03.2024" and "a b.bcfg" survive. An option placed between steps, such as --update-goldens,
  // is still read as an option.
  auto inv = parse({"a.elf", "--strict", "expect", "name", "1", "7:06   03.03.2024", "expect", "clean", "expect",
                    "screen", "page.png", "expect", "timeline", "vibration 70", "expect", "file", "4:\\VIze\\a b.bcfg",
                    "600", "expect", "text", "Будильник", "--update-goldens", "tasklist"});
  ASSERT_TRUE(inv) << inv.error();
  EXPECT_TRUE(inv->strict);
  EXPECT_TRUE(inv->update_goldens);
  const auto& s = inv->steps;
  // Six expectations plus tasklist make seven steps.
  ASSERT_EQ(s.size(), 7u);
  EXPECT_EQ(s[0].words(), "expect name");
  EXPECT_EQ(number(s[0], "PID"), 1u);
  EXPECT_EQ(text(s[0], "TEXT"), "7:06   03.03.2024");
  // The step's text joins its words and values with single spaces and leaves each value as given.
  EXPECT_EQ(s[0].text, "expect name 1 7:06   03.03.2024");
  EXPECT_EQ(s[1].words(), "expect clean");
  EXPECT_EQ(s[2].words(), "expect screen");
  EXPECT_EQ(text(s[2], "FILE.png"), "page.png") << "on the command line a golden is found from the current folder";
  EXPECT_EQ(s[3].words(), "expect timeline");
  EXPECT_EQ(text(s[3], "TEXT"), "vibration 70");
  EXPECT_EQ(s[4].words(), "expect file");
  EXPECT_EQ(text(s[4], "N:\\PATH"), "4:\\VIze\\a b.bcfg");
  // The BYTES|FILE slot holds a number here, so number() reads it as 600.
  EXPECT_EQ(number(s[4], "BYTES|FILE"), 600u);
  EXPECT_EQ(s[5].words(), "expect text");
  EXPECT_EQ(text(s[5], "TEXT"), "Будильник");
  EXPECT_EQ(s[6].words(), "tasklist");
  // Every step except tasklist counts as an expectation.
  for (const Step& step : s) EXPECT_EQ(step.is_expectation(), step.words() != "tasklist") << step.text;
}

TEST(ExpectParse, AnExpectedTextIsNeverTakenForAnOption) {
  // A value slot takes the next argument even when it looks like an option. So "--strict" becomes
  // the timeline text and strict stays false, while the --trace after it is an option.
  auto inv = parse({"a.elf", "expect", "name", "1", "-1 kb RAM", "expect", "text", "-", "expect", "timeline",
                    "--strict", "--trace"});
  ASSERT_TRUE(inv) << inv.error();
  ASSERT_EQ(inv->steps.size(), 3u);
  EXPECT_EQ(text(inv->steps[0], "TEXT"), "-1 kb RAM");
  EXPECT_EQ(text(inv->steps[1], "TEXT"), "-");
  EXPECT_EQ(text(inv->steps[2], "TEXT"), "--strict");
  EXPECT_FALSE(inv->strict);
  EXPECT_TRUE(inv->trace_each_step);
  // "expect clean" takes no value, so the argument after it is read as an option and refused as
  // unknown.
  auto option = parse({"a.elf", "expect", "clean", "--no-such"});
  ASSERT_FALSE(option);
  EXPECT_NE(option.error().find("unknown option '--no-such'"), std::string::npos) << option.error();
}

TEST(ExpectParse, ScriptTextsRunToTheEndOfTheLine) {
  // In a script, the text runs to the end of the line. A '#' comment and the blanks before it are
  // dropped, the inner blanks are kept, and quotes keep padding and '#'. For "expect file", the
  // last word is the count and everything before it is the path, blanks included.
  auto inv = parse({"a.elf", "--script", "cases/run.txt"},
                   "expect name 1 7:06   03.03.2024   # the clock a minute later\n"
                   "expect name 2 \"  padded # not a comment \"\n"
                   "expect text Будильник\n"
                   "expect timeline playback 1 of 0:\\Sounds\\alarm.mp3\n"
                   "expect file 4:\\My Files\\a.bcfg 12\n"
                   "expect file \"0:\\b c.txt\" 0\n"
                   "expect screen golden/page.png\n"
                   "expect file 4:\\notes.txt notes.golden\n"
                   "expect clean # at the end\n");
  ASSERT_TRUE(inv) << inv.error();
  const auto& s = inv->steps;
  ASSERT_EQ(s.size(), 9u);
  EXPECT_EQ(text(s[0], "TEXT"), "7:06   03.03.2024");
  // Each step records its origin as the script path and line number, which error messages use.
  EXPECT_EQ(s[0].origin, "cases/run.txt:1");
  EXPECT_EQ(s[0].text, "expect name 1 7:06   03.03.2024");
  EXPECT_EQ(number(s[1], "PID"), 2u);
  EXPECT_EQ(text(s[1], "TEXT"), "  padded # not a comment ");
  EXPECT_EQ(text(s[2], "TEXT"), "Будильник");
  EXPECT_EQ(text(s[3], "TEXT"), "playback 1 of 0:\\Sounds\\alarm.mp3");
  EXPECT_EQ(text(s[4], "N:\\PATH"), "4:\\My Files\\a.bcfg");
  EXPECT_EQ(number(s[4], "BYTES|FILE"), 12u);
  EXPECT_EQ(text(s[5], "N:\\PATH"), "0:\\b c.txt");
  EXPECT_EQ(number(s[5], "BYTES|FILE"), 0u);
  // Golden paths in a script are rebased onto the script's folder. For example, "golden/page.png"
  // in cases/run.txt becomes cases/golden/page.png.
  EXPECT_EQ(text(s[6], "FILE.png"), "cases/golden/page.png") << "a script's goldens lie beside it";
  // A file golden in the BYTES|FILE slot is rebased the same way, and is read back with text()
  // rather than number().
  EXPECT_EQ(text(s[7], "BYTES|FILE"), "cases/notes.golden") << "so do the files it compares";
  EXPECT_EQ(s[8].words(), "expect clean");
  // A script's files stay in its folder; the user's own on the command line are free.
  auto absolute = parse({"a.elf", "--script", "cases/run.txt"}, "expect screen /abs/page.png\n");
  ASSERT_FALSE(absolute);
  EXPECT_NE(absolute.error().find("cases/run.txt:1: '/abs/page.png' is an absolute path"), std::string::npos)
      << absolute.error();
  // The same absolute path given on the command line is accepted unchanged.
  auto own = parse({"a.elf", "expect", "screen", "/abs/page.png"});
  ASSERT_TRUE(own) << own.error();
  EXPECT_EQ(text(own->steps[0], "FILE.png"), "/abs/page.png");
}

TEST(ExpectParse, MalformedExpectationsAreRefusedNamingTheProblem) {
  // Each error must contain the listed text, so a message may go on after it. For example,
  // "'expect colour': expected name, screen" is only the start of the list.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"a.elf", "expect"}, "'expect' needs what to expect: name, screen, clean, timeline, file, text, no text, no file or no name"},
      {{"a.elf", "expect", "colour"}, "'expect colour': expected name, screen"},
      {{"a.elf", "expect", "name"}, "'expect name' needs a process id"},
      {{"a.elf", "expect", "name", "one", "x"}, "process id 'one' is not a number"},
      {{"a.elf", "expect", "name", "1"}, "'expect name 1' needs the name expected"},
      {{"a.elf", "expect", "name", "1", ""}, "'expect name 1 ' needs the name expected"},
      {{"a.elf", "expect", "screen"}, "'expect screen' needs a golden PNG file"},
      {{"a.elf", "expect", "timeline"}, "needs a text that an event's text contains"},
      {{"a.elf", "expect", "text"}, "needs a text that a drawn text contains"},
      {{"a.elf", "expect", "file", "4:\\a.txt"}, "needs a byte count"},
      {{"a.elf", "expect", "file", "a.txt", "5"}, "'a.txt' is not a phone path"},
      {{"a.elf", "expect", "file", "4:a.txt", "5"}, "'4:a.txt' is not a phone path"},
      {{"a.elf", "expect", "file", "4:\\a.txt", "5k"}, "file size '5k' is not a byte count"},
      {{"a.elf", "expect", "file", "4:\\a.txt", "4294967296"}, "file size '4294967296'"},
      {{"a.elf", "expect", "clean", "now"}, "unknown step 'now'"},
  };
  // Command-line errors must start with "argument " so they say where the problem is. An empty ""
  // argument counts as a missing name, and 4294967296, which is 2^32, is refused as a size.
  for (const auto& c : cases) {
    auto r = parse(c.args);
    ASSERT_FALSE(r) << c.error;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
    EXPECT_EQ(r.error().rfind("argument ", 0), 0u) << "names where: " << r.error();
  }
  const struct {
    const char* script;
    const char* error;
  } scripts[] = {
      {"tasklist\nexpect name 1\n", "s.txt:2: 'expect name 1' needs the name expected"},
      {"expect name 1 \"\"\n", "s.txt:1: 'expect name 1 \"\"' needs the name expected"},
      {"expect file 4:\\a.txt\n", "s.txt:1: 'expect file 4:\\a.txt' needs a phone path and a byte count"},
      {"expect clean tasklist\n", "s.txt:1: unexpected 'tasklist' after the step 'expect clean'"},
  };
  for (const auto& c : scripts) {
    auto r = parse({"a.elf", "--script", "s.txt"}, c.script);
    ASSERT_FALSE(r) << c.error;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

TEST(ExpectParse, HelpDescribesEveryExpectationTheOptionsAndExitStatusThree) {
  // Help must show each expectation's form, the names of the pictures a failed screen check
  // leaves, both options, and the meaning of status 3.
  const std::string help = usage_text();
  for (const char* text : {"expect name PID TEXT", "expect screen FILE.png", "expect clean", "expect timeline TEXT",
                           "expect file N:\\PATH BYTES", "expect text TEXT", "FILE.actual.png", "FILE.diff.png",
                           "--strict", "--update-goldens", "3 an expectation failed"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}
