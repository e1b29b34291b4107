// The runtime's settings blocks on the real cfgprobe image, full and reduced: the block the
// builders lay out, and cfg_load_or_create_block loading it from the first usable path or
// writing the defaults there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elf_view.h"
#include "files.h"
#include "memory.h"
#include "simulator.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using phonesim::FileFault;

// The probe's block is this many bytes: SetUp requires the image's default data to be exactly this
// long, and block() reads this many bytes from the loaded image.
constexpr uint32_t kBlockBytes = 424;
// Offsets in the probe's block: mode (choice of 3), sound (path, 32), label (text, 16), level
// (0..9), offset (-100..100), enabled.
constexpr uint32_t kModeValue = 44, kModeTexts = 48, kSoundValue = 188, kLabelValue = 264, kLevelValue = 324,
                   kOffsetValue = 372, kEnabledValue = 420;

// The symbol offsets are taken from the full image only and then used for both images, so both
// images must lay out `cfg` and `load_result` at the same offsets.
std::string image_file(bool reduced) {
  return std::string(KIT_APPLET_DIR) + (reduced ? "/cfgprobe_new.elf" : "/cfgprobe.elf");
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Parent folders are created first, and the file is truncated, so a longer old file never leaves a
// tail behind.
void write_file(const fs::path& p, const Bytes& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
}
// Stores v little-endian with no bounds check, so at + 3 must lie inside b; for example,
// 0x01020304 is stored as 04 03 02 01.
void put_u32(Bytes& b, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// The block's defaults as the image file holds them: its last load segment's file data.
Bytes image_defaults() {
  // If the last program header is not PT_LOAD, the one before it is used, so at most one trailing
  // non-load segment is allowed for.
  ElfView view(image_file(false));
  const Elf32_Phdr& last = view.segments().back().p_type == PT_LOAD ? view.segments().back()
                                                                     : view.segments()[view.segments().size() - 2];
  const Bytes all = read_file(image_file(false));
  // The defaults are the segment's bytes in the file, p_filesz of them starting at p_offset, and
  // they always come from the full image, even when the reduced one is tested.
  return Bytes(all.begin() + last.p_offset, all.begin() + last.p_offset + last.p_filesz);
}

// The bool parameter chooses the image: true runs the reduced one, false the full one.
class ConfigLoad : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    // The process id plus a per-process counter gives each test its own root, so parallel runs and
    // consecutive tests do not share drive folders.
    root = fs::path(::testing::TempDir()) / ("cfgprobe_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(root);
    ElfView full(image_file(false));
    ASSERT_EQ(full.error(), "");
    for (const char* name : {"cfg", "load_result"}) {
      auto s = full.symbol(name);
      ASSERT_TRUE(s) << name;
      symbols[name] = s->st_value;
    }
    defaults = image_defaults();
    ASSERT_EQ(defaults.size(), kBlockBytes);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path drive(unsigned n) const { return root / ("drive" + std::to_string(n)); }
  fs::path file(unsigned n) const { return drive(n) / "probe" / "probe.bcfg"; }

  void run(bool drive0, bool drive4, bool drive4_ro, const std::vector<FileFault>& faults = {},
           uint64_t failing_alloc = 0) {
    // Both settings folders are created even for a drive left out of the simulator, so only the
    // drive options decide whether a drive exists.
    fs::create_directories(file(0).parent_path());
    fs::create_directories(file(4).parent_path());
    phonesim::SimulatorOptions o;
    if (drive0) o.drives.push_back({0, drive(0).string(), false});
    if (drive4) o.drives.push_back({4, drive(4).string(), drive4_ro});
    auto s = phonesim::Simulator::create(o);
    ASSERT_TRUE(s) << s.error();
    sim = std::move(*s);
    // Faults are injected before the image is loaded because the probe loads its block during the
    // load.
    for (const FileFault& f : faults) ASSERT_TRUE(sim->area<phonesim::FileSystem>()->inject(f));
    if (failing_alloc) sim->area<phonesim::AllocFaults>()->fail_call(failing_alloc);
    // Marking the heap before the load means live_since(mark) later reports only what the image's
    // load left allocated.
    mark = sim->heap().mark();
    auto id = sim->load_file(image_file(GetParam()));
    ASSERT_TRUE(id) << id.error();
    // Symbol values are offsets into the image's block, so block() and result() add them to this
    // address.
    block_at = sim->images()[*id].block;
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
  }
  Bytes block() {
    Bytes b(kBlockBytes);
    EXPECT_TRUE(sim->cpu().read(block_at + symbols["cfg"], b.data(), kBlockBytes));
    return b;
  }
  // The result is the index of the path that was used: 0 for drive 4, 1 for drive 0, -1 when
  // neither worked; if the word cannot be read, 0xDEAD is returned, which matches no expected
  // result.
  int32_t result() { return int32_t(sim->cpu().read32(block_at + symbols["load_result"]).value_or(0xDEAD)); }
  // Lists every trace record since the simulator was created, so the list includes the service
  // calls made during the image's load.
  std::vector<uint32_t> numbers() {
    std::vector<uint32_t> out;
    for (const auto& r : sim->trace().records()) out.push_back(r.number);
    return out;
  }

  fs::path root;
  std::map<std::string, uint32_t> symbols;
  Bytes defaults;
  std::unique_ptr<phonesim::Simulator> sim;
  uint32_t block_at = 0;
  uint64_t mark = 0;
};
INSTANTIATE_TEST_SUITE_P(Images, ConfigLoad, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "reduced" : "full"; });

TEST_P(ConfigLoad, BuildersLayTheItemsOutByteForByte) {
  Bytes want(kBlockBytes, 0);
  // Each item header is 44 bytes (type at +0, name at +4, min at +36, max at +40), and its value
  // follows it. For example, the mode header at 0 puts its value at 44, and its three 32-byte
  // texts at 48, 80 and 112 end at 144, where the sound header starts. Names are copied without a
  // terminator; the zero-filled vector ends them.
  auto header = [&](uint32_t at, uint32_t type, const std::string& name, int32_t min, int32_t max) {
    put_u32(want, at, type);
    std::copy(name.begin(), name.end(), want.begin() + at + 4);
    put_u32(want, at + 36, uint32_t(min));
    put_u32(want, at + 40, uint32_t(max));
  };
  auto text = [&](uint32_t at, const std::string& s) { std::copy(s.begin(), s.end(), want.begin() + at); };
  header(0, 5, "mode", 0, 3);
  put_u32(want, kModeValue, 2);
  text(kModeTexts, "off");
  text(kModeTexts + 32, "daily");
  text(kModeTexts + 64, "weekdays");
  header(144, 2, "sound", 0, 31);
  text(kSoundValue, "0:\\Sounds\\probe.mp3");
  header(220, 4, "label", 0, 15);
  text(kLabelValue, "Probe");
  header(280, 1, "level", 0, 9);
  put_u32(want, kLevelValue, 5);
  header(328, 1, "offset", -100, 100);
  // -7 is stored as its two's complement, 0xFFFFFFF9.
  put_u32(want, kOffsetValue, uint32_t(-7));
  header(376, 11, "enabled", 0, 2);
  put_u32(want, kEnabledValue, 1);
  EXPECT_EQ(defaults, want);
}

TEST_P(ConfigLoad, LoadsOrWritesByThePathsInOrder) {
  // `edited` changes only values (level 8, mode 0), while the other variants keep those values but
  // change a header byte or a choice text, so the probe rejects them as another layout and
  // rewrites them.
  Bytes edited = defaults;
  put_u32(edited, kLevelValue, 8);
  put_u32(edited, kModeValue, 0);
  Bytes longer = edited;
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  Bytes other_name = edited;
  other_name[144 + 4] = 'S';  // "Sound": a file of another layout
  Bytes other_choice = edited;
  other_choice[kModeTexts + 32] = 'D';
  Bytes other_range = edited;
  // Changes the level item's max, at header 280 plus 40, from 9 to 10.
  put_u32(other_range, 280 + 40, 10);

  struct Case {
    const char* what;
    std::optional<Bytes> on4, on0;  // the files before the run
    bool drive4 = true, drive4_ro = false;
    std::vector<FileFault> faults = {};
    int32_t result;
    bool loaded;                            // the block holds `edited`, else the defaults
    std::optional<Bytes> after4, after0;    // the files after the run (nullopt: none)
  } cases[] = {
      {"no files: drive 4 gets the defaults, drive 0 is not tried", {}, edited, true, false, {}, 0, false, defaults, edited},
      {"a whole file on drive 4 is loaded", edited, {}, true, false, {}, 0, true, edited, {}},
      {"a longer file: its first bytes, and it stays as it is", longer, {}, true, false, {}, 0, true, longer, {}},
      {"a short file is replaced by the defaults", Bytes(edited.begin(), edited.begin() + 423), {}, true, false, {}, 0,
       false, defaults, {}},
      {"another item name: replaced", other_name, {}, true, false, {}, 0, false, defaults, {}},
      {"another choice text: replaced", other_choice, {}, true, false, {}, 0, false, defaults, {}},
      {"another range: replaced", other_range, {}, true, false, {}, 0, false, defaults, {}},
      {"no drive 4: drive 0 is loaded", {}, edited, false, false, {}, 1, true, {}, edited},
      {"drive 4 read-only and empty: drive 0 is created", {}, {}, true, true, {}, 1, false, {}, defaults},
      {"a read that fails leaves the file for the next path", edited, {}, true, false,
       {FileFault{FileFault::Op::Read, 4, 1, {}}}, 1, false, edited, defaults},
      {"neither drive: -1 and the defaults", {}, {}, false, false, {FileFault{FileFault::Op::Open, 0, 1, {}},
       FileFault{FileFault::Op::Open, 0, 2, {}}}, -1, false, {}, {}},
  };
  // Drive 0 is always present; the first case shows that a file on drive 0 is neither read nor
  // rewritten once drive 4 has been written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    if (c.on4) write_file(file(4), *c.on4);
    if (c.on0) write_file(file(0), *c.on0);
    run(true, c.drive4, c.drive4_ro, c.faults);
    EXPECT_EQ(result(), c.result);
    EXPECT_EQ(block(), c.loaded ? edited : defaults);
    if (c.after4) EXPECT_EQ(read_file(file(4)), *c.after4);
    else EXPECT_FALSE(fs::exists(file(4)));
    if (c.after0) EXPECT_EQ(read_file(file(0)), *c.after0);
    else EXPECT_FALSE(fs::exists(file(0)));
    // The image's own block is the one allocation allowed to stay live since the mark.
    for (const phonesim::HeapBlock& b : sim->heap().live_since(mark))
      EXPECT_EQ(b.address, block_at) << "only the image stays: the read buffer is freed on every path";
    EXPECT_TRUE(sim->area<phonesim::FileSystem>()->open_files().empty());
  }
}

