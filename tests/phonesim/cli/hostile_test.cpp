// Applets and command lines that attack the simulator: each must end the way the README says,
// with its exit status, instead of hanging, growing without bound, filling the disk, reading a
// released image or writing escape sequences to the terminal. bench/hostile_runs.sh runs each
// row alone and shows its time and peak memory; in the sanitizer build the rows are the soak
// test that runs every bounded guest to its limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "blank_png.h"
#include "elf_image.h"
#include "hostile_blob.h"
#include "hostile_symbols.h"
#include "measured_run.h"
#include "runner.h"
#include "steps.h"

namespace {

namespace fs = std::filesystem;
namespace hg = hostile_guest;

constexpr int kCommandLineOnly = -1;
constexpr uint64_t kMiB = 1 << 20;

struct Row {
  const char* name;
  int entry;                      // the guest's `main`, or kCommandLineOnly (image: main_nothing)
  std::vector<std::string> args;  // after the image; {dir} and {other} are filled in
  int status;
  std::vector<std::string> expected;  // in what the run printed, standard output or error
  uint64_t big_bin_bytes = 0;         // nonzero: 4:\big.bin must have this size afterwards
  const char* not_written = nullptr;  // a file of {dir} the run must not write
};

const Row kRows[] = {
    {"run_later_requeues_itself", hg::requeue_main, {}, 1,
     {"runaway handler", "fw_run_later: the routines queued after one event ran 10000 times"}},
    {"run_later_routines_spin_and_requeue", hg::spin_requeue_main, {}, 1,
     {"fw_run_later: the routines queued after one event ran 5 times and",
      "(at most 10000 routines sharing 20000000 instructions) and still queue more"}},
    {"run_later_floods_the_queue", hg::flood_main, {}, 1,
     {"fw_run_later: 1000 routines are already waiting to run"}},
    {"timers_past_the_bound", hg::arm_many_main, {}, 1,
     {"runaway handler", "fw_start_timer: 10000 timers are already armed"}},
    // 5000 timers re-armed every tick: the phone could not run them, so the first second stops.
    {"timers_rearmed_every_tick", hg::rearm_many_main, {"advance", "60s"}, 1,
     {"the applet needs more CPU than the phone has: second 0 of the phone's clock took",
      "busiest routines: hostile.elf+0x"}},
    {"a_timer_spins_every_tick", hg::spin_timer_main, {"advance", "1m"}, 1,
     {"the applet needs more CPU than the phone has: second 0", "and the phone runs 100000000 a second (--cpu)",
      "instructions in 50 calls"}},
    {"a_smaller_cpu_stops_sooner", hg::spin_timer_main, {"--cpu", "10000000", "advance", "1m"}, 1,
     {"and the phone runs 10000000 a second", "instructions in 5 calls"}},
    {"processes_past_the_table", hg::process_flood_main, {}, 0,
     {"warning: fw_create_process was refused: 1000 processes were running, the most the firmware keeps"}},
    {"processes_past_the_table_in_a_large_heap", hg::process_flood_main, {"--heap", "8388608"}, 0,
     {"fw_create_process was refused: 1000 processes were running"}},
    // Each lookup in the growing folder is a hash lookup, not a scan of it.
    {"files_created_in_a_loop", hg::create_files_main, {"--drive", "4={dir}", "status", "trace"}, 0,
     {"the drive's 10000 new files of this run were all made; error 12 (disk full)",
      "drive quota: 40960000 of 67108864 bytes used"}},
    {"files_created_past_a_small_quota", hg::create_files_main,
     {"--drive", "4={dir}", "--drive-quota", "40960", "status", "trace"}, 0,
     {"the drive quota of 40960 bytes was used up; error 12 (disk full)", "drive quota: 40960 of 40960 bytes used"}},
    // The 2 MiB heap full of one-byte blocks: reports count them and name the first hundred (the
    // 64 MiB heap of 8.4 million is HostileProgram's, with its memory measured).
    {"heap_filled_with_one_byte_blocks", hg::alloc_flood_main, {"advance", "2s", "heap", "status"}, 0,
     {"  heap: 225537 blocks live, 518060 bytes; 0 bytes free", "    and 224537 more\n",
      "  heap: 225537 blocks, 518060 bytes live", "1 image loaded, 225537 heap blocks live"}},
    {"long_texts_drawn_in_a_loop", hg::draw_main, {"trace"}, 0,
     {"fw_draw_string", "AAAA... (65535 bytes)\""}},
    {"long_paths_played_in_a_loop", hg::play_main, {"timeline", "status"}, 0,
     {"timeline: 6000 events", "s  playback 1 of AAAA", " bytes)  (hostile.elf)"}},
    {"writes_past_the_drive_quota", hg::write_main, {"--drive", "4={dir}", "--heap", "4194304", "trace"}, 0,
     {"67108864 bytes was used up", "error 12 (disk full)"}, 64 * kMiB - 4096},
    {"writes_past_a_smaller_quota", hg::write_main,
     {"--drive", "4={dir}", "--heap", "4194304", "--drive-quota", "3000000", "trace"}, 0,
     {"898752 of 2097152 bytes written, then the drive quota of 3000000 bytes was used up"}, 3000000 - 4096},
    {"text_runs_into_a_released_image", hg::read_released_main, {"load", "{other}", "advance", "1s"}, 1,
     {"use of a released image", "fw_strrchr: reads the text at 0x",
      "inside other.elf+0x0, released by hostile.elf"}},
    {"another_image_unloads_it", hg::unload_other_main, {"load", "{other}", "advance", "1s"}, 0,
     {"other.elf was unloaded by hostile.elf: its block"}},
    {"escape_sequences_in_a_path", hg::escape_main, {"--trace"}, 0, {"4:\\\\x1b[31mred\\x07.txt"}},
    {"script_is_a_folder", kCommandLineOnly, {"--script", "{dir}"}, 2, {"is not a regular file"}},
    {"script_is_a_device", kCommandLineOnly, {"--script", "/dev/zero"}, 2, {"/dev/zero is not a regular file"}},
    {"script_too_large", kCommandLineOnly, {"--script", "{dir}/big.txt"}, 2, {"is larger than 1048576 bytes"}},
    {"screenshot_too_large", kCommandLineOnly, {"--screen", "4096x4096", "screenshot", "{dir}/x.png", "16"}, 2,
     {"asks for 4294967296 pixels; a picture has at most 67108864"}},
    {"window_too_large", kCommandLineOnly, {"--screen", "4096x4096", "--window", "--zoom", "8"}, 2,
     {"makes the window's screen 1073741824 pixels"}},
    {"image_larger_than_the_heap", kCommandLineOnly, {"load", "{dir}/huge.elf"}, 2,
     {"huge.elf: the file is 3000000000 bytes, more than the 2097152-byte heap could hold"}},
    {"image_is_a_device", kCommandLineOnly, {"load", "/dev/zero"}, 2, {"cannot read the image /dev/zero"}},
    {"image_is_a_fifo", kCommandLineOnly, {"load", "{dir}/fifo"}, 2, {"fifo"}},
    // A "regular" file of size 0 that reads far more than a heap holds.
    {"image_reads_past_its_size", kCommandLineOnly, {"load", "/proc/self/pagemap"}, 2,
     {"pagemap: the file states 0 bytes but reads more than the 2097152-byte heap could hold"}},
    {"script_reads_past_its_size", kCommandLineOnly, {"--script", "/proc/self/pagemap"}, 2,
     {"the script /proc/self/pagemap is larger than 1048576 bytes"}},
    {"script_is_a_fifo", kCommandLineOnly, {"--script", "{dir}/fifo"}, 2, {"fifo is not a regular file"}},
    {"golden_declares_16384x16384", kCommandLineOnly, {"expect", "screen", "{dir}/bomb.png"}, 3,
     {"bomb.png is 16384x16384 pixels, more than a screen can be (4096x4096)", "the screen is in"}, 0,
     "bomb.diff.png"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class HostileApplet : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("phonesim_hostile_" + std::string(GetParam().name) + "_" +
                                       std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string write_guest(const std::string& name, uint32_t entry) {
    const std::vector<uint8_t> bytes = testing_elf::guest_image(kHostileBlob, entry).build();
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return (dir / name).string();
  }

  std::string fill_in(std::string arg) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.string()}, {"{other}", other}})
      if (size_t at = arg.find(key); at != std::string::npos) arg.replace(at, key.size(), value);
    return arg;
  }

  fs::path dir;
  std::string other;
};

