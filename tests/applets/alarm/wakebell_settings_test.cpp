// The settings store on the real image: which drive's file is loaded, which is (re)written,
// and what the block and the host files hold afterwards.
#include "files.h"
#include "wakebell_run.h"

namespace wakebell_test {
namespace {

class WakebellSettings : public WakebellTest {};
INSTANTIATE_TEST_SUITE_P(Images, WakebellSettings, ::testing::Bool(), image_kind);

enum class Drive { Writable, ReadOnly, Absent };

struct DriveCase {
  const char* what;
  Drive drive4, drive0;
  int file4, file0;  // bytes of the settings file there before the start; -1 none
  // What the block holds afterwards: 4 or 0 the file of that drive, -1 the defaults.
  int loaded_from;
  int file4_after, file0_after;  // file sizes afterwards; -1 none
  bool file4_defaults, file0_defaults;  // whether that file then holds the default bytes
  std::vector<phonesim::FileFault> faults = {};
};

using Op = phonesim::FileFault::Op;
// Every open of the drive fails: the one for reading and the one for writing.
std::vector<phonesim::FileFault> failing(unsigned drive) {
  return {{Op::Open, drive, 1, std::nullopt}, {Op::Open, drive, 2, std::nullopt}};
}

// A settings file that differs from the defaults in one value, so that a loaded file shows in
// the block; longer files carry a tail that must survive.
std::vector<uint8_t> marked_file(int size, uint8_t tag) {
  std::vector<uint8_t> b = Settings().vibra(tag).bytes;
  b.resize(size_t(size), 0xA5);
  return b;
}

TEST_P(WakebellSettings, LoadsOrWritesTheFileByDriveState) {
  const DriveCase cases[] = {
      {"no file on 4: created there, 0 never tried", Drive::Writable, Drive::Writable, -1, 600, -1, 600, 600, true, false},
      {"600 bytes on 4: loaded, 0 not looked at", Drive::Writable, Drive::Writable, 600, 600, 4, 600, 600, false, false},
      {"601 bytes on 4: first 600 loaded, file left", Drive::Writable, Drive::Writable, 601, -1, 4, 601, -1, false, false},
      {"599 bytes on 4: rewritten with the defaults", Drive::Writable, Drive::Writable, 599, 600, -1, 600, 600, true, false},
      {"drive 4 absent: 0 loaded", Drive::Absent, Drive::Writable, -1, 600, 0, -1, 600, false, false},
      {"drive 4 absent, no file on 0: created on 0", Drive::Absent, Drive::Writable, -1, -1, -1, -1, 600, false, true},
      {"drive 4 read-only without a file: 0 loaded", Drive::ReadOnly, Drive::Writable, -1, 600, 0, -1, 600, false, false},
      {"drive 4 read-only, 599 there: created on 0", Drive::ReadOnly, Drive::Writable, 599, -1, -1, 599, 600, false, true},
      {"drive 4 read-only, 600 there: loaded", Drive::ReadOnly, Drive::Writable, 600, -1, 4, 600, -1, false, false},
      {"both read-only: the defaults", Drive::ReadOnly, Drive::ReadOnly, -1, 599, -1, -1, 599, false, false},
      {"both absent: the defaults", Drive::Absent, Drive::Absent, -1, -1, -1, -1, -1, false, false},
      {"drive 4 failing: 0 loaded", Drive::Writable, Drive::Writable, 600, 600, 0, 600, 600, false, false,
       failing(4)},
      {"drive 4 failing, nothing on 0: created on 0", Drive::Writable, Drive::Writable, -1, -1, -1, -1, 600, false,
       true, failing(4)},
      {"both failing: the defaults, files untouched", Drive::Writable, Drive::Writable, 600, 600, -1, 600, 600,
       false, false, [] { auto f = failing(4); for (auto& x : failing(0)) f.push_back(x); return f; }()},
      {"600 bytes on 4 that fail to read: kept, 0 loaded", Drive::Writable, Drive::Writable, 600, 600, 0, 600, 600,
       false, false, {{Op::Read, 4, 1, std::nullopt}}},
      {"600 bytes on 4 read short: rewritten with the defaults", Drive::Writable, Drive::Writable, 600, 600, -1, 600,
       600, true, false, {{Op::Read, 4, 1, 599u}}},
      {"short write on 4: left short there, created on 0", Drive::Writable, Drive::Writable, -1, -1, -1, 599, 600,
       false, true, {{Op::Write, 4, 1, 599u}}},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(drive(0));
    fs::remove_all(drive(4));
    // The phone has the settings folder on both drives; only the file may be missing.
    fs::create_directories(settings_file(0).parent_path());
    fs::create_directories(settings_file(4).parent_path());
    if (c.file4 >= 0) write_file(settings_file(4), marked_file(c.file4, 44));
    if (c.file0 >= 0) write_file(settings_file(0), marked_file(c.file0, 40));
    const auto before4 = read_file(settings_file(4));
    const auto before0 = read_file(settings_file(0));
    make_sim(c.drive0 != Drive::Absent, c.drive4 != Drive::Absent, c.drive0 == Drive::ReadOnly,
             c.drive4 == Drive::ReadOnly);
    REQUIRE_ALARM_FIRMWARE();
    for (const auto& f : c.faults) ASSERT_TRUE(sim->area<phonesim::FileSystem>()->inject(f));
    start();
    ASSERT_FALSE(sim->halted()) << sim->fault_report();

    ASSERT_FALSE(unloaded()) << "mode 1 keeps the alarm process and the image";
    std::vector<uint8_t> expected = default_settings_bytes();
    if (c.loaded_from >= 0) {
      const auto& source = c.loaded_from == 4 ? before4 : before0;
      expected.assign(source.begin(), source.begin() + 600);
    }
    EXPECT_EQ(block(), expected) << "block loaded from drive " << c.loaded_from;
    EXPECT_EQ(calls(0x11E).size(), c.loaded_from >= 0 ? 1u : 0u) << "the block changes by one copy or not at all";

    auto check_file = [&](unsigned n, int size_after, bool defaults, const std::vector<uint8_t>& before) {
      const auto after = read_file(settings_file(n));
      if (size_after < 0) {
        EXPECT_FALSE(fs::exists(settings_file(n))) << "drive " << n;
        return;
      }
      EXPECT_EQ(after.size(), size_t(size_after)) << "drive " << n;
      if (defaults) {
        EXPECT_EQ(after, default_settings_bytes()) << "drive " << n;
      } else if (before.empty()) {
        std::vector<uint8_t> want = default_settings_bytes();
        want.resize(599);
        EXPECT_EQ(after, want)
            << "drive " << n << ": what the short write put there";
      } else {
        EXPECT_EQ(after, before) << "drive " << n << " is left as it was";
      }
    };
    check_file(4, c.file4_after, c.file4_defaults, before4);
    check_file(0, c.file0_after, c.file0_defaults, before0);
  }
}

}  // namespace
}  // namespace wakebell_test
