// bcfg's commands on whole files: round trips, JSON, images, and how a file is replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_files.h"
#include "temp_dir.h"

namespace bcfg_test {
namespace {

// Each test gets a fresh TempDir whose settings file SetUp fills with default_settings_bytes, so
// every test starts from the six default items.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override { write_file(file, default_settings_bytes()); }
  TempDir dir;
  // file is built from dir, so it must stay declared after dir, because members are initialised in
  // declaration order.
  const std::string file = dir.file("alarm_melody.bcfg");
};

TEST_F(Commands, ShowSetShow) {
  const Outcome before = bcfg({"show", file});
  ASSERT_EQ(before.status, 0);
  EXPECT_EQ(before.out, file + ": 6 items, 600 bytes\n"
                               "item             kind    value                range\n"
                               "use              choice  standard             file|standard|AlarmClockRing|shortcut\n"
                               "melody           path    0:\\Sounds\\alarm.mp3  up to 127 bytes\n"
                               "shortcut         text    ELSE_COUNT_DOWN      up to 63 bytes\n"
                               "vibra power      number  50                   0..100\n"
                               "sound volume     number  10                   0..50\n"
                               "Set 1st profile  on/off  on                   on|off\n");
  // One set call can take several ITEM=VALUE pairs. The lowercase "set 1st profile" reaches the
  // item shown as "Set 1st profile".
  ASSERT_EQ(bcfg({"set", file, "use=file", "melody=0:\\Sounds\\b.mp3", "vibra power=0", "set 1st profile=off"}).status, 0);
  const Outcome after = bcfg({"show", file});
  // The search includes the trailing spaces, so it checks that the value column keeps its padding
  // and not just that the word "file" appears.
  EXPECT_NE(after.out.find("use              choice  file             "), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("0:\\Sounds\\b.mp3"), std::string::npos);
  EXPECT_NE(after.out.find("vibra power      number  0 "), std::string::npos);
  EXPECT_NE(after.out.find("Set 1st profile  on/off  off"), std::string::npos);
  EXPECT_EQ(bcfg({"get", file, "melody"}).out, "0:\\Sounds\\b.mp3\n");
  EXPECT_EQ(bcfg({"get", file, "use"}).out, "file\n");
}

TEST_F(Commands, ShowFlagsValuesOutsideTheirRange) {
  Bytes b = default_settings_bytes();
  // An item's value word sits right after its kCfgHeaderBytes header, so this offset is where
  // use's stored choice index lives.
  put_u32(b, kUse + kCfgHeaderBytes, 7);
  put_u32(b, kVolume + kCfgHeaderBytes, 77);
  write_file(file, b);
  const Outcome r = bcfg({"show", file});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("use              choice  7  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("! index 7 names no choice\n"), std::string::npos) << r.out;
  // show still exits 0 on a value outside its range. It only adds a "!" note after that row's
  // range column.
  EXPECT_NE(r.out.find("0..50  ! 77 is outside 0..50\n"), std::string::npos) << r.out;
  // get prints the stored number as it is, with no range note.
  EXPECT_EQ(bcfg({"get", file, "sound volume"}).out, "77\n");
}

TEST_F(Commands, ExportImportRoundTrip) {
  // The Cyrillic shortcut text checks that UTF-8 bytes survive export and import unchanged.
  ASSERT_EQ(bcfg({"set", file, "use=shortcut", "shortcut=Будильник", "sound volume=50"}).status, 0);
  const Outcome exported = bcfg({"export", file});
  ASSERT_EQ(exported.status, 0);
  EXPECT_NE(exported.out.find(R"("name": "use",
    "kind": 5,
    "value": "shortcut",
    "min": 0,
    "max": 4,
    "choices": [)"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find(R"("value": "Будильник")"), std::string::npos);
  // This is the on/off item, which export writes as a JSON boolean.
  EXPECT_NE(exported.out.find(R"("value": true)"), std::string::npos);
  // These edited bytes are the reference that both imports below must reproduce exactly.
  const Bytes edited = read_file(file);

  // Back to the defaults, then the export imported again: the same bytes.
  write_file(file, default_settings_bytes());
  const fs::path json = dir.path() / "settings.json";
  write_text(json, exported.out);
  ASSERT_EQ(bcfg({"import", file, json}).status, 0);
  EXPECT_EQ(read_file(file), edited);
  // From standard input too.
  write_file(file, default_settings_bytes());
  // "-" reads the JSON from standard input; the second argument to bcfg supplies that input.
  ASSERT_EQ(bcfg({"import", file, "-"}, exported.out).status, 0);
  EXPECT_EQ(read_file(file), edited);
}

TEST_F(Commands, WritingBackWhatWasReadKeepsEveryByte) {
  // Bytes after a text's zero and an "on" word other than 1 mean nothing to the alarm, but a
  // file that is only read back must not change.
  Bytes b = default_settings_bytes();
  // Byte 100 of melody's 128-byte field lies past the zero that ends "0:\Sounds\alarm.mp3".
  b[kMelody + kCfgHeaderBytes + 100] = 0xEE;
  put_u32(b, kProfile + kCfgHeaderBytes, 5);
  write_file(file, b);
  const fs::path json = dir.path() / "settings.json";
  write_text(json, bcfg({"export", file}).out);
  // Importing the file's own export must leave the 0xEE byte and the on-word 5 in place.
  ASSERT_EQ(bcfg({"import", file, json}).status, 0);
  // Setting values equal to those stored, which means the same melody text, on and standard, also
  // writes nothing different.
  ASSERT_EQ(bcfg({"set", file, "melody=0:\\Sounds\\alarm.mp3", "set 1st profile=on", "use=standard"}).status, 0);
  EXPECT_EQ(read_file(file), b);
  // The new melody "0:\Sounds\alarm.mp" has 18 characters, so its zero lands at byte 18, and bytes
  // 18 to 127 become zero. The 0xEE at byte 100 is cleared with them.
  ASSERT_EQ(bcfg({"set", file, "melody=0:\\Sounds\\alarm.mp", "set 1st profile=off"}).status, 0);
  // off writes 0 over the stored 5.
  put_u32(b, kProfile + kCfgHeaderBytes, 0);
  std::fill(b.begin() + kMelody + kCfgHeaderBytes + 18, b.begin() + kMelody + kCfgHeaderBytes + 128, 0);
  EXPECT_EQ(read_file(file), b) << "a new text is zero-filled to the end of its field";
}

TEST_F(Commands, ImportTakesEachKindsJsonTypesAndRefusesTheRest) {
  struct Case {
    const char* json;
    int status;
    const char* why;
  } cases[] = {
      {R"([{"name": "use", "value": 3}, {"name": "Set 1st profile", "value": false}])", 0, ""},
      {R"([{"name": "use", "value": "3"}, {"name": "set 1st profile", "value": "off"}, {"name": "vibra power", "value": "5"}])", 0, ""},
      {R"([{"name": "vibra power", "value": 0, "kind": 1, "extra": [1, 2]}])", 0, ""},
      {R"([])", 0, ""},
      {R"([{"name": "vibra power", "value": 101}])", 1, "101 is outside 0..100"},
      {R"([{"name": "vibra power", "value": 1.5}])", 1, "is a number and cannot take 1.5"},
      {R"([{"name": "vibra power", "value": true}])", 1, "cannot take true"},
      {R"([{"name": "melody", "value": 5}])", 1, "is a path and cannot take 5"},
      {R"([{"name": "melody", "value": "a\u0000b"}])", 1, "cannot hold a zero"},
      {R"([{"name": "use", "value": null}])", 1, "cannot take null"},
      {R"([{"name": "use", "value": 1, "kind": 1}])", 1, "'use' is of kind 5 (choice), not 1"},
      {R"([{"name": "volume", "value": 1}])", 1, "JSON item 0: no item 'volume'; the items are:"},
      {R"([{"value": 1}])", 1, "an object with \"name\" and \"value\""},
      {R"({"name": "use", "value": 1})", 1, "not an array"},
      {R"([{"name": "use", "value": 1},)", 1, "not JSON"},
      {R"([{"name": "vibra power", "value": 1}, {"name": "use", "value": 9}])", 1, "JSON item 1: 'use': index 9"},
  };
  const fs::path json = dir.path() / "in.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    write_file(file, default_settings_bytes());
    write_text(json, c.json);
    const Outcome r = bcfg({"import", file, json});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    // For every refused case the file must still hold the defaults, so a refused import leaves no
    // partial change.
    if (c.status) {
      EXPECT_EQ(read_file(file), default_settings_bytes());
    }
  }
}

// A field of max N is N+1 bytes, the same rule that gives melody's max 127 a 128-byte field. Here
// max 0 gives 1 byte and max 2 gives 3 bytes.
TEST(ShortFields, ATextFieldShorterThanAWordAtTheEndIsReadWithinIt) {
  // max 0 and 2: fields of 1 and 3 bytes, the last one ending the file.
  TempDir dir;
  const fs::path file = dir.path() / "short.bcfg";
  Bytes b;
  append_item(b, 4, "empty", 0, 0, 1);
  append_item(b, 2, "two", 0, 2, 3);
  // The file ends with the 3-byte field of "two". Writing at size-3 and size-2 leaves the last
  // byte as the text's zero.
  b[b.size() - 3] = 'h';
  b[b.size() - 2] = 'i';
  write_file(file, b);
  EXPECT_NE(bcfg({"show", file}).out.find("two    path  hi     up to 2 bytes"), std::string::npos)
      << bcfg({"show", file}).out;
  EXPECT_NE(bcfg({"export", file}).out.find(R"("value": "hi")"), std::string::npos);
  // "empty=" fits max 0 because it is only the zero. "two=ok" fills all 3 bytes.
  EXPECT_EQ(bcfg({"set", file, "empty=", "two=ok"}).status, 0);
  EXPECT_EQ(bcfg({"get", file, "two"}).out, "ok\n");
  // "x" plus its zero needs 2 bytes and does not fit a max-0 field, so set exits 1.
  EXPECT_EQ(bcfg({"set", file, "empty=x"}).status, 1);
}

TEST_F(Commands, BytesAfterTheItemsAreKept) {
  Bytes b = default_settings_bytes();
  // The tail begins with a zero word, which ends the chain; all 10 bytes still count as "after the
  // items".
  const Bytes tail = {0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 1, 2, 3};
  b.insert(b.end(), tail.begin(), tail.end());
  write_file(file, b);
  const Outcome shown = bcfg({"show", file});
  EXPECT_NE(shown.out.find("10 bytes after the items, kept as they are"), std::string::npos) << shown.out;
  ASSERT_EQ(bcfg({"set", file, "vibra power=1"}).status, 0);
  // The set changes only vibra's value word. The expected bytes keep the whole tail.
  put_u32(b, kVibra + kCfgHeaderBytes, 1);
  EXPECT_EQ(read_file(file), b);
}

TEST_F(Commands, AReplacedFileKeepsItsPermissionsAndLinksStayLinks) {
  // Mode 0640 is set before the write so the check after it shows that the replacement carries the
  // mode over.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const fs::path link = dir.path() / "link.bcfg";
  fs::create_symlink(file, link);
  // Writing through the link must change the target, not turn the link into a regular file.
  ASSERT_EQ(bcfg({"set", link, "vibra power=3"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(bcfg({"get", file, "vibra power"}).out, "3\n") << "the link's target was written";
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The temporary file is gone: only the file and the link remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Whether the file could be made immutable, which stops even root from replacing it.
bool set_immutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first, so only FS_IMMUTABLE_FL changes and the file's other
  // attribute flags are kept.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  // The flags are set only if reading them succeeded. A failed open or either failed ioctl gives
  // false.
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

TEST_F(Commands, AFileThatCannotBeReplacedStaysAsItWas) {
  // A folder without write permission stops a user; root is stopped only by an immutable file.
  const bool root = ::geteuid() == 0;
  // As root, an immutable file blocks the write. As a user, a folder with mode 0555 blocks it. If
  // neither can be arranged, the test is skipped.
  if (root ? !set_immutable(file, true) : ::chmod(dir.path().c_str(), 0555) != 0)
    GTEST_SKIP() << "cannot make the file unwritable here";
  const Outcome r = bcfg({"set", file, "vibra power=3"});
  // Write access is restored right after the run, before any check, so the TempDir can still be
  // removed.
  if (root)
    set_immutable(file, false);
  else
    ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the file is as it was"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(file), default_settings_bytes());
  // Only the settings file remains, so the failed replacement removed its temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary file left";
}

TEST_F(Commands, NoFileOrNotAFile) {
  EXPECT_EQ(bcfg({"show", dir.file("missing.bcfg")}).status, 1);
  // A folder passed as the file is refused by name, not just with a failed read.
  const Outcome folder = bcfg({"show", dir.path().string()});
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.err.find("not a regular file"), std::string::npos) << folder.err;
  EXPECT_EQ(bcfg({"import", file, dir.file("missing.json")}).status, 1);
}

// Wrong usage exits with 2, unlike the 1 that the other tests get for a bad file or bad data.
// --help exits 0.
TEST(CommandLine, UsageHelpAndExitStatus) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--help"}, 0, "bcfg extract IMAGE OUT"},
      {{}, 2, "no command given"},
      {{"frobnicate", "x"}, 2, "unknown command 'frobnicate'"},
      {{"show"}, 2, "show takes FILE"},
      {{"get", "f"}, 2, "get takes FILE ITEM"},
      {{"set", "f"}, 2, "set takes FILE ITEM=VALUE..."},
      {{"set", "f", "vibra"}, 2, "'vibra' is not ITEM=VALUE"},
      {{"import", "f"}, 2, "import takes FILE JSON"},
      {{"extract", "f"}, 2, "extract takes IMAGE OUT"},
  };
  for (const Case& c : cases) {
    // These runs call the program directly. The message is looked for in out.
    const Outcome r = program(BCFG_PATH, c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // The help text must list every command form and an "Exit status" section.
  const std::string help = program(BCFG_PATH, {"--help"}).out;
  for (const char* command : {"show FILE", "get FILE ITEM", "set FILE ITEM=VALUE", "export FILE", "import FILE JSON",
                              "extract IMAGE OUT", "Exit status"})
    EXPECT_NE(help.find(command), std::string::npos) << command;
}

}  // namespace
}  // namespace bcfg_test
