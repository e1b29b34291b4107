// The phone's file system over host folders: reading, creating, read-only and absent drives,
// path confinement, case-insensitive names, the handle table and injected faults.
#include "files_fixture.h"

namespace fs = std::filesystem;
using files_guest::Symbol;

namespace {
const std::string kSettings = "4:\\VIze\\alarm\\alarm_melody.bcfg";
// A repeating alphabet, so a read that lands at a wrong offset or length shows up as different
// bytes.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + i % 26);
  return s;
}
}  // namespace

TEST_F(FilesTest, ReadsAsMuchAsTheFileHolds) {
  // Sizes around the 600-byte buffer: empty, one short, exact, and one over. The result is
  // min(size, 600): 601 gives 600.
  for (size_t size : {0u, 599u, 600u, 601u}) {
    SCOPED_TRACE(size);
    write_host(drive4.path() / "VIze/alarm/alarm_melody.bcfg", pattern(size));
    const uint32_t buf = buffer(600);
    EXPECT_EQ(run(Symbol::load_block, {text(kSettings), buf, 600}), std::min<uint32_t>(uint32_t(size), 600));
    EXPECT_EQ(guest_bytes(buf, std::min<size_t>(size, 600)), pattern(std::min<size_t>(size, 600)));
    EXPECT_EQ(error_word(), phonesim::kFileOk);

    const uint32_t stat = buffer(40);
    // The stat buffer holds the file's size as the word at offset 4.
    EXPECT_EQ(run(Symbol::file_stat, {text(kSettings), stat, err()}), 0u);
    EXPECT_EQ(*sim->cpu().read32(stat + 4), size);
    // load_block closes what it opened, even for an empty file.
    EXPECT_TRUE(fs().open_files().empty());
  }
}

