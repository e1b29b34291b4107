// Names found in a drive's folders through the index of their names: the same answers a scan of
// the folder gives (an exact name first, else the first alike in name order), and a change made
// from outside the run is seen once the folder's time says it changed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives.h"

using namespace phonesim;
namespace fs = std::filesystem;

namespace {

class FolderLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("phonesim_lookup_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void make(const std::string& name) { std::ofstream(dir / name) << "x"; }
  // The folder as if last changed an hour ago, so that its next change is a new time.
  void age_folder() {
    const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  }
  std::string found(const Drives& d, const std::string& phone_path) {
    Drives::Outcome o = d.resolve(phone_path, false);
    return o.path ? o.path->host.filename().string() : "(none: " + o.why + ")";
  }
  fs::path dir;
};

TEST_F(FolderLookup, FindsAsAScanWould) {
  for (const char* n : {"b.TXT", "B.txt", "a.txt", "\xD0\x96.txt"}) make(n);  // Ж.txt
  auto drives = Drives::create({{4, dir.string(), false}});
  ASSERT_TRUE(drives) << drives.error();
  const struct {
    const char* phone;
    const char* host;
  } cases[] = {
      {"4:\\a.txt", "a.txt"},
      {"4:\\A.TXT", "a.txt"},
      {"4:\\B.txt", "B.txt"},          // exact beats alike
      {"4:\\b.txt", "B.txt"},          // the first alike in name order
      {"4:\\\xE6.txt", "\xD0\x96.txt"},  // ж in Windows-1251 finds Ж
      {"4:\\c.txt", "(none: \"c.txt\" does not exist)"},
  };
  for (int pass = 0; pass < 2; ++pass)  // read from the folder, then from its index
    for (const auto& c : cases) EXPECT_EQ(found(*drives, c.phone), c.host) << c.phone << " pass " << pass;
}

TEST_F(FolderLookup, SeesChangesMadeFromOutside) {
  make("old.txt");
  age_folder();
  auto drives = Drives::create({{4, dir.string(), false}});
  ASSERT_TRUE(drives) << drives.error();
  EXPECT_EQ(found(*drives, "4:\\new.txt"), "(none: \"new.txt\" does not exist)");
  EXPECT_EQ(found(*drives, "4:\\old.txt"), "old.txt");
  make("new.txt");
  fs::remove(dir / "old.txt");
  EXPECT_EQ(found(*drives, "4:\\NEW.txt"), "new.txt");
  EXPECT_EQ(found(*drives, "4:\\old.txt"), "(none: \"old.txt\" does not exist)");

  // A file the run creates itself is added to the index as it is made.
  age_folder();
  EXPECT_EQ(found(*drives, "4:\\new.txt"), "new.txt");
  make("made.txt");
  drives->added(dir / "made.txt");
  EXPECT_EQ(found(*drives, "4:\\MADE.TXT"), "made.txt");
}

}  // namespace
