// The option table: every row is told in --help's usage lines and option list and in docs/phonesim.md,
// and each kind of value is read, and refused, as its row says.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "parse_with_script.h"
#include "help_check.h"
#include "option_table.h"
#include "step_table.h"
#include "steps.h"

using namespace phonesim;
using namespace phonesim::cli;

namespace {

// Every --script file here reads as the one line "tasklist", so each script adds exactly one step,
// and missing.txt still fails to open.
phonesim::Result<Invocation> parse(const std::vector<std::string>& args) { return cli_test::parse(args, "tasklist\n"); }

}  // namespace

// The docs block must equal readme_option_table() exactly. On a mismatch the message prints the
// table as it is generated, ready to paste into docs/phonesim.md. An empty readme stops the test
// at once and prints KIT_PHONESIM_DOC.
TEST(OptionTable, TheReadmeShowsEveryRowAsTheTableHasIt) {
  const std::string readme = help_check::readme();
  ASSERT_FALSE(readme.empty()) << KIT_PHONESIM_DOC;
  const std::string table = readme_option_table();
  EXPECT_EQ(help_check::readme_block(readme, table), table)
      << "docs/phonesim.md's options table differs from the option table (phonesim/cli/option_table.cpp); the table as "
         "it should read:\n"
      << table;
}

// One set holds every name and every alias, so an alias that repeats another row's name fails as
// surely as a name given twice.
TEST(OptionTable, EveryRowIsWholeAndToldInTheHelp) {
  const std::string help = usage_text();
  const std::string usage = usage_lines();
  std::set<std::string> names;
  for (const OptionRow& row : option_rows()) {
    SCOPED_TRACE(row.name);
    // rfind from position 0 can only match at the start, so this is a prefix test for "--".
    EXPECT_EQ(row.name.rfind("--", 0), 0u);
    EXPECT_TRUE(names.insert(row.name).second) << "declared twice";
    if (!row.alias.empty()) {
      EXPECT_TRUE(names.insert(row.alias).second) << row.alias << " names two options";
    }
    // Compares addresses: the lookup must hand back this very row, not another row with the same
    // name.
    EXPECT_EQ(find_option(row.name), &row);
    EXPECT_EQ(find_row(row.name), nullptr) << "an option and a step of the same name";
    EXPECT_FALSE(row.help.empty());
    EXPECT_TRUE(help_check::help_lists(help, row.usage())) << row.usage() << " is not in --help's option list";
    // The help row is the one row whose usage need not appear in the usage lines as it stands;
    // "phonesim --help" must appear there instead.
    EXPECT_NE(usage.find(row.kind == OptionKind::Help ? "phonesim --help" : row.usage()), std::string::npos)
        << row.usage() << " is not in --help's usage lines";
    // Only Flag and Help rows take no value, so only they may show no value text in their usage.
    const bool takes_value = row.kind != OptionKind::Flag && row.kind != OptionKind::Help;
    EXPECT_EQ(!row.value.empty(), takes_value) << "the usage shows a value exactly when the option takes one";
    // The scripts are read by the parse itself, where they stand; every other option sets a field.
    const bool parse_reads = row.kind == OptionKind::Help || row.kind == OptionKind::StepScript ||
                             row.kind == OptionKind::WindowScript;
    // A row without a field must be one the parse handles itself, and such a row must have no
    // field.
    EXPECT_EQ(!row.field, parse_reads) << "stored nowhere, or twice";
    if (row.kind == OptionKind::Number) {
      // Only Number rows are checked for bounds; min equal to max would still pass.
      EXPECT_LE(row.min, row.max);
    }
  }
}