TEST_F(FilesTest, CreatesOrTruncatesForWriting) {
  const fs::path host = drive4.path() / "VIze/alarm/alarm_melody.bcfg";
  // The folders are made first, because save_block only creates the file's own name, as shown
  // below.
  fs::create_directories(host.parent_path());
  const uint32_t src = put(pattern(600));
  EXPECT_EQ(run(Symbol::save_block, {text(kSettings), src, 600}), 600u);
  EXPECT_EQ(read_host(host), pattern(600));

  write_host(host, std::string(5000, 'x'));
  EXPECT_EQ(run(Symbol::save_block, {text(kSettings), src, 600}), 600u);
  EXPECT_EQ(read_host(host), pattern(600)) << "0x200 truncates the longer file";

  // A missing folder is not created: only the last name may be new.
  EXPECT_EQ(run(Symbol::save_block, {text("4:\\nofolder\\x.bcfg"), src, 600}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileNotFound);
  EXPECT_FALSE(fs::exists(drive4.path() / "nofolder"));
}

TEST_F(FilesTest, AccessFlagsBindTheHandle) {
  write_host(drive4.path() / "f.txt", "hello");
  const uint32_t path = text("4:\\f.txt");
  // 0x8000 opens for reading only: the write below is refused with kFileNotPermitted.
  const uint32_t h = run(Symbol::open, {path, 0x8000, 0, err()});
  ASSERT_NE(h, kFail);
  EXPECT_EQ(run(Symbol::write, {h, text("x"), 1, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileNotPermitted);
  run(Symbol::close, {h, err()});

  // 0x1 opens for writing only, so a read through this handle is refused.
  const uint32_t w = run(Symbol::open, {path, 0x1, 0, err()});
  EXPECT_EQ(run(Symbol::read, {w, buffer(4), 4, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileNotPermitted);
  run(Symbol::close, {w, err()});

  // 0x1 with 0x8 writes at the end, which makes "hello" plus "!".
  const uint32_t a = run(Symbol::open, {path, 0x1 | 0x8, 0, err()});
  EXPECT_EQ(run(Symbol::write, {a, text("!"), 1, err()}), 1u);
  run(Symbol::close, {a, err()});
  EXPECT_EQ(read_host(drive4.path() / "f.txt"), "hello!") << "0x8 appends";

  // 0x3 is refused as a bad flag combination before any file is touched.
  EXPECT_EQ(run(Symbol::open, {path, 0x3, 0, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileBadFlags);
  // A create with 0x501 finds the file already there and fails with kFileExists.
  EXPECT_EQ(run(Symbol::open, {path, 0x501, 0x180, err()}), kFail) << "create-exclusive of an existing file";
  EXPECT_EQ(error_word(), phonesim::kFileExists);
  // Both the drive root and a folder fail with kFileNotAFile rather than opening as files.
  EXPECT_EQ(run(Symbol::open, {text("4:\\"), 0x8000, 0, err()}), kFail) << "the drive itself is no file";
  EXPECT_EQ(error_word(), phonesim::kFileNotAFile);
  fs::create_directories(drive4.path() / "folder");
  EXPECT_EQ(run(Symbol::open, {text("4:\\folder"), 0x8000, 0, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileNotAFile);
}

TEST_F(FilesTest, ReadOnlyDriveReadsButNeverChanges) {
  start(/*drive0_read_only=*/true);
  write_host(drive0.path() / "f.txt", "kept");
  struct Case {
    const char* path;
    uint32_t flags;
  };
  // Each flag set would write, truncate, append or create. Every one fails with
  // kFileReadOnlyDrive, including creating a file that is not there.
  for (Case c : {Case{"0:\\f.txt", 0x302}, {"0:\\f.txt", 0x1}, {"0:\\f.txt", 0x2}, {"0:\\f.txt", 0x200},
                 {"0:\\f.txt", 0x8}, {"0:\\new.txt", 0x100}, {"0:\\new.txt", 0x302}}) {
    SCOPED_TRACE(std::string(c.path) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(run(Symbol::open, {text(c.path), c.flags, 0x180, err()}), kFail);
    EXPECT_EQ(error_word(), phonesim::kFileReadOnlyDrive);
  }
  EXPECT_EQ(read_host(drive0.path() / "f.txt"), "kept");
  EXPECT_FALSE(fs::exists(drive0.path() / "new.txt"));
  const uint32_t buf = buffer(8);
  // Reading the same drive still works: 4 bytes, "kept".
  EXPECT_EQ(run(Symbol::load_block, {text("0:\\f.txt"), buf, 8}), 4u);
  EXPECT_EQ(guest_bytes(buf, 4), "kept");
}

TEST_F(FilesTest, AnAbsentDriveFailsAsTheSettingsLoaderExpects) {
  start(false, /*with_drive0=*/false);
  // With no drive 0, a load fails with kFileNoDrive, and so do save and stat.
  EXPECT_EQ(run(Symbol::load_block, {text("0:\\VIze\\alarm\\alarm_melody.bcfg"), buffer(600), 600}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileNoDrive);
  EXPECT_EQ(run(Symbol::save_block, {text("0:\\VIze\\alarm\\alarm_melody.bcfg"), buffer(600), 600}), kFail);
  EXPECT_EQ(run(Symbol::file_stat, {text("0:\\x"), buffer(40), err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileNoDrive);
}

TEST_F(FilesTest, PathsNeverLeaveTheirDrive) {
  // Drive 4 lies inside a folder that holds a secret; links inside the drive point out of it.
  TempDir outside;
  write_host(outside.path() / "secret", "secret");
  // Drive 4's own folder holds links that point outside it. The simulator below roots drive 4 at
  // its subfolder "a", so these links lie outside the drive.
  fs::create_directory_symlink(outside.path(), drive4.path() / "out");
  fs::create_symlink(outside.path() / "secret", drive4.path() / "secret_link");
  write_host(drive4.path() / "a" / "x", "inside");
  phonesim::SimulatorOptions o;
  // Repeats what start() does, but with drive 4 rooted at "a" and no drive 0.
  o.drives.push_back({4, (drive4.path() / "a").string(), false});
  make_simulator(o);
  blob = kFilesBlob;
  load(files_guest::main_nothing);
  next_text = 0;
  // Made after the simulator is built: a link inside the drive that leads up to its parent folder.
  fs::create_directory_symlink(drive4.path(), drive4.path() / "a" / "up");

  struct Case {
    std::string path;
    uint32_t error;
  };
  const Case cases[] = {
      {"4:\\..\\secret_link", phonesim::kFileBadPath},
      {"4:\\x\\..\\..\\out\\secret", phonesim::kFileBadPath},
      {"4:\\.\\x", phonesim::kFileBadPath},
      {"4:\\up\\secret_link", phonesim::kFileBadPath},      // a link that leads out of the drive
      {"4:\\up\\a\\x", phonesim::kFileBadPath},
      {"/etc/passwd", phonesim::kFileBadPath},
      {outside.file("secret"), phonesim::kFileBadPath},      // an absolute host path
      {"C:\\x", phonesim::kFileBadPath},
      {"9:\\x", phonesim::kFileNoDrive},
      {"4:x", phonesim::kFileBadPath},
      {"4:/x", phonesim::kFileBadPath},
      {"4:\\a/../x", phonesim::kFileBadPath},
      {"4:\\\\x", phonesim::kFileBadPath},
      {"4:\\x\\", phonesim::kFileBadPath},
      {"4:\\x:y", phonesim::kFileBadPath},
      {"4:\\x\ty", phonesim::kFileBadPath},
      {"4:\\" + std::string(300, 'x'), phonesim::kFileBadPath},
      {"", phonesim::kFileBadPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each path is tried with a read-only open and with a create (0x302), then with stat. All
    // three must fail with the same code.
    for (uint32_t flags : {0x8000u, 0x302u}) {
      EXPECT_EQ(run(Symbol::open, {text(c.path), flags, 0x180, err()}), kFail);
      EXPECT_EQ(error_word(), c.error);
    }
    EXPECT_EQ(run(Symbol::file_stat, {text(c.path), buffer(40), err()}), kFail);
    EXPECT_EQ(error_word(), c.error);
    // Starts the scratch area over, since this case's strings are no longer needed.
    next_text = 0;
  }
  EXPECT_EQ(read_host(outside.path() / "secret"), "secret");
  // The outside folder still holds only "secret".
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1)
      << "nothing was created outside the drive";
  EXPECT_TRUE(fs().open_files().empty());
  // A link that stays inside the drive is followed.
  fs::create_symlink(drive4.path() / "a" / "x", drive4.path() / "a" / "alias");
  // 6 is the length of "inside", read through the link.
  EXPECT_EQ(run(Symbol::load_block, {text("4:\\alias"), buffer(16), 16}), 6u);
}

TEST_F(FilesTest, NamesAreFoundWhateverTheirCase) {
  write_host(drive4.path() / "VIze/Alarm/Alarm_Melody.BCFG", "abc");
  // Cyrillic names: the phone writes Windows-1251, the host keeps UTF-8.
  write_host(drive4.path() / "Мелодии/Звонок.mp3", std::string(1234, 'z'));
  EXPECT_EQ(run(Symbol::load_block, {text("4:\\vize\\ALARM\\alarm_melody.bcfg"), buffer(8), 8}), 3u);
  const uint32_t stat = buffer(40);
  // These name bytes are in the phone's encoding and in a different case from the UTF-8 names
  // written above. Finding the 1234-byte file shows both the encoding and the case are matched.
  EXPECT_EQ(run(Symbol::file_stat, {text("4:\\\xCC\xC5\xCB\xCE\xC4\xC8\xC8\\\xE7\xE2\xEE\xED\xEE\xEA.MP3"), stat, err()}), 0u);
  EXPECT_EQ(*sim->cpu().read32(stat + 4), 1234u);

  // Writing through another case rewrites the existing file instead of adding a second one.
  EXPECT_EQ(run(Symbol::save_block, {text("4:\\VIZE\\alarm\\ALARM_MELODY.bcfg"), put("xyz!"), 4}), 4u);
  EXPECT_EQ(read_host(drive4.path() / "VIze/Alarm/Alarm_Melody.BCFG"), "xyz!");
  // The folder still holds one entry, so the write went to the existing name rather than making a
  // second file.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive4.path() / "VIze/Alarm"), fs::directory_iterator()), 1);

  // With two names alike, the exact one wins.
  write_host(drive4.path() / "a.txt", "small");
  write_host(drive4.path() / "A.txt", "capital");
  // "capital" is 7 bytes and "small" is 5: each exact spelling reaches its own file.
  EXPECT_EQ(run(Symbol::load_block, {text("4:\\A.txt"), buffer(8), 8}), 7u);
  EXPECT_EQ(run(Symbol::load_block, {text("4:\\a.txt"), buffer(8), 8}), 5u);
}

TEST_F(FilesTest, HandleTableIsBoundedAndReadable) {
  write_host(drive4.path() / "f", "x");
  const uint32_t path = text("4:\\f");
  std::vector<uint32_t> handles;
  // Fills every slot. All handles open the same file, so a path can be open more than once.
  for (size_t i = 0; i < phonesim::FileSystem::kMaxOpen; ++i) {
    handles.push_back(run(Symbol::open, {path, 0x8000, 0, err()}));
    ASSERT_NE(handles.back(), kFail) << i;
  }
  EXPECT_EQ(fs().open_files().size(), phonesim::FileSystem::kMaxOpen);
  EXPECT_EQ(fs().open_files()[0].phone_path, "4:\\f");
  EXPECT_EQ(run(Symbol::open, {path, 0x8000, 0, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileTooManyOpen);
  EXPECT_FALSE(fs::exists(drive4.path() / "g"));
  // A create flag with no free slot fails before the host file is made.
  EXPECT_EQ(run(Symbol::open, {text("4:\\g"), 0x302, 0x180, err()}), kFail);
  EXPECT_FALSE(fs::exists(drive4.path() / "g")) << "a full table creates nothing";

  EXPECT_EQ(run(Symbol::close, {handles[3], err()}), 0u);
  // Closing slot 3 frees its number, and the next open gets that same number back.
  EXPECT_EQ(run(Symbol::open, {path, 0x8000, 0, err()}), handles[3]) << "the freed handle is taken again";
  for (uint32_t h : handles) run(Symbol::close, {h, err()});
  EXPECT_TRUE(fs().open_files().empty());
  // The status report gives the count of open files out of the table's size.
  EXPECT_NE(sim->status_report().find("open files: 0 of 16"), std::string::npos) << sim->status_report();
}

TEST_F(FilesTest, HandlesThatAreNotOpenStopTheRun) {
  write_host(drive4.path() / "f", "x");
  // After the close, h names a handle that was open but is now free.
  const uint32_t h = run(Symbol::open, {text("4:\\f"), 0x8000, 0, err()});
  run(Symbol::close, {h, err()});
  struct Case {
    Symbol routine;
    std::vector<uint32_t> args;
    const char* service;
  };
  const Case cases[] = {
      {Symbol::close, {h, 0}, "fw_close: handle"},                 // closed twice
      {Symbol::close, {77, 0}, "fw_close: handle 77 is not open"},  // never opened
      {Symbol::close, {kFail, 0}, "fw_close: handle -1"},
      {Symbol::read, {h, 0, 1, 0}, "fw_read: handle"},
      {Symbol::write, {0, 0, 1, 0}, "fw_write: handle 0"},
  };
  for (const Case& c : cases) {
    // A faulting call stops the simulator, so every case needs a fresh one.
    start();
    std::vector<uint32_t> args = c.args;
    // The last argument is the error word's address, which is only known once the new simulator is
    // up.
    args.back() = err();
    const std::string report = run_faulting(c.routine, args);
    EXPECT_NE(report.find(c.service), std::string::npos) << report;
  }
}

TEST_F(FilesTest, FilesLeftOpenAtUnloadAreReported) {
  write_host(drive4.path() / "f", "x");
  ASSERT_NE(run(Symbol::open, {text("4:\\f"), 0x8000, 0, err()}), kFail);
  ASSERT_TRUE(sim->call(phonesim::layout::stub_address(0x15), {base}));  // the image frees itself
  // The only warning names the image, the handle number and its phone path. The first handle
  // handed out is 1.
  ASSERT_EQ(sim->warnings().size(), 1u);
  EXPECT_NE(sim->warnings()[0].find("guest.elf was unloaded but left file handle 1 (4:\\f) open"), std::string::npos)
      << sim->warnings()[0];
}

TEST_F(FilesTest, InjectedFaultsHitTheNthOperationOfTheirDrive) {
  using Op = phonesim::FileFault::Op;
  write_host(drive4.path() / "f", pattern(600));
  write_host(drive0.path() / "f", pattern(600));
  struct Case {
    phonesim::FileFault fault;
    std::string path;  // on which drive the sequence runs
    uint32_t first, second;  // load_block twice, or save_block twice for writes
  };
  // Each fault is {operation, drive, which operation of that kind on that drive fails, optional
  // short byte count}. It fires once, so the second call succeeds again. A short count moves that
  // many bytes instead of failing outright.
  const Case cases[] = {
      {{Op::Open, 4, 1, {}}, "4:\\f", kFail, 600},
      {{Op::Open, 4, 2, {}}, "4:\\f", 600, kFail},
      {{Op::Open, 0, 1, {}}, "4:\\f", 600, 600},  // another drive's count
      {{Op::Read, 4, 2, {}}, "4:\\f", 600, kFail},
      {{Op::Read, 4, 1, 599}, "4:\\f", 599, 600},
      {{Op::Write, 4, 1, {}}, "4:\\f", kFail, 600},
      {{Op::Write, 4, 1, 599}, "4:\\f", 599, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(phonesim::describe(c.fault));
    start();
    // start() makes a fresh simulator, so each case's count begins at zero.
    ASSERT_TRUE(fs().inject(c.fault));
    const Symbol routine = c.fault.op == Op::Write ? Symbol::save_block : Symbol::load_block;
    const uint32_t data = put(pattern(600));
    EXPECT_EQ(run(routine, {text(c.path), data, 600}), c.first);
    if (c.first == kFail && c.fault.op == Op::Open) {  // later calls rewrite the word
      EXPECT_EQ(error_word(), phonesim::kFileIoError);
    }
    if (c.fault.op == Op::Write && c.fault.short_bytes) {
      // Here the first save_block wrote only 599 of 600 bytes, and that is what the host file
      // holds.
      EXPECT_EQ(read_host(drive4.path() / "f"), pattern(599)) << "a short write leaves a short file";
    }
    EXPECT_EQ(run(routine, {text(c.path), data, 600}), c.second);
    // A failed open, read or write still leaves no handle open.
    EXPECT_TRUE(fs().open_files().empty());
  }
  start();
  ASSERT_TRUE(fs().inject({Op::Stat, 4, 1, {}}));
  // A pending fault is shown in the status report before it fires.
  EXPECT_NE(sim->status_report().find("file fault pending: fail stat 4 1"), std::string::npos);
  EXPECT_EQ(run(Symbol::file_stat, {text("4:\\f"), buffer(40), err()}), kFail);
  EXPECT_EQ(run(Symbol::file_stat, {text("4:\\f"), buffer(40), err()}), 0u);
  // Injection is refused for an unknown drive and for a short count on an open.
  EXPECT_FALSE(fs().inject({Op::Open, 7, 1, {}})) << "no drive 7";
  EXPECT_FALSE(fs().inject({Op::Open, 4, 1, 5})) << "an open cannot be short";
}

// The drive quota counts the bytes writes add to files; overwriting costs nothing. A write past
// the quota or past the largest file moves what fits and then fails, keeping what it wrote.
TEST_F(FilesTest, WritesStopAtTheQuotaAndAtTheLargestFileSize) {
  phonesim::SimulatorOptions o;
  o.drives.push_back({4, drive4.path().string(), false});
  o.drive_quota = 1000;
  make_simulator(o);
  load(files_guest::main_nothing);
  const uint32_t src = put(pattern(600));
  // The file already exists, so opening it below costs nothing against the quota.
  write_host(drive4.path() / "q.bin", "");  // there already: opening it creates nothing
  const uint32_t h = run(Symbol::open, {text("4:\\q.bin"), 0x101, 0, err()});
  ASSERT_NE(h, kFail);
  EXPECT_EQ(run(Symbol::write, {h, src, 600, err()}), 600u);
  // Quota 1000 minus 600 already added leaves 400. Those 400 bytes are written, and then the call
  // fails with kFileDiskFull.
  EXPECT_EQ(run(Symbol::write, {h, src, 600, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileDiskFull);
  EXPECT_NE(calls_named("fw_write").back().note.find("400 of 600 bytes written"), std::string::npos);
  // Nothing is left of the quota, so even 1 byte is refused.
  EXPECT_EQ(run(Symbol::write, {h, src, 1, err()}), kFail) << "the quota stays used up";
  EXPECT_EQ(run(Symbol::close, {h, err()}), 0u);
  EXPECT_EQ(read_host(drive4.path() / "q.bin"), pattern(600) + pattern(600).substr(0, 400));

  // Without 0x8 the write starts at offset 0. The 600 bytes replace existing ones, so bytes_added
  // stays 1000.
  const uint32_t again = run(Symbol::open, {text("4:\\q.bin"), 0x1, 0, err()});
  EXPECT_EQ(run(Symbol::write, {again, src, 600, err()}), 600u) << "bytes written over old ones add nothing";
  EXPECT_EQ(fs().bytes_added(), 1000u);
  EXPECT_EQ(run(Symbol::close, {again, err()}), 0u);

  // A new file costs a block of the quota whatever it holds; with less than a block left
  // creating fails as a full flash does, while opening a file that is there still works.
  o.drive_quota = 2 * phonesim::FileSystem::kEntryBytes + 10;
  // The new simulator's count starts again at 0.
  make_simulator(o);
  load(files_guest::main_nothing);
  next_text = 0;
  const struct {
    const char* path;
    uint32_t result_is_fail;
    uint32_t error;
    uint64_t added;
  } creations[] = {
      {"4:\\new1.bin", 0, phonesim::kFileOk, phonesim::FileSystem::kEntryBytes},
      {"4:\\NEW1.bin", 0, phonesim::kFileOk, phonesim::FileSystem::kEntryBytes},  // found, not made
      {"4:\\new2.bin", 0, phonesim::kFileOk, 2 * phonesim::FileSystem::kEntryBytes},
      {"4:\\new3.bin", 1, phonesim::kFileDiskFull, 2 * phonesim::FileSystem::kEntryBytes},
      {"4:\\q.bin", 0, phonesim::kFileOk, 2 * phonesim::FileSystem::kEntryBytes},
  };
  for (const auto& c : creations) {
    SCOPED_TRACE(c.path);
    const uint32_t handle = run(Symbol::open, {text(c.path), 0x101, 0, err()});
    EXPECT_EQ(handle == kFail, bool(c.result_is_fail));
    EXPECT_EQ(error_word(), c.error);
    EXPECT_EQ(fs().bytes_added(), c.added);
    if (handle != kFail) {
      EXPECT_EQ(run(Symbol::close, {handle, err()}), 0u);
    }
  }
  EXPECT_FALSE(fs::exists(drive4.path() / "new3.bin"));

  // A sparse file 10 bytes short of the largest size the phone can describe.
  const fs::path huge = drive4.path() / "huge.bin";
  write_host(huge, "");
  // resize_file makes a sparse file, so the test uses no real disk space.
  fs::resize_file(huge, phonesim::kMaxFileBytes - 10);
  // A 1 MiB quota, so the failure below comes from the size limit and not from the quota.
  o.drive_quota = 1 << 20;
  make_simulator(o);
  load(files_guest::main_nothing);
  next_text = 0;
  const uint32_t src2 = put(pattern(100));
  // 0x9 is write (0x1) plus append (0x8), so the write starts at the file's end.
  const uint32_t append = run(Symbol::open, {text("4:\\huge.bin"), 0x9, 0, err()});
  ASSERT_NE(append, kFail);
  EXPECT_EQ(run(Symbol::write, {append, src2, 100, err()}), kFail);
  EXPECT_EQ(error_word(), phonesim::kFileTooLarge);
  // The 10 bytes that fit were written before the failure, so the file ends at exactly
  // kMaxFileBytes.
  EXPECT_EQ(fs::file_size(huge), phonesim::kMaxFileBytes);
  EXPECT_EQ(run(Symbol::close, {append, err()}), 0u);
}