TEST_P(ConfigLoad, ServiceCallsOfALoadAndOfAWrite) {
  write_file(file(4), defaults);
  // numbers() covers the whole run, so these lists are every service call made by the load.
  run(true, true, false);
  // alloc, open, read, close, the one copy, free.
  EXPECT_EQ(numbers(), (std::vector<uint32_t>{0x14, 0xA, 0xB, 0xD, 0x11E, 0x15}));

  // A fresh root and simulator with no file on drive 4 gives the path where the probe writes its
  // defaults.
  fs::remove_all(root);
  run(true, true, false);
  // alloc, open for reading fails, open for writing, write, close, free.
  EXPECT_EQ(numbers(), (std::vector<uint32_t>{0x14, 0xA, 0xA, 0xC, 0xD, 0x15}));
  EXPECT_EQ(read_file(file(4)), defaults);
}

TEST_P(ConfigLoad, NoMemoryForTheBufferTriesTheNextPath) {
  write_file(file(4), defaults);
  // Failing the first allocation, the read buffer for the drive 4 path, makes the probe skip drive
  // 4 although its file is whole. Drive 0 has no file, so the defaults are written there, and the
  // block keeps the defaults.
  run(true, true, false, {}, 1);
  EXPECT_EQ(result(), 1) << "the first allocation failed, so drive 0 was used";
  EXPECT_EQ(read_file(file(0)), defaults);
  EXPECT_EQ(block(), defaults);
}

}  // namespace
