// bcfg on applet images: the alarm's two real images and the settings probe, and images
// whose block cannot be found.
#include <gtest/gtest.h>

#include "elf_fixture.h"
#include "settings_files.h"
#include "temp_dir.h"

namespace bcfg_test {
namespace {

#ifdef KIT_APPLET_DIR
// The extract step runs the built bcfg program through the shell, so its standard error is merged
// into r.out; every later command in this loop runs in-process through bcfg(), which keeps out and
// err apart.
TEST(Images, ExtractFromBothAlarmImagesGivesTheDefaults) {
  TempDir dir;
  // Both alarm images must yield the same block, the default bytes. SCOPED_TRACE tags each failure
  // with the image it came from.
  for (const char* image : {"wakebell.elf", "wakebell_new.elf"}) {
    SCOPED_TRACE(image);
    const std::string path = std::string(KIT_APPLET_DIR) + "/" + image;
    // Each image gets its own output name, so the second pass cannot read what the first pass
    // wrote.
    const std::string out = dir.file(std::string(image) + ".bcfg");
    const Outcome r = program(BCFG_PATH, {"extract", path, out});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(out), default_settings_bytes());
    // show, get and export read the block in place; set refuses the image.
    const Outcome shown = bcfg({"show", path});
    EXPECT_NE(shown.out.find("settings block built into the image, 600 bytes"), std::string::npos) << shown.out;
    // The first line of show says where the block came from and differs between the image and the
    // extracted file, so it is cut off; everything after it must match exactly.
    EXPECT_EQ(shown.out.substr(shown.out.find('\n') + 1), bcfg({"show", out}).out.substr(bcfg({"show", out}).out.find('\n') + 1));
    EXPECT_EQ(bcfg({"get", path, "melody"}).out, "0:\\Sounds\\alarm.mp3\n");
    EXPECT_EQ(bcfg({"export", path}).out, bcfg({"export", out}).out);
    // The image's bytes are read before the refused set so that the comparison afterwards shows
    // the refusal left the file unchanged.
    const Bytes before = read_file(path);
    const Outcome set = bcfg({"set", path, "vibra power=0"});
    EXPECT_EQ(set.status, 1);
    EXPECT_NE(set.err.find("is an applet image"), std::string::npos);
    EXPECT_EQ(read_file(path), before);
  }
}

// An image with no block must fail with status 1 and explain why on standard error, not print an
// empty table.
TEST(Images, ThePluginsHaveNoSettingsBlock) {
  const Outcome r = bcfg({"show", std::string(KIT_APPLET_DIR) + "/nimbrel_clock_new.elf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no settings block"), std::string::npos) << r.err;
}

TEST(Images, TheProbesBlockHasEveryKind) {
  // Each fragment only has to appear somewhere in the exported JSON. Among them are a negative
  // value, a negative minimum and a true, so a single image exercises several kinds of value.
  const Outcome r = bcfg({"export", std::string(KIT_APPLET_DIR) + "/cfgprobe_new.elf"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {R"("value": "weekdays")", R"("value": "0:\\Sounds\\probe.mp3")", R"("value": "Probe")",
                           R"("value": 5)", R"("value": -7)", R"("min": -100)", R"("value": true)"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}
#endif

// Images built here: the block is the last load segment that is a whole chain.
TEST(Images, TheLastWholeChainSegmentIsTheBlock) {
  using namespace elf_fixture;
  using bcfg_test::write_file;
  // The alarm's default block is the chain being looked for. `other` is a one-item chain, so a
  // whole chain placed before the block must not be mistaken for it.
  const Bytes block = default_settings_bytes();
  Bytes other;
  append_item(other, 1, "other", 0, 9, 4, 3);
  // When the block is found, get prints the default vibra power, 50; otherwise it prints the
  // refusal. The check searches out and err together, so one field covers both outcomes. A block
  // with one byte added or one byte cut is no longer a whole chain and is refused.
  struct Case {
    const char* what;
    std::vector<Bytes> segments;  // file data of the load segments, in order
    const char* result;           // the value of "vibra power", or the refusal
  } cases[] = {
      {"the block last", {Bytes(64, 0xE1), block}, "50"},
      {"a chain, then the block", {other, block}, "50"},
      {"the block, then a segment that is no chain", {block, Bytes(40, 0xE1)}, "50"},
      {"the block, then an empty segment", {block, {}}, "50"},
      {"the block with a byte more", {[&] { Bytes b = block; b.push_back(0); return b; }()}, "no settings block"},
      {"the block cut", {Bytes(block.begin(), block.end() - 1)}, "no settings block"},
      {"no segments", {}, "no settings block"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageDesc desc;
    const uint16_t n = uint16_t(c.segments.size());
    desc.header = arm_header(0, 52, n, 0, 0);
    // The program header table sits right after the 52-byte ELF32 header, with 32 bytes per entry,
    // and the segment data follows it. With two segments the data starts at 52 + 64 = 116: the
    // 64-byte filler at 116 and the block at 180.
    uint32_t offset = 52 + 32 * uint32_t(n), vaddr = 0;
    for (const Bytes& data : c.segments) {
      const uint32_t size = uint32_t(data.size());
      // Type 1 is PT_LOAD. File size and memory size are equal, and virtual addresses are packed
      // back to back from 0, so only the order and the contents of the segments differ from case
      // to case.
      desc.phdrs.push_back(phdr(1, offset, vaddr, size, size, PF_R | PF_X));
      desc.blobs.push_back({offset, data});
      offset += size;
      vaddr += size;
    }
    // Every case overwrites the same image.elf in the temporary folder.
    write_file(dir.path() / "image.elf", build(desc));
    const Outcome r = bcfg({"get", dir.file("image.elf"), "vibra power"});
    EXPECT_NE((r.out + r.err).find(c.result), std::string::npos) << r.out << r.err;
  }
}

TEST(Images, BrokenHeadersAreRefusedNotRead) {
  TempDir dir;
  // A minimal 52-byte ELF32 header: the magic, class 1 (32-bit), data 1 (little-endian), version
  // 1, and zeros after that.
  Bytes elf = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  elf.resize(52, 0);
  // The broken headers patch e_phoff at offset 28, e_phentsize at 42 and e_phnum at 44. Example:
  // offset 40 with 3 entries of 32 bytes ends at 136 in a 52-byte file. In the huge case,
  // 0xFFFFFFF0 plus 65535 × 32 wraps around 32 bits, and it must still be refused. The last case
  // has a valid empty table, so the refusal is about the block rather than the header.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"too short", Bytes(elf.begin(), elf.begin() + 20), "not an ELF image"},
      {"64-bit", [&] { Bytes b = elf; b[4] = 2; return b; }(), "not a 32-bit little-endian"},
      {"table past the end", [&] { Bytes b = elf; put_u32(b, 28, 40); b[42] = 32; b[44] = 3; return b; }(),
       "program header table lies outside"},
      {"huge offsets", [&] { Bytes b = elf; put_u32(b, 28, 0xFFFFFFF0); b[42] = 32; b[44] = 0xFF; b[45] = 0xFF; return b; }(),
       "program header table lies outside"},
      {"no load segment", [&] { Bytes b = elf; put_u32(b, 28, 52); b[42] = 32; b[44] = 0; return b; }(), "no settings block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir.path() / "bad.elf", c.bytes);
    const Outcome r = bcfg({"show", dir.file("bad.elf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace bcfg_test
