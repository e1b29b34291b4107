// libFuzzer target over bcfg's parser, its table and JSON, and setting values. The input's
// first bytes give a value text and an item number; the rest is the file (or image). Whatever
// the bytes, nothing may fault; a file that parses must show and export, and a value that is
// accepted must change only that item's value: the file still parses to the same items, and
// the value reads back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "chain.h"
#include "commands.h"
#include "cp1251.h"
#include "image.h"
#include "json_io.h"
#include "values.h"

namespace {

// Names the broken property's line before stopping, so a crash file says what went wrong.
#define check(ok)                                                  \
  do {                                                             \
    if (!(ok)) {                                                   \
      std::fprintf(stderr, "bcfg_fuzz: check failed at line %d: %s\n", __LINE__, #ok); \
      __builtin_trap();                                            \
    }                                                              \
  } while (0)

bool same_items(const bcfg::Chain& a, const bcfg::Chain& b) {
  if (a.items.size() != b.items.size() || a.end != b.end) return false;
  for (size_t i = 0; i < a.items.size(); ++i) {
    const bcfg::Item& x = a.items[i];
    const bcfg::Item& y = b.items[i];
    if (x.offset != y.offset || x.kind != y.kind || x.name != y.name || x.min != y.min || x.max != y.max ||
        x.value_bytes != y.value_bytes || x.choices != y.choices)
      return false;
  }
  return true;
}

// Whether each choice text names only its own choice: no other text is the same in another
// case, none reads as an index, and each can be typed.
bool unambiguous(const bcfg::Item& item) {
  for (size_t i = 0; i < item.choices.size(); ++i) {
    // 0x98 has no character and shows as U+FFFD, which no text can be set to.
    if (item.choices[i].find('\x98') != std::string::npos) return false;
    const std::string shown = bcfg::cp1251_to_utf8(item.choices[i]);
    if (!shown.empty() && shown.find_first_not_of("+-0123456789") == std::string::npos) return false;
    for (size_t j = 0; j < i; ++j)
      if (bcfg::same_name(shown, item.choices[j])) return false;
  }
  return true;
}

void exercise(const std::vector<uint8_t>& bytes, const bcfg::Chain& chain, const std::string& value, size_t pick) {
  std::ostringstream sink;
  bcfg::print_table(chain, bytes, sink);
  const std::string json = bcfg::export_json(chain, bytes);

  const bcfg::Item& item = chain.items[pick % chain.items.size()];
  std::vector<uint8_t> edited = bytes;
  std::string error;
  if (bcfg::set_value(item, value, edited, error)) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (i < item.value_offset || i >= item.value_offset + item.value_bytes) check(edited[i] == bytes[i]);
    // The choice texts after a choice's index are part of its value bytes but never change.
    if (item.kind == bcfg::kChoice)
      for (size_t i = item.value_offset + 4; i < item.value_offset + item.value_bytes; ++i) check(edited[i] == bytes[i]);
    bcfg::Chain again;
    check(!bcfg::parse_chain(edited, bcfg::ChainEnd::ZeroKindOrEnd, again));
    check(same_items(chain, again));
    check(bcfg::range_problem(item, edited).empty());
    // Set again from what is now shown: nothing changes. (A choice is shown by its text,
    // which another choice may share or which may read as an index.)
    if (item.kind != bcfg::kChoice || unambiguous(item)) {
      std::vector<uint8_t> twice = edited;
      check(bcfg::set_value(item, bcfg::value_text(item, edited), twice, error));
      check(twice == edited);
    }
  } else {
    check(edited == bytes);
    check(!error.empty());
  }

  // The export imported again leaves the bytes as they are, when every value is in range and
  // every text converts back.
  bool exact = true;
  for (const bcfg::Item& i : chain.items) exact = exact && (i.kind != bcfg::kChoice || unambiguous(i));
  std::vector<uint8_t> imported = bytes;
  if (bcfg::import_json(chain, json, imported, error) && exact) check(imported == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string value = in.ConsumeRandomLengthString(200);
  const size_t pick = in.ConsumeIntegral<uint8_t>();
  const std::vector<uint8_t> bytes = in.ConsumeRemainingBytes<uint8_t>();

  bcfg::Chain chain;
  if (!bcfg::parse_chain(bytes, bcfg::ChainEnd::ZeroKindOrEnd, chain)) {
    check(!chain.items.empty() && chain.end <= bytes.size());
    exercise(bytes, chain, value, pick);
  }
  bcfg::ImageBlock block;
  std::string error;
  if (bcfg::find_settings_block(bytes, block, error)) {
    check(block.offset + block.size <= bytes.size() && block.chain.end == block.size);
    const std::vector<uint8_t> items(bytes.begin() + long(block.offset), bytes.begin() + long(block.offset + block.size));
    exercise(items, block.chain, value, pick);
  }
  return 0;
}
