// The command line's drives and file-fault steps, and what a run shows of them.
#include <fstream>
#include <sstream>

#include "files.h"
#include "parse_with_script.h"
#include "guest_fixture.h"
#include "runner.h"
#include "steps.h"
#include "temp_dir.h"

using namespace phonesim;
using namespace phonesim::cli;

using cli_test::parse;

// The drives come in command-line order, 4 before 0, not sorted by number. Each step after the
// options is a file fault: a kind word, an operation, a drive, a count from 1 and, for 'short', a
// byte count (599 here).
TEST(FileSteps, ParseDrivesAndFaults) {
  auto inv = parse({"a.elf", "--drive", "4=/tmp/four:ro", "--drive", "0=/tmp/a:b", "fail", "open", "4", "1",
                    "short", "write", "0", "2", "599", "fail", "stat", "0", "3"});
  ASSERT_TRUE(inv) << inv.error();
  ASSERT_EQ(inv->drives.size(), 2u);
  EXPECT_EQ(inv->drives[0].number, 4u);
  EXPECT_EQ(inv->drives[0].folder, "/tmp/four");
  EXPECT_TRUE(inv->drives[0].read_only);
  // The folder keeps ":b" because only a final ":ro" marks a drive read-only.
  EXPECT_EQ(inv->drives[1].folder, "/tmp/a:b") << "only a final :ro is the suffix";
  EXPECT_FALSE(inv->drives[1].read_only);
  ASSERT_EQ(inv->steps.size(), 3u);
  // describe turns each parsed FileFault back into its words, so one string checks every field and
  // their order.
  EXPECT_EQ(describe(*inv->steps[0].args.as<FileFault>()), "fail open 4 1");
  EXPECT_EQ(describe(*inv->steps[1].args.as<FileFault>()), "short write 0 2 599");
  EXPECT_EQ(describe(*inv->steps[2].args.as<FileFault>()), "fail stat 0 3");
}

TEST(FileSteps, ErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"a.elf", "--drive", "x=/tmp"}, "is not a drive"},
      {{"a.elf", "--drive", "44=/tmp"}, "is not a drive"},
      {{"a.elf", "--drive", "4="}, "names no folder"},
      {{"a.elf", "fail", "delete", "4", "1"}, "'fail' takes 'open', 'read', 'write' or 'stat', not 'delete'"},
      {{"a.elf", "short", "open", "4", "1", "5"}, "'short' takes 'read' or 'write', not 'open'"},
      {{"a.elf", "fail", "open", "10", "1"}, "not a number from 0 to 9"},
      {{"a.elf", "fail", "read", "4", "0"}, "counted from 1"},
      {{"a.elf", "short", "read", "4", "1"}, "needs a byte count"},
  };
  // Each case must fail to parse; the error only has to contain the expected fragment.
  for (const Case& c : cases) {
    auto inv = parse(c.args);
    ASSERT_FALSE(inv) << c.expected;
    EXPECT_NE(inv.error().find(c.expected), std::string::npos) << inv.error();
  }
}

TEST(FileSteps, RunShowsDrivesFaultsAndRefusesMissingFolders) {
  TempDir dir;
  const std::string image = dir.file("guest.elf");
  // The guest that does nothing gives run a real image to load and no file work that could set off
  // the armed fault.
  const auto bytes = testing_elf::guest_image(kGuestBlob, guest::main_nothing).build();
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto go = [](std::vector<std::string> args, std::string& out, std::string& err) {
    auto inv = parse(args);
    EXPECT_TRUE(inv) << inv.error();
    std::ostringstream o, e;
    const int status = run(*inv, o, e);
    out = o.str();
    err = e.str();
    return status;
  };
  std::string out, err;
  // The ":ro" suffix maps drive 4 to the temp folder read-only. The fault is still pending at
  // 'status' because the guest writes nothing.
  EXPECT_EQ(go({image, "--drive", "4=" + dir.path().string() + ":ro", "fail", "write", "4", "2", "status"}, out, err), 0)
      << err;
  for (const std::string& expected : std::vector<std::string>{"armed: write number 2 on drive 4 from now fails", "drives: 4:\\=" + dir.path().string() + " (read-only)",
                                     "open files: 0 of 16", "file fault pending: fail write 4 2"})
    EXPECT_NE(out.find(expected), std::string::npos) << "missing '" << expected << "' in\n" << out;

  // Here parse succeeds (go checks it), so the refusal and status 2 come from run. No --drive 0
  // was given, so the fault names a missing drive.
  EXPECT_EQ(go({image, "fail", "open", "0", "1"}, out, err), 2) << "no drive 0 in this run";
  EXPECT_NE(err.find("there is no drive 0"), std::string::npos) << err;
  // dir.file("none") names a path inside the temp folder that is never created.
  EXPECT_EQ(go({image, "--drive", "0=" + dir.file("none")}, out, err), 2);
  EXPECT_NE(err.find("is not a folder"), std::string::npos) << err;
}
