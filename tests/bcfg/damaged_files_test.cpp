// Files that are not a whole chain of items: each is refused with the offset and the reason,
// by every command, and its bytes are the same afterwards.
#include <gtest/gtest.h>

#include "chain.h"
#include "settings_files.h"
#include "temp_dir.h"

namespace bcfg_test {
namespace {

// Each Damage is a byte sequence that parse_chain must refuse, together with where it must stop
// and a part of its message.
struct Damage {
  std::string what;
  Bytes bytes;
  size_t offset;       // where the parser stops
  std::string reason;  // a part of its message
};

std::vector<Damage> damaged_alarm_files() {
  const Bytes good = default_settings_bytes();
  std::vector<Damage> out;
  // cut keeps only the first at bytes. The expected offset is the start of the item or value it
  // breaks, not the cut itself: cutting at h+20 reports h.
  auto cut = [&](size_t at, size_t offset, const std::string& reason) {
    out.push_back({"cut at " + std::to_string(at), Bytes(good.begin(), good.begin() + long(at)), offset, reason});
  };
  const size_t headers[] = {kUse, kMelody, kShortcut, kVibra, kVolume, kProfile};
  // Inside every header: at each field boundary and inside the name.
  for (size_t h : headers)
    for (size_t in : {1, 4, 20, 36, 40, 43}) cut(h + in, h, "cut short");
  // Inside every value.
  cut(kUse + kCfgHeaderBytes + 2, kUse + kCfgHeaderBytes, "choice list");
  cut(kUse + kCfgHeaderBytes + 4 + 100, kUse + kCfgHeaderBytes, "choice list");
  cut(kMelody + kCfgHeaderBytes + 1, kMelody + kCfgHeaderBytes, "text field of 128 bytes runs past the end");
  // Even one byte short of melody's 128-byte field counts as running past the end.
  cut(kMelody + kCfgHeaderBytes + 127, kMelody + kCfgHeaderBytes, "runs past the end");
  cut(kShortcut + kCfgHeaderBytes + 30, kShortcut + kCfgHeaderBytes, "runs past the end");
  cut(kVibra + kCfgHeaderBytes + 3, kVibra + kCfgHeaderBytes, "its value of 4 bytes runs past the end");
  cut(kVolume + kCfgHeaderBytes + 1, kVolume + kCfgHeaderBytes, "runs past the end");
  // The value word is cut 2 bytes in, and the message names the 2 bytes that are left.
  cut(kProfile + kCfgHeaderBytes + 2, kProfile + kCfgHeaderBytes, "runs past the end (2 bytes left)");
  // An empty file is damage at offset 0, though a chain that ends between whole items is not.
  out.push_back({"empty", {}, 0, "empty"});

  // field overwrites one 32-bit word of the good file at the given offset.
  auto field = [&](const std::string& what, size_t at, uint32_t v, size_t offset, const std::string& reason) {
    Bytes b = good;
    put_u32(b, at, v);
    out.push_back({what, b, offset, reason});
  };
  field("kind 3", kMelody, 3, kMelody, "unknown kind 3");
  field("kind 0 first", kUse, 0, kUse, "unknown kind 0");
  // An unknown kind is named in decimal and in hex.
  field("kind 0xFFFFFFFF", kVolume, 0xFFFFFFFF, kVolume, "unknown kind 4294967295 (0xFFFFFFFF)");
  field("number min above max", kVibra + kCfgMinAt, 101, kVibra + kCfgMinAt, "min 101 is above max 100");
  // The on/off max -1 is read as signed, so it falls below min 0. The error points at min's
  // offset, not at the max word that was changed.
  field("on/off min above max", kProfile + kCfgMaxAt, uint32_t(-1), kProfile + kCfgMinAt, "min 0 is above max -1");
  field("choice min above max", kUse + kCfgMinAt, 5, kUse + kCfgMinAt, "min 5 is above max 4");
  // The message counts max+1 bytes, so max 1000 is a field of 1001 bytes, starting where the value
  // starts.
  field("text field past the end", kMelody + kCfgMaxAt, 1000, kMelody + kCfgHeaderBytes, "text field of 1001 bytes runs past the end");
  field("text field of 2^31 bytes", kShortcut + kCfgMaxAt, 0x7FFFFFFF, kShortcut + kCfgHeaderBytes, "runs past the end");
  // max 100 makes the choice list 3204 bytes, far past the 600-byte file.
  field("choice list past the end", kUse + kCfgMaxAt, 100, kUse + kCfgHeaderBytes, "choice list of 3204 bytes runs past the end");
  // A max near 2^31 must still be reported as running past the end.
  field("choice list of 2^31 texts", kUse + kCfgMaxAt, 0x7FFFFFFF, kUse + kCfgHeaderBytes, "runs past the end");
  {
    Bytes b = good;
    put_u32(b, kShortcut + kCfgMinAt, uint32_t(-9));
    put_u32(b, kShortcut + kCfgMaxAt, uint32_t(-2));
    // A negative max is refused at the max word before any field size is worked out.
    out.push_back({"text of negative length", b, kShortcut + kCfgMaxAt, "needs max 0 or more"});
  }
  {
    Bytes b = good;
    std::fill(b.begin() + kMelody + kCfgHeaderBytes, b.begin() + kMelody + kCfgHeaderBytes + 128, 'x');
    out.push_back({"melody without a zero", b, kMelody + kCfgHeaderBytes, "no zero within its 128-byte field"});
  }
  {
    // The name runs from 4 bytes into the header up to the min field. Filling all of it leaves no
    // zero.
    Bytes b = good;
    std::fill(b.begin() + kVolume + 4, b.begin() + kVolume + kCfgMinAt, 'n');
    out.push_back({"name without a zero", b, kVolume + 4, "name has no zero"});
  }
  {
    Bytes b = good;
    std::fill(b.begin() + kUse + 48 + 64, b.begin() + kUse + 48 + 96, 'c');
    out.push_back({"choice text without a zero", b, kUse + 48 + 64, "choice text 2 has no zero"});
  }
  {
    Bytes b = good;
    b.insert(b.end(), {7, 0, 0, 0, 1, 2});
    // The word 7 is not a zero kind, so the parser reads a new item at 600 and finds it cut short.
    out.push_back({"a partial item after the chain", b, 600, "cut short"});
  }
  return out;
}

TEST(DamagedFiles, TheParserNamesTheOffsetAndTheReason) {
  for (const Damage& d : damaged_alarm_files()) {
    SCOPED_TRACE(d.what);
    bcfg::Chain chain;
    // ZeroKindOrEnd ends the chain at a zero kind word or at the end of the bytes, so each damage
    // must be something else.
    auto error = bcfg::parse_chain(d.bytes, bcfg::ChainEnd::ZeroKindOrEnd, chain);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->offset, d.offset);
    EXPECT_NE(error->reason.find(d.reason), std::string::npos) << error->reason;
  }
}

// Each command must exit 1, print nothing to standard output, name the offset and leave the bytes
// alone.
TEST(DamagedFiles, EveryCommandRefusesThemAndNoneWrites) {
  TempDir dir;
  const fs::path file = dir.path() / "damaged.bcfg";
  const fs::path json = dir.path() / "values.json";
  write_text(json, R"([{"name": "vibra power", "value": 0}])");
  for (const Damage& d : damaged_alarm_files()) {
    SCOPED_TRACE(d.what);
    write_file(file, d.bytes);
    const std::vector<std::vector<std::string>> commands = {
        {"show", file}, {"get", file, "use"}, {"export", file}, {"set", file, "vibra power=0"},
        {"import", file, json}};
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0]);
      const Outcome r = bcfg(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The trailing space keeps "offset 60" from matching an expected offset of 6.
      EXPECT_NE(r.err.find("offset " + std::to_string(d.offset) + " "), std::string::npos) << r.err;
      EXPECT_EQ(read_file(file), d.bytes) << "the file's bytes are unchanged";
    }
  }
  // The two entries are the damaged file and the JSON, so no command left a temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "no temporary file left behind";
}

