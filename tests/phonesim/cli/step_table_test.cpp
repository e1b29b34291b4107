// The step table: every row is told in --help and in docs/phonesim.md, and each kind of argument is
// read, and refused, as its row says.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "help_check.h"
#include "step_table.h"
#include "files.h"
#include "parse_with_script.h"
#include "steps.h"

using namespace phonesim;
using namespace phonesim::cli;

using cli_test::number;
using cli_test::parse;
using cli_test::text;

// For each section, the table built from the step rows must appear word for word in
// docs/phonesim.md. On a mismatch the message prints the table as it should read, ready to paste
// in.
TEST(StepTable, TheReadmeShowsEveryRowAsTheTableHasIt) {
  const std::string readme = help_check::readme();
  // An empty readme means the document at KIT_PHONESIM_DOC could not be read, so every table
  // comparison below would be meaningless.
  ASSERT_FALSE(readme.empty()) << KIT_PHONESIM_DOC;
  for (Section section : {Section::Action, Section::Expectation, Section::Window}) {
    const std::string table = readme_table(section);
    EXPECT_EQ(help_check::readme_block(readme, table), table)
        << "docs/phonesim.md's table differs from the step rows (phonesim/cli/step_actions.cpp, "
           "expectations.cpp, window_commands.cpp); the table as it should read:\n"
        << table;
  }
}

// Each row's words appear only once, and its help and usage line are listed in --help. Each row
// has exactly the handler of its section: act for Action, check for Expectation, to_command for
// Window. Argument names are unique within a row, and every argument except a Choice says what it
// needs.
TEST(StepTable, EveryRowIsWholeAndToldInTheHelp) {
  const std::string help = usage_text();
  std::set<std::string> seen;
  for (const StepRow& row : step_rows()) {
    SCOPED_TRACE(row.words);
    EXPECT_TRUE(seen.insert(row.words).second) << "declared twice";
    EXPECT_FALSE(row.help.empty());
    EXPECT_TRUE(help_check::help_lists(help, row.usage())) << row.usage() << " is not in --help";
    EXPECT_EQ(bool(row.act), row.section == Section::Action);
    EXPECT_EQ(bool(row.check), row.section == Section::Expectation);
    EXPECT_EQ(bool(row.to_command), row.section == Section::Window);
    EXPECT_TRUE(row.make_args);
    std::set<std::string> names;
    for (const Arg& a : row.args) {
      EXPECT_FALSE(a.name.empty());
      EXPECT_TRUE(names.insert(a.name).second) << a.name << " names two arguments";
      EXPECT_TRUE(!a.needs.empty() || a.kind == ArgKind::Choice) << a.name << " says nothing of what it needs";
    }
  }
}

