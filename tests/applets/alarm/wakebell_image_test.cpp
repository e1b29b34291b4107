// The alarm applet's images, full and reduced, read as files: the settings block as a load
// segment of its own with the default bytes, the Windows-1251 texts, the page's constant
// records, the services the code issues and the size of the reduced image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "elf_view.h"
#include "settings_bytes.h"

namespace {

// Picks the full or reduced image file under KIT_APPLET_DIR, the same choice that image_file in
// wakebell_run.h makes.
std::string image_path(bool reduced) {
  return std::string(KIT_APPLET_DIR) + (reduced ? "/wakebell_new.elf" : "/wakebell.elf");
}

// Opens the image chosen by the parameter and also, always, the full image, whose symbol table
// supplies the addresses that both images are checked against.
class WakebellImage : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    image_ = std::make_unique<ElfView>(image_path(GetParam()));
    full_ = std::make_unique<ElfView>(image_path(false));
    // An empty error string means the file was opened and parsed.
    ASSERT_EQ(image_->error(), "");
    ASSERT_EQ(full_->error(), "");
  }

  // A missing symbol records a failure but returns 0, so the test goes on and reports further
  // mismatches.
  std::uint32_t addr(const std::string& name) {
    auto s = full_->symbol(name);
    if (!s) ADD_FAILURE() << "no symbol " << name;
    return s ? s->st_value : 0;
  }

  // Bytes the loader finds at load address `at`, read word by word from the file data.
  std::vector<std::uint8_t> bytes(std::uint32_t at, std::uint32_t n) {
    std::vector<std::uint8_t> out;
    // Starts at the word that holds `at` and keeps only the bytes in [at, at + n), low byte first.
    // For example, at = 6 and n = 3 reads the words at 4 and 8 and keeps bytes 6, 7 and 8.
    for (std::uint32_t a = at & ~3u; a < at + n; a += 4) {
      auto w = image_->word_at(a);
      // A gap in the file data fails the test and returns an empty vector, so any size comparison
      // that follows fails as well.
      if (!w) {
        ADD_FAILURE() << "no file data at " << a;
        return {};
      }
      for (std::uint32_t i = 0; i < 4; ++i)
        if (a + i >= at && a + i < at + n) out.push_back(std::uint8_t(*w >> (8 * i)));
    }
    return out;
  }
  // A word with no file data reads as 0xDEADBEEF, which no expected value matches.
  std::uint32_t word(std::uint32_t at) { return image_->word_at(at).value_or(0xDEADBEEF); }

  // Keeps the PT_LOAD segments in file order, so index 0 is the code segment and index 2 is the
  // settings segment.
  std::vector<Elf32_Phdr> loads() const {
    std::vector<Elf32_Phdr> out;
    for (const Elf32_Phdr& p : image_->segments())
      if (p.p_type == PT_LOAD) out.push_back(p);
    return out;
  }

  std::unique_ptr<ElfView> image_;
  std::unique_ptr<ElfView> full_;
};

INSTANTIATE_TEST_SUITE_P(Images, WakebellImage, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "reduced" : "full"; });

TEST_P(WakebellImage, SettingsBlockIsTheLastLoadSegmentAndHoldsTheDefaults) {
  const auto segments = loads();
  // The settings segment must be 600 bytes both in the file and in memory, aligned to 4, and must
  // start at or after the end of the zero-initialised segment.
  ASSERT_EQ(segments.size(), 3u) << "code, zero data, settings";
  const Elf32_Phdr& zeroed = segments[1];
  const Elf32_Phdr& settings = segments[2];
  EXPECT_EQ(zeroed.p_filesz, 0u);
  EXPECT_GE(settings.p_vaddr, zeroed.p_vaddr + zeroed.p_memsz) << "after the zero-initialised data";
  EXPECT_EQ(settings.p_vaddr % 4, 0u);
  EXPECT_EQ(settings.p_filesz, 600u);
  EXPECT_EQ(settings.p_memsz, 600u);
  EXPECT_EQ(addr("cfg"), settings.p_vaddr) << "the block is all the segment holds";

  const std::vector<std::uint8_t> expected = default_settings_bytes();
  const std::vector<std::uint8_t> got = bytes(settings.p_vaddr, 600);
  ASSERT_EQ(got.size(), expected.size());
  // Compares byte by byte, so a failure names the first offset that differs.
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(int(got[i]), int(expected[i])) << "settings byte " << i;
}