// These inputs parse. end is where the last whole item stops, whatever follows it.
TEST(DamagedFiles, WhatIsNotDamage) {
  const Bytes good = default_settings_bytes();
  struct Case {
    const char* what;
    Bytes bytes;
    size_t items, end;
  } cases[] = {
      {"the alarm's file", good, 6, 600},
      {"zero padding after the chain", [&] { Bytes b = good; b.resize(700, 0); return b; }(), 6, 600},
      {"a zero word, then anything", [&] { Bytes b = good; b.insert(b.end(), {0, 0, 0, 0, 9, 9, 9}); return b; }(), 6, 600},
      {"two zero bytes at the end", [&] { Bytes b = good; b.insert(b.end(), {0, 0}); return b; }(), 6, 600},
      // Every item is whole: a shorter chain, which the alarm itself would replace.
      {"ending between two items", Bytes(good.begin(), good.begin() + kMelody), 1, kMelody},
      {"values outside their ranges", [&] { Bytes b = good; put_u32(b, kUse + kCfgHeaderBytes, 9); put_u32(b, kVibra + kCfgHeaderBytes, 500); return b; }(), 6, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bcfg::Chain chain;
    auto error = bcfg::parse_chain(c.bytes, bcfg::ChainEnd::ZeroKindOrEnd, chain);
    ASSERT_FALSE(error) << error->offset << ": " << error->reason;
    EXPECT_EQ(chain.items.size(), c.items);
    EXPECT_EQ(chain.end, c.end);
  }
}

}  // namespace
}  // namespace bcfg_test