// One case of each kind of argument, read as written on the command line.
TEST(StepTable, EachKindOfArgumentIsRead) {
  // The image "a.elf" comes first, so each case parses to exactly one step. Numbers accept hex and
  // negatives, and negatives are kept as 64-bit values to be cut to the member's width. Durations
  // count ticks at 216 per second: 2m is 120 × 216 = 25920. "auto" sets none, while "0" is a
  // number. A key name reads as its code, so "hash" is 0x23.
  const struct {
    std::vector<std::string> args;
    std::function<void(const Step&)> check;
  } cases[] = {
      {{"ticks", "0x10"}, [](const Step& s) { EXPECT_EQ(number(s, "N"), 16u); }},
      {{"lights", "255", "0"}, [](const Step& s) { EXPECT_EQ(number(s, "DISPLAY"), 255u); }},
      {{"msg", "1", "-1", "0xFFFFFFFF", "-2"},
       [](const Step& s) {
         // -1 read as a signed 16-bit code, 0xFFFFFFFF as the full 32-bit parameter, and -2 cut to
         // 32 bits is 0xFFFFFFFE.
         EXPECT_EQ(int16_t(number(s, "CODE")), -1);
         EXPECT_EQ(number(s, "PARAM"), 0xFFFFFFFFu);
         EXPECT_EQ(uint32_t(number(s, "DATA")), 0xFFFFFFFEu);
       }},
      {{"msg", "1", "0xFFFF", "-2147483648"},
       [](const Step& s) {
         // -2147483648 is the lowest 32-bit signed value, and its bits are 0x80000000.
         EXPECT_EQ(int16_t(number(s, "CODE")), -1) << "a code written unsigned is the same 16 bits";
         EXPECT_EQ(uint32_t(number(s, "PARAM")), 0x80000000u);
         // An optional argument that is left out has no value, and value() returns nullptr for it.
         EXPECT_EQ(s.value("DATA"), nullptr) << "left out";
       }},
      {{"advance", "2m"}, [](const Step& s) { EXPECT_EQ(number(s, "DURATION"), 2u * 60 * 216); }},
      {{"date", "2030-12-31", "23:59:58"},
       [](const Step& s) { EXPECT_EQ(format_date_time(s.value("YYYY-MM-DD HH:MM[:SS]")->date), "2030-12-31 23:59:58"); }},
      {{"freeram", "auto"}, [](const Step& s) { EXPECT_TRUE(s.value("BYTES|auto")->none); }},
      {{"freeram", "0"}, [](const Step& s) { EXPECT_FALSE(s.value("BYTES|auto")->none); }},
      {{"postpone", "off"}, [](const Step& s) { EXPECT_EQ(text(s, "on|off"), "off"); }},
      {{"short", "write", "9", "4294967295", "0"},
       [](const Step& s) {
         // as<FileFault>() gives the step's record only when its type is FileFault. describe turns
         // it back into the words, 4294967295 (the 32-bit maximum) included.
         ASSERT_TRUE(s.args.as<FileFault>()) << "the row's record is the fault it arms";
         EXPECT_EQ(describe(*s.args.as<FileFault>()), "short write 9 4294967295 0");
       }},
      {{"key", "hash"}, [](const Step& s) { EXPECT_EQ(number(s, "KEY"), 0x23u); }},
      {{"key", "0x1234"}, [](const Step& s) { EXPECT_EQ(number(s, "KEY"), 0x1234u); }},
      {{"load", "dir/other.elf"}, [](const Step& s) { EXPECT_EQ(text(s, "IMAGE"), "dir/other.elf"); }},
      {{"expect", "file", "9:\\", "0"}, [](const Step& s) { EXPECT_EQ(text(s, "N:\\PATH"), "9:\\"); }},
      {{"expect", "text", "--trace"}, [](const Step& s) { EXPECT_EQ(text(s, "TEXT"), "--trace"); }},
      {{"screenshot", "a.png", "16"}, [](const Step& s) { EXPECT_EQ(number(s, "ZOOM"), 16u); }},
      {{"plot", "a.png", "0", "1"},
       [](const Step& s) {
         EXPECT_EQ(number(s, "FROM"), 0u);
         EXPECT_EQ(number(s, "TO"), 1u);
       }},
  };
  // Each case must give exactly one step; the trace names it by its stored text.
  for (const auto& c : cases) {
    std::vector<std::string> args{"a.elf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto inv = parse(args);
    ASSERT_TRUE(inv) << c.args[0] << ": " << inv.error();
    ASSERT_EQ(inv->steps.size(), 1u) << c.args[0];
    SCOPED_TRACE(inv->steps[0].text);
    c.check(inv->steps[0]);
  }
}

// Each kind refuses what it cannot read, naming where, the step so far and the word.
TEST(StepTable, EachKindOfArgumentIsRefusedNamingTheWord) {
  // Each bound is tested one past its edge: 4294967296 is 2^32, 65536 and -32769 fall just outside
  // what 16 bits can hold whether read as unsigned or signed, 0x100000000 needs 33 bits, and zoom
  // 17 is past 16. In the plot case, 60s equals 1m, so an end equal to the start is refused.
  // "argument 2" is the step's first word after a.elf.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"ticks", "4294967296"}, "argument 2: tick count '4294967296' is not a number from 0 to 4294967295"},
      {{"ticks", "-1"}, "argument 2: tick count '-1' is not a number from 0 to 4294967295"},
      {{"lights", "1"}, "argument 2: 'lights 1' needs a keyboard light level"},
      {{"msg", "1", "65536", "0"}, "argument 2: message code '65536' does not fit 16 bits"},
      {{"msg", "1", "-32769", "0"}, "argument 2: message code '-32769' does not fit 16 bits"},
      {{"msg", "1", "1", "0x100000000"}, "argument 2: parameter '0x100000000' does not fit 32 bits"},
      {{"msg", "1", "1"}, "argument 2: 'msg 1 1' needs a parameter"},
      {{"advance", "1.5s"}, "argument 2: '1.5s' is not a duration such as 60s, 5m, 2h or 100 (ticks)"},
      {{"date", "2024-01-01"}, "argument 2: 'date 2024-01-01' needs a time HH:MM after the date"},
      {{"date"}, "argument 2: 'date' needs a date YYYY-MM-DD and a time HH:MM"},
      {{"freeram", "lots"}, "argument 2: 'lots' is not a byte count"},
      {{"postpone", "maybe"}, "argument 2: 'postpone' takes 'on' or 'off', not 'maybe'"},
      {{"fail", "stat", "10", "1"}, "argument 2: drive digit '10' is not a number from 0 to 9"},
      {{"short", "stat", "1", "1", "1"}, "argument 2: 'short' takes 'read' or 'write', not 'stat'"},
      {{"key", "any"}, "argument 2: 'any' is neither a key code nor a key name"},
      {{"load"}, "argument 2: 'load' needs an image path"},
      {{"expect", "file", "C:\\a", "1"}, "argument 2: 'C:\\a' is not a phone path such as 4:\\Folder\\file.txt"},
      {{"expect", "text", ""}, "argument 2: 'expect text ' needs a text that a drawn text contains"},
      {{"screenshot", "a.png", "17"}, "argument 2: zoom '17' is not a whole number from 1 to 16"},
      {{"plot", "a.png", "1m"}, "argument 2: 'plot a.png 1m' needs an end TO after the start FROM"},
      {{"plot", "a.png", "1m", "60s"}, "argument 2: the end 60s must come after the start 1m"},
      {{"expect", "nothing"}, "argument 2: 'expect nothing': expected name, screen, clean, timeline, file, text, no text, no file or no name"},
      {{"shot", "a.png"}, "argument 2: 'shot' is a command of --window-script, not a step"},
      {{"expect", "shot"}, "argument 2: 'expect shot': expected name"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"a.elf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto inv = parse(args);
    ASSERT_FALSE(inv) << c.error;
    // rfind with position 0 matches only at the start, so the expected message is a prefix and the
    // error may carry more after it.
    EXPECT_EQ(inv.error().rfind(c.error, 0), 0u) << inv.error();
  }
}

// In a script a text runs to the end of the line, and a phone path to the words after it.
TEST(StepTable, ScriptLinesGiveTheirRestToTexts) {
  // In a script, a text keeps its inner double spaces but loses those at the end of the line.
  // Quotes keep a "#" from starting a comment. A phone path takes every word up to the last, which
  // is the count. The step's text keeps the path's spaces but joins the count with one space.
  const struct {
    const char* line;
    std::function<void(const Step&)> check;
  } cases[] = {
      {"expect timeline  two  blanks  ", [](const Step& s) { EXPECT_EQ(text(s, "TEXT"), "two  blanks"); }},
      {"expect text \"# not a comment\" # a comment", [](const Step& s) { EXPECT_EQ(text(s, "TEXT"), "# not a comment"); }},
      {"expect file 4:\\a  b\\c.txt   7", [](const Step& s) {
         EXPECT_EQ(text(s, "N:\\PATH"), "4:\\a  b\\c.txt");
         EXPECT_EQ(number(s, "BYTES|FILE"), 7u);
         EXPECT_EQ(s.text, "expect file 4:\\a  b\\c.txt 7");
       }},
      {"msg 1 2 3 # no data word", [](const Step& s) { EXPECT_EQ(s.value("DATA"), nullptr); }},
  };
  for (const auto& c : cases) {
    // "s.txt" is the file name given to parse_script along with the line; a script of one line
    // must give one step.
    auto steps = parse_script(c.line, "s.txt");
    ASSERT_TRUE(steps) << c.line << ": " << steps.error();
    ASSERT_EQ(steps->size(), 1u) << c.line;
    SCOPED_TRACE(c.line);
    c.check(steps->front());
  }
}
