// Plugins answering services the firmware has no part for: loading and its refusals, arguments
// checked by the declared kinds, host calls that keep the simulator's checks (guest memory, the
// drives' confinement and quota), and what the plugins hold listed with the rest.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files.h"
#include "guest_fixture.h"
#include "plugged_blob.h"
#include "plugged_symbols.h"
#include "plugins.h"
#include "resources.h"
#include "temp_dir.h"
#include "timeline.h"

using namespace phonesim;
namespace plug = plugged_guest;

namespace {

// The variant picks one of the test plugin's builds by file name, and the directory is fixed when
// the tests are compiled.
std::string plugin_file(const std::string& variant) {
  return std::string(PHONESIM_TEST_PLUGIN_DIR) + "/phonesim_test_plugin_" + variant + ".so";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PluginTest : public GuestTest {
 protected:
  // Every test begins through start(), which builds the plugins and the simulator itself.
  void SetUp() override { start(); }
  // The simulator goes before the plugins whose routines it holds.
  void TearDown() override { sim.reset(); }

  // A test that needs another quota or plugin variant calls start again; the defaults are a 64 MiB
  // quota and the ok variant.
  void start(uint64_t quota = 64ull << 20, const std::string& variant = "ok") {
    // The old simulator goes first because it holds routines of the plugins the next line
    // replaces.
    sim.reset();
    plugins = std::make_unique<PluginSet>();
    ASSERT_TRUE(plugins->load(plugin_file(variant)));
    SimulatorOptions o;
    // Drive 4 is writable and drive 0 read-only, which the rename and unlink cases rely on.
    o.drives.push_back({4, drive4.path().string(), false});
    o.drives.push_back({0, drive0.path().string(), true});
    o.drive_quota = quota;
    // The registrar is how the simulator gets the plugins' services.
    o.more_services.push_back(plugins->registrar());
    make_simulator(o);
    blob = kPluggedBlob;
    load(plug::main_nothing);
    // Scratch packing restarts at offset 0 for the new simulator.
    next = 0;
  }

  uint32_t put(const std::string& bytes) {
    const uint32_t where = at(plug::scratch) + next;
    EXPECT_TRUE(sim->cpu().write(where, bytes.data(), bytes.size()));
    // The next item starts at the size plus 4 rounded down to a multiple of 4. This keeps items
    // 4-byte aligned with at least one spare byte between them: 16 bytes move next by 20, and 5
    // bytes move it by 8.
    next += uint32_t(bytes.size() + 4) & ~3u;
    return where;
  }
  uint32_t text(const std::string& s) { return put(s + std::string(1, '\0')); }

  uint32_t run(plug::Symbol s, std::vector<uint32_t> args = {}) {
    auto r = sim->call(at(s), std::move(args));
    EXPECT_TRUE(r) << r.error();
    // A failed call is already reported above, and the odd value keeps later comparisons from
    // passing by chance.
    return r ? *r : 0xDEADBEEF;
  }
  std::string run_faulting(plug::Symbol s, std::vector<uint32_t> args = {}) {
    auto r = sim->call(at(s), std::move(args));
    EXPECT_FALSE(r) << "the call returned " << (r ? *r : 0);
    // A call that unexpectedly succeeded gives an empty report, so the callers' find checks fail
    // too.
    return r ? "" : r.error();
  }
  uint32_t error_word() { return word(plug::err_word); }

  TempDir drive4, drive0;
  std::unique_ptr<PluginSet> plugins;
  uint32_t next = 0;
};

TEST_F(PluginTest, AnswersItsServicesWithTheArgumentsDecoded) {
  ASSERT_TRUE(sim->advance(50));
  // The tick service answers with the simulator's current tick.
  EXPECT_EQ(run(plug::tick), 50u);
  ASSERT_TRUE(sim->cpu().write32(at(plug::pair), 40));
  ASSERT_TRUE(sim->cpu().write32(at(plug::pair) + 4, 2));
  // The sum service reads a two-word record at its pointer argument: 40 and 2 give 42.
  EXPECT_EQ(run(plug::sum, {at(plug::pair)}), 42u);
  // The trace names the plugin's services as the firmware's own, with the plugin's note.
  const auto ticks = calls_named("fw_test_tick");
  ASSERT_EQ(ticks.size(), 1u);
  // The note the plugin gives its call is kept in the trace entry.
  EXPECT_EQ(ticks[0].note, "ticks asked");
  ASSERT_EQ(calls_named("fw_test_sum").size(), 1u);
}

TEST_F(PluginTest, ServicesSurviveAReset) {
  ASSERT_TRUE(sim->reset());
  // The guest is loaded again after the reset; the tick count starts over at 0 while the plugin's
  // services still answer.
  blob = kPluggedBlob;
  load(plug::main_nothing);
  EXPECT_EQ(run(plug::tick), 0u);
}

// A bad argument or a bad address given to a host call stops the run naming the service and
// the plugin; the plugin's routine is not run on a bad argument.
TEST_F(PluginTest, BadPointersFaultTheGuestWithThePluginsLabel) {
  struct Case {
    const char* name;
    plug::Symbol routine;
    std::vector<uint32_t> args;
    const char* said;
  };
  // Address 0x10 is unmapped, and the firmware code base is mapped but may not be written by a
  // host call.
  const std::vector<Case> cases = {
      {"record unmapped", plug::sum, {0x10}, "cannot read the pair"},
      {"text unmapped", plug::unlink, {0x10, 0}, "cannot read the path"},
      {"error word unmapped", plug::unlink, {0, 0x10}, "the error word"},
      {"host write unmapped", plug::fill, {0x10, 8}, "the fill buffer"},
      {"host write over firmware code", plug::fill, {layout::kFwCodeBase, 8}, "firmware code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts afresh because the previous case's fault halts the simulator.
    start();
    std::vector<uint32_t> args = c.args;
    // A zero in an unlink case is filled in with a valid value, so only the argument the case
    // names is bad.
    if (c.routine == plug::unlink && args[0] == 0) args[0] = text("4:\\a.txt");
    if (c.routine == plug::unlink && args[1] == 0) args[1] = at(plug::err_word);
    const std::string report = run_faulting(c.routine, args);
    // Every report names the plugin in parentheses as well as the service.
    EXPECT_NE(report.find("(plugin phonesim_test_plugin_ok)"), std::string::npos) << report;
    EXPECT_NE(report.find(c.said), std::string::npos) << report;
  }
}

TEST_F(PluginTest, TextWithoutTerminatorInReachFaults) {
  // The 300 letters put the terminator past the 255 bytes within which a text argument must end.
  const uint32_t long_path = put(std::string(300, 'a') + '\0');
  const std::string report = run_faulting(plug::unlink, {long_path, at(plug::err_word)});
  EXPECT_NE(report.find("not terminated within 255 bytes"), std::string::npos) << report;
}

// Removing and renaming go through the file area: refused out of the drive, on a read-only
// drive and for an open file, as the firmware's own file services refuse.
TEST_F(PluginTest, UnlinkAndRenameStayInsideTheDrives) {
  // a.txt sits on the writable drive and ro.txt on the read-only one.
  std::ofstream(drive4.file("a.txt")) << "A";
  std::ofstream(drive0.file("ro.txt")) << "R";
  // A real folder beside drive 4's root, so paths that climb out with .. would reach something
  // that exists.
  std::filesystem::create_directories(drive4.path().parent_path() / "outside_i29");
  struct Case {
    const char* name;
    plug::Symbol routine;
    std::vector<std::string> paths;
    uint32_t result, error;
  };
  // The cases run in order on one drive: the rename turns a.txt into B.TXT, and the last unlink of
  // 4:\b.txt removes that file, as checked after the loop. Failures return 0xFFFFFFFF with a code
  // in the error word, and success returns 0 with 0 there.
  const std::vector<Case> cases = {
      {"unlink out of the drive", plug::unlink, {"4:\\..\\..\\x"}, 0xFFFFFFFF, 2},
      {"unlink missing", plug::unlink, {"4:\\none.txt"}, 0xFFFFFFFF, 1},
      {"unlink on a read-only drive", plug::unlink, {"0:\\ro.txt"}, 0xFFFFFFFF, 4},
      {"unlink a folder", plug::unlink, {"4:\\"}, 0xFFFFFFFF, 8},
      {"rename out of the drive", plug::rename, {"4:\\a.txt", "4:\\..\\b.txt"}, 0xFFFFFFFF, 2},
      {"rename across drives", plug::rename, {"4:\\a.txt", "0:\\b.txt"}, 0xFFFFFFFF, 2},
      {"rename on a read-only drive", plug::rename, {"0:\\ro.txt", "0:\\b.txt"}, 0xFFFFFFFF, 4},
      {"rename", plug::rename, {"4:\\a.txt", "4:\\B.TXT"}, 0, 0},
      {"unlink", plug::unlink, {"4:\\b.txt"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's paths are packed from scratch offset 0 again, over the previous case's.
    next = 0;
    std::vector<uint32_t> args;
    for (const std::string& p : c.paths) args.push_back(text(p));
    args.push_back(at(plug::err_word));
    // The error word is always the last argument.
    EXPECT_EQ(run(c.routine, args), c.result);
    EXPECT_EQ(error_word(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(drive4.file("a.txt")));
  EXPECT_FALSE(std::filesystem::exists(drive4.file("B.TXT")));
  // The read-only file keeps its contents through the refused unlink and rename.
  EXPECT_EQ(slurp(drive0.file("ro.txt")), "R");
}

TEST_F(PluginTest, WritesCountAgainstTheDriveQuota) {
  // A 10-byte quota for the whole run.
  start(10);
  // A file the run creates costs quota of its own: this one is there before the run.
  std::ofstream(drive4.file("big.txt"));
  const uint32_t data = put(std::string(16, 'x'));
  const uint32_t path = text("4:\\big.txt");
  // What fits reaches the file; the write fails as disk full.
  EXPECT_EQ(run(plug::save, {path, data, 16, at(plug::err_word)}), 0xFFFFFFFFu);
  EXPECT_EQ(error_word(), 12u);
  EXPECT_EQ(std::filesystem::file_size(drive4.file("big.txt")), 10u);
  EXPECT_EQ(sim->area<FileSystem>()->bytes_added(), 10u);
}

TEST_F(PluginTest, FolderEntriesInNameOrder) {
  std::filesystem::create_directories(drive4.path() / "d" / "sub");
  std::ofstream(drive4.path() / "d" / "b.txt") << "b";
  std::ofstream(drive4.path() / "d" / "a.txt") << "a";
  const uint32_t folder = text("4:\\d");
  // A 32-byte zeroed buffer receives each entry's name.
  const uint32_t name = put(std::string(32, '\0'));
  // Entries come sorted by name with files and folders together; the returned value is 0 for a
  // file and 1 for a folder.
  const std::vector<std::pair<uint32_t, std::string>> expected = {{0, "a.txt"}, {0, "b.txt"}, {1, "sub"}};
  for (uint32_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(run(plug::folder, {folder, i, name}), expected[i].first);
    char got[32] = {};
    // Reading 31 bytes leaves the last byte of got zero, so the string ends even if a name fills
    // the buffer.
    ASSERT_TRUE(sim->cpu().read(name, got, sizeof got - 1));
    EXPECT_EQ(std::string(got), expected[i].second);
  }
  // Index 3 is one past the three entries.
  EXPECT_EQ(run(plug::folder, {folder, 3, name}), 0xFFFFFFFFu);
}

TEST_F(PluginTest, HeldItemsAreListedWithTheOtherResources) {
  run(plug::hold, {7});
  run(plug::hold, {9});
  // Two holds and one release leave item 9 held, so the listing counts one item.
  run(plug::release, {7});
  const std::vector<Resource> all = sim->resources();
  const std::string left = describe_leftovers(all);
  EXPECT_NE(left.find("1 test item held: a test item"), std::string::npos) << left;
  // The status report lists each plugin service with its number.
  EXPECT_NE(sim->status_report().find("plugin phonesim_test_plugin_ok: fw_test_tick 0x1F0"), std::string::npos);
  const auto events = timeline_of(*sim).of(TimelineKind::Plugin);
  ASSERT_EQ(events.size(), 2u);
  // The second Plugin event is a hold, raised for the guest image.
  EXPECT_EQ(events[1].text, "fw_test_hold: held");
  EXPECT_EQ(events[1].source, "guest.elf");
  // Releasing what it does not hold is the plugin's warning, named after it.
  run(plug::release, {5});
  // The refused release is only a warning, and the run goes on.
  ASSERT_FALSE(sim->warnings().empty());
  EXPECT_EQ(sim->warnings().back(), "fw_test_release (plugin phonesim_test_plugin_ok): released an item it did not hold");
  // Releasing 9 leaves the plugin holding nothing at the end of the test.
  run(plug::release, {9});
}

TEST_F(PluginTest, AllocationsAreOnTheCallersLedger) {
  const uint32_t block = run(plug::shout, {64});
  ASSERT_NE(block, 0u);
  const std::optional<HeapBlock> b = sim->heap().find_live(block);
  ASSERT_TRUE(b.has_value());
  // Image 0 is the guest that called the service, and the owner still names the plugin's
  // allocating service.
  EXPECT_EQ(b->image, 0);
  EXPECT_NE(b->owner.find("fw_test_alloc"), std::string::npos);
}

TEST_F(PluginTest, TimersRunTheCallbackLater) {
  // The timer is set for 100 ticks with bump as its callback: at 99 ticks bump has not run, and at
  // 100 it has run once.
  EXPECT_EQ(run(plug::later, {at(plug::timer), 100, at(plug::bump)}), 0u);
  ASSERT_TRUE(sim->advance(99));
  EXPECT_EQ(word(plug::bumps), 0u);
  ASSERT_TRUE(sim->advance(1));
  EXPECT_EQ(word(plug::bumps), 1u);
}

TEST_F(PluginTest, AnUndeclaredServiceSaysHowToDeclareOne) {
  const std::string report = run_faulting(plug::undeclared);
  // The report names the number and mentions SERVICES and the --plugin option.
  EXPECT_NE(report.find("unknown service 0x1FF"), std::string::npos) << report;
  EXPECT_NE(report.find("SERVICES"), std::string::npos) << report;
  EXPECT_NE(report.find("--plugin"), std::string::npos) << report;
}

TEST_F(PluginTest, AServiceThatThrowsIsItsFault) {
  // The throwing build's tick routine throws, and the exception's message ends up in the fault
  // report with the service and plugin names.
  start(64ull << 20, "throwing");
  const std::string report = run_faulting(plug::tick);
  EXPECT_NE(report.find("fw_test_tick (plugin phonesim_test_plugin_throwing): the plugin's routine threw: the counter is broken"),
            std::string::npos)
      << report;
}

TEST(PluginLoad, Refusals) {
  struct Case {
    const char* name;
    std::string given;
    const char* said;
  };
  // Going by the expected messages, the ok library followed by a comma and a word makes its
  // install fail in the way the word names.
  const std::vector<Case> cases = {
      {"no file", "/nonexistent/lib.so", "does not load"},
      {"not a library", std::string(PHONESIM_TEST_PLUGIN_DIR) + "/CMakeFiles", "does not load"},
      {"no version", plugin_file("no_version"), "no phonesim_plugin_version"},
      {"another version", plugin_file("old_version"), "built for plugin API version 0; this phonesim has version 1"},
      {"no entry point", plugin_file("no_entry"), "no entry point phonesim_plugin_install"},
      {"a firmware number", plugin_file("ok") + ",clash", "0x14 (fw_my_alloc) clashes with the firmware's fw_alloc"},
      {"a number twice", plugin_file("ok") + ",twice", "service 0x1F0 (fw_test_tick_again) that is already registered as fw_test_tick"},
      {"install fails", plugin_file("ok") + ",fail", "install failed (it returned 7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh PluginSet for each case, so one refused load cannot affect the next.
    PluginSet set;
    Status s = set.load(c.given);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find(c.said), std::string::npos) << s.error();
  }
  // Across plugins: the same library twice registers every number twice.
  PluginSet set;
  ASSERT_TRUE(set.load(plugin_file("ok")));
  // The first load succeeds, and the second of the same library clashes with the services the
  // first registered.
  Status s = set.load(plugin_file("ok"));
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("already registered as fw_test_tick of plugin phonesim_test_plugin_ok"), std::string::npos)
      << s.error();
}

TEST(PluginLoad, ListingShowsThePluginsServices) {
  PluginSet set;
  ASSERT_TRUE(set.load(plugin_file("ok")));
  SimulatorOptions o;
  // With the registrar in the options the listing shows the plugin's services, arguments and owner
  // beside the firmware's own, such as fw_alloc at 0x14.
  o.more_services.push_back(set.registrar());
  auto sim = Simulator::create(o);
  ASSERT_TRUE(sim) << sim.error();
  const std::string list = list_services(**sim);
  EXPECT_NE(list.find("fw_test_unlink               (the path: CText, the error word: Out 4-byte record) -> value"
                      "   (plugin phonesim_test_plugin_ok)"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("0x14     fw_alloc"), std::string::npos) << list;
}

}  // namespace