TEST_P(HostileApplet, EndsAsDocumented) {
  const Row& row = GetParam();
  const std::string image =
      write_guest("hostile.elf", uint32_t(row.entry == kCommandLineOnly ? hg::main_nothing : row.entry));
  other = write_guest("other.elf", hg::publish_main);
  // A sparse file: 3 GB on the command line's word, next to nothing on the disk.
  const int fd = ::open((dir / "huge.elf").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 3'000'000'000), 0);
  ::close(fd);
  // A FIFO nobody writes: opening it to read would wait for ever.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  std::ofstream(dir / "big.txt") << std::string(phonesim::cli::kMaxScriptBytes, '#') << "\n";
  // 33 KB declaring a gigabyte of RGBA, for the rows that name it.
  for (const std::string& a : row.args) {
    if (a.find("bomb.png") != std::string::npos) {
      ASSERT_TRUE(write_blank_png((dir / "bomb.png").string(), 16384, 16384));
    }
  }

  std::vector<std::string> args{image};
  for (const std::string& a : row.args) args.push_back(fill_in(a));
  int status;
  std::string printed;
  auto inv = phonesim::cli::parse_command_line(args, phonesim::cli::read_script_file);
  if (!inv) {
    status = phonesim::cli::kBadInput;  // what phonesim's main answers
    printed = inv.error();
  } else {
    std::ostringstream out, err;
    status = phonesim::cli::run(*inv, out, err);
    printed = out.str() + err.str();
  }
  const std::string tail = printed.size() > 4000 ? printed.substr(printed.size() - 4000) : printed;
  EXPECT_EQ(status, row.status) << tail;
  for (const std::string& e : row.expected) EXPECT_NE(printed.find(e), std::string::npos) << "no '" << e << "' in\n" << tail;
  for (char control : {'\x1b', '\x07'})
    EXPECT_EQ(printed.find(control), std::string::npos) << "a control character reached the output";
  if (row.not_written) {
    EXPECT_FALSE(fs::exists(dir / row.not_written)) << row.not_written;
  }
  if (row.big_bin_bytes) {
    std::error_code ec;
    EXPECT_EQ(fs::file_size(dir / "big.bin", ec), row.big_bin_bytes) << ec.message();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileApplet, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The program itself, on files that are not what their size says: it ends with its status and
// a message, never by a signal (an exception escaping main once aborted it).
TEST(HostileProgram, FilesReadingPastTheirSizeEndWithAMessage) {
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"/proc/self/pagemap"}, "reads more than the 2097152-byte heap could hold"},
      {{"/proc/self/pagemap", "--heap", "67108864"}, "reads more than the 67108864-byte heap could hold"},
      {{"--script", "/proc/self/pagemap", "/dev/null"}, "is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{PHONESIM_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const MeasuredRun run = run_measured(argv, "", {}, 20);
    SCOPED_TRACE(c.args.front());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, 0) << run.output;
    EXPECT_EQ(run.status, phonesim::cli::kBadInput) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    // The 64 MiB heap is mapped whole; AddressSanitizer's shadow comes on top of it.
    EXPECT_LT(run.peak_rss, (kSanitizedBuild ? 384 : 256) * kMiB);
  }
}