TEST_P(WakebellImage, RussianTextsAreWindows1251) {
  struct Text {
    const char* what;
    std::vector<std::uint8_t> cp1251;
  };
  const Text weekdays[] = {
      {"Monday", {0xcf, 0xee, 0xed, 0xe5, 0xe4, 0xe5, 0xeb, 0xfc, 0xed, 0xe8, 0xea}},
      {"Tuesday", {0xc2, 0xf2, 0xee, 0xf0, 0xed, 0xe8, 0xea}},
      {"Wednesday", {0xd1, 0xf0, 0xe5, 0xe4, 0xe0}},
      {"Thursday", {0xd7, 0xe5, 0xf2, 0xe2, 0xe5, 0xf0, 0xe3}},
      {"Friday", {0xcf, 0xff, 0xf2, 0xed, 0xe8, 0xf6, 0xe0}},
      {"Saturday", {0xd1, 0xf3, 0xe1, 0xe1, 0xee, 0xf2, 0xe0}},
      {"Sunday", {0xc2, 0xee, 0xf1, 0xea, 0xf0, 0xe5, 0xf1, 0xe5, 0xed, 0xfc, 0xe5}},
  };
  auto zero_terminated = [](std::vector<std::uint8_t> v) {
    v.push_back(0);
    return v;
  };
  // Nine text bytes plus the terminating zero make ten.
  EXPECT_EQ(bytes(addr("alarm_name"), 10),
            zero_terminated({0xc1, 0xf3, 0xe4, 0xe8, 0xeb, 0xfc, 0xed, 0xe8, 0xea}));
  const std::uint32_t table = addr("wd2");
  for (std::uint32_t i = 0; i < 7; ++i) {
    // The table's words are offsets into the block until the loader relocates them.
    const std::uint32_t text = word(table + 4 * i);
    const auto& want = weekdays[i].cp1251;
    // Reads one byte past the text so that its terminating zero is checked too.
    EXPECT_EQ(bytes(text, std::uint32_t(want.size()) + 1), zero_terminated(want)) << weekdays[i].what;
  }
}

TEST_P(WakebellImage, PageRecordsAndDescriptorHoldTheirValues) {
  const std::uint32_t csm = addr("MAINCSM");
  EXPECT_EQ(word(csm + 0), addr("maincsm_onmessage"));
  EXPECT_EQ(word(csm + 4), addr("maincsm_oncreate"));
  EXPECT_EQ(word(csm + 8), addr("maincsm_onclose"));
  EXPECT_EQ(word(csm + 12), 44u) << "the record carries the page's GUI id at 40";

  EXPECT_EQ(bytes(addr("Canvas"), 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 129, 0, 129, 0}));

  const std::uint32_t methods = addr("gui_methods");
  EXPECT_EQ(word(methods + 6 * 4), 0u) << "slot 6 is empty";
  EXPECT_EQ(word(methods + 7 * 4), addr("kill_data"));
  EXPECT_EQ(word(methods + 10 * 4), 0u) << "slot 10 is empty";
  // Every slot except 6, 7 and 10 must hold a non-zero entry.
  for (int slot : {0, 1, 2, 3, 4, 5, 8, 9}) EXPECT_NE(word(methods + 4 * slot), 0u) << slot;

  // 52 rows of 13 bytes, at 2 bits a pixel, used in place from the image's initialised data.
  auto img = full_->symbol("IMG");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->st_size, 676u);
  // The picture must end inside the code segment's file data, which means it is stored in the file
  // rather than zero-filled at load.
  EXPECT_LE(img->st_value + img->st_size, loads()[0].p_filesz);
}

TEST_P(WakebellImage, IssuesExactlyTheServicesOfTheAlarm) {
  const std::set<std::uint32_t> expected = {
      // memory, time, processes
      0x14, 0x15, 0x8015, 0x11D, 0x11E, 0xB4, 0xB5, 0x4D, 0x18C, 0x107, 0x145, 0x146, 0x147, 0x171,
      // texts and wide strings
      0x116, 0x117, 0x118, 0x124, 0x125, 0x129, 0x16C,
      // files
      0xA, 0xB, 0xC, 0xD, 0x84,
      // phone state and sound
      0x8, 0x35, 0x4A, 0x52, 0x6E, 0x74, 0x7C, 0xB6, 0xB7, 0x226,
      // GUI and drawing
      0x12A, 0x12E, 0x133, 0x137, 0x14B, 0x14C, 0x150, 0x151, 0x17F, 0x8188, 0x8189};
  const Elf32_Phdr code = loads().at(0);
  std::set<std::uint32_t> issued;
  // Walks each aligned word of the code segment. A top byte of 0xEF is an ARM SWI with the
  // "always" condition, and its low 24 bits are taken as the service number. Comparing whole sets
  // fails on both extra and missing services.
  for (std::uint32_t at = code.p_vaddr; at + 4 <= code.p_vaddr + code.p_filesz; at += 4)
    if ((word(at) & 0xFF000000u) == 0xEF000000u) issued.insert(word(at) & 0x00FFFFFFu);
  EXPECT_EQ(issued, expected);
}

TEST(WakebellReducedImage, FitsTheReferenceSize) {
  ElfView reduced(image_path(true));
  ASSERT_EQ(reduced.error(), "");
  // The reduced image file may be at most 6448 bytes.
  EXPECT_LE(reduced.file_size(), 6448u);
}

}  // namespace
