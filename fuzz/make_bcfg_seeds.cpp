// Writes seeds for the bcfg fuzzer: the alarm's settings file, a chain of every kind, and an
// image that carries the alarm's block as its last load segment. Each starts with the value
// text and item number that the fuzzer reads first.
#include <algorithm>
#include <cstdio>
#include <string>

#include "elf_fixture.h"
#include "settings_bytes.h"

using namespace elf_fixture;

namespace {

using settings_bytes::append_item;

// The fuzzer's framing (FuzzedDataProvider's random-length string): the value with each
// backslash doubled, a backslash and another byte to end it, then the item number.
Bytes framed(const std::string& value, uint8_t pick, const Bytes& file) {
  Bytes out;
  for (char c : value) {
    out.push_back(uint8_t(c));
    if (c == '\\') out.push_back('\\');
  }
  out.push_back('\\');
  out.push_back('|');
  out.push_back(pick);
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bcfg_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes alarm = default_settings_bytes();

  Bytes kinds;
  append_item(kinds, kCfgChoice, "mode", 0, 2, 4 + 2 * kCfgChoiceBytes, 1);
  std::copy_n("off", 3, kinds.begin() + kCfgHeaderBytes + 4);
  std::copy_n("daily", 5, kinds.begin() + kCfgHeaderBytes + 4 + kCfgChoiceBytes);
  append_item(kinds, kCfgPath, "sound", 0, 31, 32, 0x5C3A30);
  append_item(kinds, kCfgText, "label", 0, 15, 16, 0x65646F43);
  append_item(kinds, kCfgNumber, "offset", -100, 100, 4, uint32_t(-7));
  append_item(kinds, kCfgOnOff, "enabled", 0, 2, 4, 1);

  ImageDesc image;
  image.header = arm_header(0, 52, 2, 0, 0);
  image.phdrs.push_back(phdr(1, 116, 0, 64, 64, PF_R | PF_X));
  image.phdrs.push_back(phdr(1, 180, 64, 600, 600, PF_R | PF_X));
  image.blobs.push_back({116, pattern(64, 7)});
  image.blobs.push_back({180, alarm});

  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"alarm_volume.seed", framed("42", 4, alarm)},
      {"alarm_melody.seed", framed("0:\\Sounds\\b.mp3", 1, alarm)},
      {"alarm_use.seed", framed("shortcut", 0, alarm)},
      {"kinds_offset.seed", framed("-100", 3, kinds)},
      {"kinds_on.seed", framed("off", 4, kinds)},
      {"image.seed", framed("7", 3, build(image))},
  };
  for (const auto& s : seeds)
    if (!write_file(dir + "/" + s.name, s.bytes)) return 1;
  return 0;
}