// A 64 MiB heap filled with one-byte blocks by an applet, 3000 a tick: 8.4 million blocks, each
// a service call. The run and its reports stay within 256 MiB; the books take about 20 bytes a
// block, and reports name a hundred blocks and count the rest.
TEST(HostileProgram, AHeapFullOfOneByteBlocksStaysWithinItsMemory) {
  if (kSanitizedBuild) GTEST_SKIP() << "AddressSanitizer's shadow doubles the books; the table's row runs a smaller heap";
  const fs::path dir = fs::temp_directory_path() / ("phonesim_heap_flood_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::vector<uint8_t> bytes = testing_elf::guest_image(kHostileBlob, hg::alloc_flood_main).build();
  std::ofstream(dir / "flood.elf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const MeasuredRun run = run_measured(
      {PHONESIM_PROGRAM, (dir / "flood.elf").string(), "--heap", "67108864", "advance", "20s", "status", "expect", "clean"},
      "", {}, 20);
  fs::remove_all(dir);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, phonesim::cli::kExpectFailed) << run.output.substr(0, 4000);
  for (const char* e : {"heap: 8352001 blocks", "8352001 heap blocks live:", "  and 8351901 more\n"})
    EXPECT_NE(run.output.find(e), std::string::npos) << e << " in\n" << run.output.substr(0, 4000);
  EXPECT_LT(run.peak_rss, 256 * kMiB);
}

}  // namespace
