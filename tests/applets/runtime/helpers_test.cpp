// The runtime's helpers on the real helperprobe image, full and reduced: the seeded random
// generator against the xorshift32 sequence, appending to a wide string up to its maximum,
// reading a text file line by line through a small chunk, and cfg_save's report of a save that
// did not reach the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elf_view.h"
#include "files.h"
#include "simulator.h"
#include "wide_text.h"
#include "windows1251.h"

namespace {

namespace fs = std::filesystem;
using phonesim::FileFault;

std::string image_file(bool reduced) {
  return std::string(KIT_APPLET_DIR) + (reduced ? "/helperprobe_new.elf" : "/helperprobe.elf");
}

// A reference xorshift32 with shifts 13, 17 and 5 that updates x in place. For x = 1: x ^= x << 13
// gives 0x2001, x ^= x >> 17 leaves 0x2001, and x ^= x << 5 gives 0x42021.
uint32_t xorshift(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

class Helpers : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    root = fs::path(::testing::TempDir()) / ("helperprobe_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(root);
    // Both folders must exist before start() mounts them; drive 4 is writable and drive 0 is
    // mounted read-only.
    fs::create_directories(root / "drive4");
    fs::create_directories(root / "drive0");
    ElfView full(image_file(false));
    ASSERT_EQ(full.error(), "");
    for (const char* name : {"probe_random", "probe_wide", "probe_lines", "probe_save", "ws", "joined", "cfg"}) {
      auto s = full.symbol(name);
      ASSERT_TRUE(s) << name;
      symbols[name] = s->st_value;
    }
    // Every test starts with the default quota; SaveReportsWhatDidNotReachTheFile starts again
    // with its own quota for each case.
    start();
  }
  void TearDown() override { fs::remove_all(root); }

  void start(uint64_t quota = 64ull << 20) {
    phonesim::SimulatorOptions o;
    o.drives.push_back({4, (root / "drive4").string(), false});
    o.drives.push_back({0, (root / "drive0").string(), true});
    o.drive_quota = quota;
    auto s = phonesim::Simulator::create(o);
    ASSERT_TRUE(s) << s.error();
    sim = std::move(*s);
    auto id = sim->load_file(image_file(GetParam()));
    ASSERT_TRUE(id) << id.error();
    block = sim->images()[*id].block;
    // Scratch for arguments: a heap block of the test's own.
    scratch = sim->heap().alloc(4096, "test");
    ASSERT_NE(scratch, 0u);
  }

  uint32_t at(const char* name) { return block + symbols[name]; }
  // The string is written with its terminator. Every call at offset 0 overwrites the previous
  // string, so only one string argument can be used per call unless offsets differ.
  uint32_t text(const std::string& s, uint32_t offset = 0) {
    EXPECT_TRUE(sim->cpu().write(scratch + offset, s.c_str(), s.size() + 1));
    return scratch + offset;
  }
  // A failed call is recorded as a test failure and returns 0xDEADBEEF, so the checks that follow
  // also fail.
  uint32_t call(const char* routine, std::vector<uint32_t> args) {
    auto r = sim->call(at(routine), std::move(args));
    EXPECT_TRUE(r) << r.error();
    return r ? *r : 0xDEADBEEF;
  }

  fs::path root;
  std::unique_ptr<phonesim::Simulator> sim;
  std::map<std::string, uint32_t> symbols;
  uint32_t block = 0, scratch = 0;
};

TEST_P(Helpers, RandomNumbersFollowXorshiftFromTheCallersSeed) {
  for (uint32_t seed : {1u, 2463534242u, 0u}) {
    SCOPED_TRACE(seed);
    call("probe_random", {seed, 0, scratch, 8});
    // The reference replaces seed 0 with this constant, because xorshift32 starting from 0 stays 0
    // forever.
    uint32_t x = seed ? seed : 0x9E3779B9u;
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(sim->cpu().read32(scratch + 4 * i).value_or(0), xorshift(x)) << i;
  }
  // Below a bound: every value in range, and both ends reached.
  call("probe_random", {7, 3, scratch, 200});
  std::map<uint32_t, int> seen;
  // With bound 3, the values must be 0, 1 or 2. Three distinct values, including 0 and 2, means
  // every value was seen and nothing else was.
  for (uint32_t i = 0; i < 200; ++i) ++seen[sim->cpu().read32(scratch + 4 * i).value_or(99)];
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen.count(0) && seen.count(2));
}