// Each kind of value, at its bounds and as hex, and what giving an option again does.
TEST(OptionTable, EachKindOfValueIsRead) {
  const struct {
    std::vector<std::string> args;
    std::function<void(const Invocation&)> check;
  } cases[] = {
      {{"--trace", "--strict", "--update-goldens"},
       [](const Invocation& inv) {
         EXPECT_TRUE(inv.trace_each_step);
         EXPECT_TRUE(inv.strict);
         EXPECT_TRUE(inv.update_goldens);
         // --window was not given, so it stays off while the other flags are set.
         EXPECT_FALSE(inv.window);
       }},
      {{"--heap", "4294967295"}, [](const Invocation& inv) { EXPECT_EQ(inv.heap_size, 4294967295u); }},
      {{"--heap", "0x1000"}, [](const Invocation& inv) { EXPECT_EQ(inv.heap_size, 4096u); }},
      {{"--drive-quota", "18446744073709551615"},
       [](const Invocation& inv) { EXPECT_EQ(inv.drive_quota, UINT64_MAX); }},
      {{"--drive-quota", "0"}, [](const Invocation& inv) { EXPECT_EQ(inv.drive_quota, 0u) << "given, though 0"; }},
      {{}, [](const Invocation& inv) { EXPECT_FALSE(inv.drive_quota) << "left to the simulator"; }},
      {{"--screen", "1x4096"},
       [](const Invocation& inv) {
         // 1 and 4096 are the two ends of the range each way; 4097x10 and 10x0 are refused below.
         EXPECT_EQ(inv.screen_width, 1u);
         EXPECT_EQ(inv.screen_height, 4096u);
       }},
      {{"--screen", "10x20", "--screen", "30x40"}, [](const Invocation& inv) { EXPECT_EQ(inv.screen_width, 30u); }},
      {{"--drive", "4=/tmp/a:ro", "--drive", "0=/tmp/b"},
       [](const Invocation& inv) {
         // Drives keep command-line order, and the number need not be 0 or ascending: drive 4
         // comes first here.
         ASSERT_EQ(inv.drives.size(), 2u) << "each --drive adds a drive";
         EXPECT_EQ(inv.drives[0].number, 4u);
         EXPECT_TRUE(inv.drives[0].read_only);
         EXPECT_EQ(inv.drives[1].folder, "/tmp/b");
       }},
      {{"--gdb", "127.0.0.1:0"}, [](const Invocation& inv) { EXPECT_EQ(inv.gdb, "127.0.0.1:0"); }},
      {{"--window", "--zoom", "8", "--speed", "10000", "--paused", "--mute", "--watch"},
       [](const Invocation& inv) {
         // 8 and 10000 are the largest zoom and speed accepted; 9 and 10001 fall outside the
         // ranges given in the refusal messages.
         EXPECT_EQ(inv.zoom, 8u);
         EXPECT_EQ(inv.speed, 10000u);
         EXPECT_TRUE(inv.paused && inv.mute && inv.watch);
       }},
      {{"--window", "--zoom", "0x3", "--zoom", "1", "--speed", "1"},
       [](const Invocation& inv) {
         // "0x3" is accepted as hex 3, then replaced by the later 1; speed 1 is the smallest
         // accepted.
         EXPECT_EQ(inv.zoom, 1u) << "the last one counts";
         EXPECT_EQ(inv.speed, 1u);
       }},
      {{"--window", "--window-script", "w.txt", "--window-script", "w.txt"},
       [](const Invocation& inv) { EXPECT_EQ(inv.window_script.size(), 2u) << "both scripts, in order"; }},
      {{"tasklist", "--script", "s.txt", "heap"},
       [](const Invocation& inv) {
         // The steps are tasklist, the script's tasklist and heap, so the script's step sits at
         // index 1 with its origin as file:line.
         ASSERT_EQ(inv.steps.size(), 3u);
         EXPECT_EQ(inv.steps[1].origin, "s.txt:1") << "the script's steps stand where the option stands";
       }},
      {{"msg", "1", "-5", "-1"}, [](const Invocation& inv) { EXPECT_EQ(int16_t(cli_test::number(inv.steps.at(0), "CODE")), -5) << "a number, not an option"; }},
  };
  for (const auto& c : cases) {
    // Each case is given after the image a.elf, so the cases list only options and steps.
    std::vector<std::string> args{"a.elf"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto inv = parse(args);
    std::string joined;
    // Joins the case's words only for the trace, so a failure names the command line that caused
    // it.
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // An ASSERT inside the loop ends the whole test at the first case that fails to parse.
    ASSERT_TRUE(inv) << inv.error();
    c.check(*inv);
  }
}

// --help and -h end the parse wherever they stand, whatever follows.
TEST(OptionTable, HelpEndsTheParse) {
  // Three positions: -h alone with no image; --help after a step, with an unknown option
  // following; --help before --zoom, which lacks both its value and --window. Each must parse with
  // help set.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"a.elf", "tasklist", "--help", "--bogus"},
                                               {"--help", "--zoom"}}) {
    auto inv = parse(args);
    ASSERT_TRUE(inv) << args.back() << ": " << inv.error();
    EXPECT_TRUE(inv->help);
  }
}

