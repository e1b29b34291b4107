// Values set and refused, kind by kind, through `bcfg set` on the alarm's file: what lands in
// the bytes, and that a refused value writes nothing at all, not even the accepted ones.
#include <gtest/gtest.h>

#include "settings_files.h"
#include "temp_dir.h"

namespace bcfg_test {
namespace {

// The bytes of a text field as they should be stored: the text, then zeros to `field`.
Bytes field_bytes(const std::string& cp1251, size_t field) {
  // Writes the text's bytes and zero-pads them to the field size. For example, field_bytes("ab",
  // 4) gives 'a', 'b', 0, 0. Callers always pass texts shorter than the field.
  Bytes b(cp1251.begin(), cp1251.end());
  b.resize(field, 0);
  return b;
}

// Every case puts "sound volume=49" ahead of its own assignment in the same set call, so each
// accepted case writes two values and each refused case must write neither.
TEST(Values, SetAndRefusedForEachKind) {
  struct Case {
    std::string assignment;
    bool accepted;
    size_t at = 0;    // the value's offset
    Bytes stored{};   // the value's bytes afterwards, when accepted
    std::string why{};  // a part of the refusal
  };
  // Encodes a value little-endian, the way the test expects values to be stored: word(100) is 64
  // 00 00 00.
  auto word = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  // The k* constants point at item headers, and each value lies kCfgHeaderBytes past its header.
  const size_t use = kUse + kCfgHeaderBytes, melody = kMelody + kCfgHeaderBytes, shortcut = kShortcut + kCfgHeaderBytes, vibra = kVibra + kCfgHeaderBytes,
               profile = kProfile + kCfgHeaderBytes;
  // Text limits are one byte below the field size (127 of 128, 63 of 64) and are counted in
  // encoded bytes. Choices are stored as their index in file|standard|AlarmClockRing|shortcut, so
  // "use=shortcut" stores 3. Numbers must be plain decimal with an optional sign; hex, fractions
  // and an empty value are refused.
  const Case cases[] = {
      // numbers
      {"vibra power=0", true, vibra, word(0)},
      {"vibra power=100", true, vibra, word(100)},
      {"vibra power=+7", true, vibra, word(7)},
      {"VIBRA POWER=42", true, vibra, word(42)},
      {"vibra power=101", false, 0, {}, "101 is outside 0..100"},
      {"vibra power=-1", false, 0, {}, "outside 0..100"},
      {"vibra power=99999999999", false, 0, {}, "outside"},
      {"vibra power=1.5", false, 0, {}, "not a whole number"},
      {"vibra power=", false, 0, {}, "not a whole number"},
      {"vibra power=0x10", false, 0, {}, "not a whole number"},
      // texts, stored in Windows-1251 and zero-filled
      {"melody=0:\\Sounds\\b.mp3", true, melody, field_bytes("0:\\Sounds\\b.mp3", 128)},
      {"melody=0:\\Будильник.mp3", true, melody, field_bytes("0:\\\xC1\xF3\xE4\xE8\xEB\xFC\xED\xE8\xEA.mp3", 128)},
      {"melody=" + std::string(127, 'a'), true, melody, field_bytes(std::string(127, 'a'), 128)},
      {"melody=", true, melody, field_bytes("", 128)},
      {"melody=" + std::string(128, 'a'), false, 0, {}, "takes 128 bytes, more than its 127"},
      {"shortcut=№ё€", true, shortcut, field_bytes("\xB9\xB8\x88", 64)},
      {"shortcut=" + std::string(63, 'S'), true, shortcut, field_bytes(std::string(63, 'S'), 64)},
      {"shortcut=" + std::string(64, 'S'), false, 0, {}, "more than its 63"},
      {"shortcut=漢字", false, 0, {}, "'漢' (U+6F22) has no Windows-1251 code"},
      {"shortcut=\xFF\xFE", false, 0, {}, "not UTF-8 at byte 0"},
      {"shortcut=a\xC3", false, 0, {}, "not UTF-8 at byte 1"},
      // choices, by text in any case or by index
      {"use=shortcut", true, use, word(3)},
      {"use=ALARMCLOCKRING", true, use, word(2)},
      {"use=0", true, use, word(0)},
      {"Use=3", true, use, word(3)},
      {"use=4", false, 0, {}, "index 4 is outside 0..3"},
      {"use=-1", false, 0, {}, "outside 0..3"},
      {"use=files", false, 0, {}, "'files' is none of the choices: file|standard|AlarmClockRing|shortcut"},
      // on/off
      {"set 1st profile=off", true, profile, word(0)},
      {"Set 1st profile=ON", true, profile, word(1)},
      {"set 1st profile=0", true, profile, word(0)},
      {"set 1st profile=true", true, profile, word(1)},
      {"set 1st profile=False", true, profile, word(0)},
      {"set 1st profile=2", false, 0, {}, "not on, off, 1, 0, true or false"},
      {"set 1st profile=yes", false, 0, {}, "not on, off"},
      // names
      {"vibra=1", false, 0, {}, "no item 'vibra'; the items are: 'use', 'melody', 'shortcut', 'vibra power'"},
  };
  TempDir dir;
  const fs::path file = dir.path() / "alarm_melody.bcfg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    Bytes before = default_settings_bytes();
    // The profile starts at 1, so the off cases actually change bytes.
    put_u32(before, profile, 1);
    write_file(file, before);
    // An accepted value given first must not be written when the case's value is refused.
    const Outcome r = bcfg({"set", file, "sound volume=49", c.assignment});
    Bytes after = read_file(file);
    if (c.accepted) {
      ASSERT_EQ(r.status, 0) << r.err;
      // The whole file is compared, not just the two values, so a byte written anywhere else also
      // fails the case.
      Bytes expected = before;
      put_u32(expected, kVolume + kCfgHeaderBytes, 49);
      std::copy(c.stored.begin(), c.stored.end(), expected.begin() + long(c.at));
      EXPECT_EQ(after, expected);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
      // A refusal must give its reason, say that nothing was written, and leave the file
      // byte-identical, which also means volume 49 was not stored.
      EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
      EXPECT_EQ(after, before);
    }
  }
}

TEST(Values, ANameThatTwoItemsShareIsRefused) {
  TempDir dir;
  const fs::path file = dir.path() / "twice.bcfg";
  Bytes b;
  // "level" and "Level" differ only in case. Names are matched without regard to case, so both get
  // and set find two candidates and refuse, while the unrelated third item can still be set.
  append_item(b, 1, "level", 0, 10, 4, 3);
  append_item(b, 1, "Level", 0, 10, 4, 4);
  append_item(b, 1, "other", 0, 10, 4, 5);
  write_file(file, b);
  for (const auto& args : std::vector<std::vector<std::string>>{{"get", file, "level"}, {"set", file, "LEVEL=1"}}) {
    const Outcome r = bcfg(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("more than one item is named"), std::string::npos) << r.err;
  }
  EXPECT_EQ(bcfg({"set", file, "other=1"}).status, 0) << "the other items stay editable";
}

TEST(Values, CyrillicNamesAndChoicesMatchInAnyCase) {
  TempDir dir;
  const fs::path file = dir.path() / "ru.bcfg";
  Bytes b;
  // The item names and choice texts are stored as Windows-1251 bytes. The two choice texts are
  // copied straight into the chain's bytes at offsets 96 and 128 after append_item has built it.
  append_item(b, 1, "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC", 0, 10, 4, 3);  // "Громкость"
  append_item(b, 5, "\xD0\xE5\xE6\xE8\xEC", 0, 2, 4 + 64, 0);               // "Режим"
  std::copy_n("\xD2\xE8\xF5\xEE", 4, b.begin() + 96);       // "Тихо"
  std::copy_n("\xC3\xF0\xEE\xEC\xEA\xEE", 6, b.begin() + 128);  // "Громко"
  write_file(file, b);
  // The names and choices are typed in UTF-8 with a different case from what is stored, and they
  // still match. get converts the stored choice back, so it prints "Громко". The show row lists
  // the kind, the current choice, and every choice joined by "|".
  ASSERT_EQ(bcfg({"set", file, "ГРОМКОСТЬ=7", "режим=громко"}).status, 0);
  EXPECT_EQ(bcfg({"get", file, "громкость"}).out, "7\n");
  EXPECT_EQ(bcfg({"get", file, "РЕЖИМ"}).out, "Громко\n");
  const Outcome shown = bcfg({"show", file});
  EXPECT_NE(shown.out.find("Режим      choice  Громко  Тихо|Громко"), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace bcfg_test
