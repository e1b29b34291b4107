// The memory checker on a real applet built with the kit: memprobe makes one memory mistake on
// request (applets/memprobe), and each stops the run at the guilty access or call with exit
// status 1, naming the kind of mistake, the block and the sites that allocated and released it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace fs = std::filesystem;

namespace {

// "memprobe.cpp:N" of the first line of memprobe's source that holds the text.
std::string memprobe_line(const std::string& text) {
  std::ifstream in(std::string(KIT_APPLET_SOURCES) + "/memprobe/memprobe.cpp");
  int n = 0;
  for (std::string line; std::getline(in, line);)
    if (++n, line.find(text) != std::string::npos) return "memprobe.cpp:" + std::to_string(n);
  ADD_FAILURE() << "no line with '" << text << "' in memprobe.cpp";
  return "?";
}

class MemcheckTest : public CliRunTest {
 protected:
  void SetUp() override {
    CliRunTest::SetUp();
    image = std::string(KIT_APPLET_DIR) + "/memprobe.elf";
    if (!fs::exists(image)) GTEST_SKIP() << "no ARM applets in this build";
    std::ofstream(dir / "probe.bin", std::ios::binary) << std::string(300, 'x');
  }
  // memprobe's process is the first one; message 4000 makes the mistake named by its parameter.
  int make(const std::vector<std::string>& options, int mistake) {
    std::vector<std::string> args{image};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--drive", "0=" + dir.string(), "msg", "1", "4000", std::to_string(mistake)});
    return run(args);
  }
  std::string image;
};

TEST_F(MemcheckTest, EachMistakeStopsTheRunNamingItsKindAndSites) {
  // The full image has -g's lines: the sites are source lines.
  const std::string alloc = "allocated at " + memprobe_line("fw_alloc(64)") + " in maincsm_onmessage",
                    freed = "released at memprobe.cpp:";
  struct Case {
    const char* name;
    int mistake;
    std::vector<std::string> said;
  } cases[] = {
      {"one byte past the end", 1, {"heap overflow: write of 1 byte at", "0 bytes past the end of the 64-byte block", alloc}},
      {"one byte before the start", 2, {"heap overflow: write of 1 byte at", "1 byte before the start of the 64-byte block", alloc}},
      {"a read past the end", 3, {"heap overflow: read of 1 byte at", "6 bytes past the end of the 64-byte block", alloc}},
      {"a word past the end", 11, {"heap overflow: write of 4 bytes at", "4 bytes past the end of the 64-byte block", alloc}},
      {"a write after free", 4, {"use after free: write of 1 byte at", "8 bytes into the 64-byte block", alloc, freed}},
      {"a read after free", 5, {"use after free: read of 1 byte at", "0 bytes into the 64-byte block", alloc, freed}},
      {"a double free", 6, {"heap misuse", "fw_free: double free at memprobe.cpp:", alloc, freed}},
      {"an interior free", 7, {"heap misuse", "which lies inside block", alloc}},
      {"fw_read into a 64-byte block", 8,
       {"fw_read: heap overflow: the buffer (200 bytes) at", "running 136 bytes past the end of the 64-byte block", alloc}},
      {"fw_wsprintf into a 64-byte body", 9, {"fw_wsprintf: heap overflow:", "past the end of the 64-byte block", alloc}},
      {"a recursion off the stack", 10, {"stack overflow: write of unmapped address", "below the guest stack", "memprobe.elf+0x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* option : {"--memcheck", "--strict"}) {
      EXPECT_EQ(make({option}, c.mistake), 1) << option << "\n" << out << err;
      for (const std::string& s : c.said) EXPECT_NE((out + err).find(s), std::string::npos) << s << "\n" << out << err;
    }
  }
}

TEST_F(MemcheckTest, WithoutSymbolsTheSitesAreImageOffsets) {
  image = std::string(KIT_APPLET_DIR) + "/memprobe_new.elf";
  EXPECT_EQ(make({"--memcheck"}, 4), 1) << out << err;
  for (const char* s : {"use after free: write of 1 byte at", "allocated at memprobe_new.elf+0x",
                        "released at memprobe_new.elf+0x"})
    EXPECT_NE((out + err).find(s), std::string::npos) << s << "\n" << out << err;
}

TEST_F(MemcheckTest, CorrectWorkRunsCleanAndTheCheckerIsOffWithoutStrict) {
  EXPECT_EQ(make({"--strict"}, 0), 0) << out << err;
  EXPECT_EQ(make({"--memcheck"}, 0), 0) << out << err;
  // Without the checker the write past the end lands in the heap's padding unseen, as on a phone.
  EXPECT_EQ(make({}, 1), 0) << out << err;
  EXPECT_EQ(make({"--strict", "--no-memcheck"}, 1), 0) << out << err;
}

}  // namespace