TEST_P(Helpers, AppendingToAWideStringStopsAtItsMaximum) {
  struct Case {
    std::string text;
    int32_t number;
    int digits;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {"Time ", 7, 2, u"Time 07ok"},
      {"\xC0\xE1\xE2 \xA8\xB8 ", -42, 4, u"Абв Ёё -0042ok"},
      {"", INT32_MIN, 0, u"-2147483648ok"},
      {"x", 0, 0, u"x0ok"},
      // 24 units at most: the number and "ok" are cut.
      {"abcdefghijklmnopqrstuv", 12345, 0, u"abcdefghijklmnopqrstuv12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The probe's return is compared with the length of the whole resulting string. The digits
    // argument pads with zeros, so -42 with 4 digits gives -0042. The last case keeps 22 letters
    // plus 12, filling the 24-unit maximum.
    const int appended = int(call("probe_wide", {text(c.text), uint32_t(c.number), uint32_t(c.digits)}));
    auto got = phonesim::read_wide_string(at("ws"), [&](uint32_t a, void* out, size_t n, phonesim::WidePart) {
      return sim->cpu().read(a, out, n);
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(phonesim::utf16_to_utf8(*got), phonesim::utf16_to_utf8(c.expected));
    EXPECT_EQ(appended, int(c.expected.size()));
  }
}

// Every byte from 0x80 on becomes the character the kit's own Windows-1251 table gives it.
TEST_P(Helpers, WideTextFollowsTheWindows1251Table) {
  // Bytes go in groups of 20 from 0x80, so the last group, from 0xF8, has only 8 bytes. Only that
  // prefix is compared, because the probe also appends the number 0 and "ok".
  for (unsigned first = 0x80; first < 0x100; first += 20) {
    std::string bytes;
    std::u16string expected;
    for (unsigned b = first; b < std::min(first + 20, 0x100u); ++b) {
      bytes += char(b);
      expected += windows1251::to_unicode(uint8_t(b));
    }
    call("probe_wide", {text(bytes), 0, 0});
    auto got = phonesim::read_wide_string(at("ws"), [&](uint32_t a, void* out, size_t n, phonesim::WidePart) {
      return sim->cpu().read(a, out, n);
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->substr(0, expected.size()), expected) << std::hex << first;
  }
}

TEST_P(Helpers, TextFilesReadLineByLine) {
  struct Case {
    const char* name;
    std::string content;
    int lines;
    std::string joined;
  };
  const std::vector<Case> cases = {
      {"plain", "one\ntwo\nthree\n", 3, "one|two|three|"},
      {"no last newline", "one\ntwo", 2, "one|two|"},
      {"crlf and empty lines", "a\r\n\r\nb\r\n", 3, "a||b|"},
      // Lines longer than the 16-byte buffer are cut at 15 bytes; chunks are 8 bytes.
      {"long line", "0123456789abcdefghij\nend\n", 2, "0123456789abcde|end|"},
      {"empty file", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(root / "drive4" / "lines.txt", std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(int32_t(call("probe_lines", {text("4:\\lines.txt")})), c.lines);
    // The buffer is zero-filled and one byte shorter is read into it, so the string always ends
    // with a terminator.
    char got[256] = {};
    ASSERT_TRUE(sim->cpu().read(at("joined"), got, sizeof got - 1));
    EXPECT_EQ(std::string(got), c.joined);
    EXPECT_TRUE(sim->area<phonesim::FileSystem>()->open_files().empty());
  }
  // A missing file gives -1 rather than a count of 0, which is what an empty file gives.
  EXPECT_EQ(int32_t(call("probe_lines", {text("4:\\missing.txt")})), -1);
}

TEST_P(Helpers, SaveReportsWhatDidNotReachTheFile) {
  // The block is 44 + 4 + 44 + 17 + 3 = 112 bytes; a saved file must hold at least 104 of them.
  const uint32_t block_bytes = 44 + 4 + 44 + 17 + 3;  // a number item, a 16-byte text item
  struct Case {
    const char* name;
    const char* path;
    std::vector<FileFault> faults;
    uint64_t quota;
    int32_t result;
  };
  const std::vector<Case> cases = {
      {"saved", "4:\\s.bcfg", {}, 64ull << 20, 0},
      {"read-only drive", "0:\\s.bcfg", {}, 64ull << 20, -1},
      {"short write", "4:\\s.bcfg", {{FileFault::Op::Write, 4, 1, 10}}, 64ull << 20, -2},
      // Creating the file takes a 4096-byte block of the quota; the write then runs out of it.
      {"disk full", "4:\\s.bcfg", {}, 4096 + 20, -2},
      {"read back fails", "4:\\s.bcfg", {{FileFault::Op::Read, 4, 1, std::nullopt}}, 64ull << 20, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old file is removed on the host before each case, so a successful case proves that this
    // run wrote the file.
    fs::remove(root / "drive4" / "s.bcfg");
    start(c.quota);
    for (const FileFault& f : c.faults) ASSERT_TRUE(sim->area<phonesim::FileSystem>()->inject(f));
    EXPECT_EQ(int32_t(call("probe_save", {text(c.path), 8})), c.result);
    // On success, the file must equal the same number of bytes of `cfg` in the image's memory.
    if (c.result == 0) {
      std::ifstream in(root / "drive4" / "s.bcfg", std::ios::binary);
      const std::string file{std::istreambuf_iterator<char>(in), {}};
      std::string mem(file.size(), '\0');
      ASSERT_TRUE(sim->cpu().read(at("cfg"), mem.data(), mem.size()));
      EXPECT_EQ(file, mem);
      EXPECT_GE(file.size(), size_t(block_bytes - 8));
    }
  }
}

// The instances are named full and reduced, after the image they load.
INSTANTIATE_TEST_SUITE_P(Images, Helpers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "reduced" : "full"; });

}  // namespace