// Each kind refuses what it cannot read, naming the argument where the option stands.
TEST(OptionTable, EachKindOfValueIsRefusedNamingTheArgument) {
  // Errors are matched as prefixes, so a message may go on past the text given. "argument N"
  // counts from the image as argument 1 and names the option's place, not its value's: in "a.elf
  // tasklist --drive-quota ...", --drive-quota is argument 3. The "--speed x -h" case shows that a
  // refused value ends the parse before a later -h is reached. In the last case the screen at zoom
  // 3 is 12288 by 12288, which is 150994944 pixels.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"a.elf", "--heap"}, "argument 2: --heap needs a value"},
      {{"a.elf", "--gdb"}, "argument 2: --gdb needs a port (0: any free port)"},
      {{"a.elf", "--drive"}, "argument 2: --drive needs a value"},
      {{"a.elf", "--window-script"}, "argument 2: --window-script needs a value"},
      {{"a.elf", "--heap", "4294967296"}, "argument 2: '4294967296' is not a byte count"},
      {{"a.elf", "--heap", "-1"}, "argument 2: '-1' is not a byte count"},
      {{"a.elf", "--heap", "2M"}, "argument 2: '2M' is not a byte count"},
      {{"a.elf", "tasklist", "--drive-quota", "18446744073709551616"},
       "argument 3: '18446744073709551616' is not a byte count"},
      {{"a.elf", "--screen", "4097x10"}, "argument 2: '4097x10' is not a screen size WxH of 1 to 4096 pixels each way"},
      {{"a.elf", "--screen", "10x0"}, "argument 2: '10x0' is not a screen size WxH of 1 to 4096 pixels each way"},
      {{"a.elf", "--screen", "10X10"}, "argument 2: '10X10' is not a screen size WxH of 1 to 4096 pixels each way"},
      {{"a.elf", "--screen", "x10"}, "argument 2: 'x10' is not a screen size WxH of 1 to 4096 pixels each way"},
      {{"a.elf", "--drive", "44=/tmp"}, "argument 2: '44=/tmp' is not a drive: give N=FOLDER or N=FOLDER:ro"},
      {{"a.elf", "--drive", "4=:ro"}, "argument 2: '4=:ro' names no folder"},
      {{"--window", "a.elf", "--speed", "0"}, "argument 3: --speed takes a whole number from 1 to 10000, not '0'"},
      {{"--window", "a.elf", "--speed", "10001"}, "argument 3: --speed takes a whole number from 1 to 10000, not '10001'"},
      {{"--window", "a.elf", "--zoom", "1.5"}, "argument 3: --zoom takes a whole number from 1 to 8, not '1.5'"},
      {{"--window", "a.elf", "--zoom", "-2"}, "argument 3: --zoom takes a whole number from 1 to 8, not '-2'"},
      {{"--window", "a.elf", "--speed", "x", "-h"}, "argument 3: --speed takes a whole number from 1 to 10000, not 'x'"},
      {{"a.elf", "--Trace"}, "argument 2: unknown option '--Trace' (see phonesim --help)"},
      {{"a.elf", "--script", "missing.txt"}, "cannot open the script missing.txt"},
      // Checked once the whole command line is read: the first window-only option is named.
      {{"a.elf", "--mute", "--zoom", "2"}, "--mute is an option of --window"},
      {{"a.elf", "--window-script", "w.txt"}, "--window-script is an option of --window"},
      {{"--window", "--screen", "4096x4096", "a.elf", "--zoom", "3"},
       "--zoom 3 makes the window's screen 150994944 pixels; at most 67108864"},
  };
  for (const auto& c : cases) {
    auto inv = parse(c.args);
    ASSERT_FALSE(inv) << c.error;
    EXPECT_EQ(inv.error().rfind(c.error, 0), 0u) << inv.error();
  }
}
