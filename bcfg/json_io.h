// Settings as JSON, through nlohmann-json: an array with one object per item.
//   [{"name": "use", "kind": 5, "value": "standard", "min": 0, "max": 4,
//     "choices": ["file", "standard", "AlarmClockRing", "shortcut"]}, ...]
// Numbers are JSON numbers, texts and choices strings, on/off true or false.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain.h"

namespace bcfg {

std::string export_json(const Chain& chain, std::span<const uint8_t> bytes);

// Sets the values that `json` gives, by name, into `bytes`, each checked as `bcfg set` checks
// it. A choice may be given by its text or index, an on/off value as true/false, 1/0 or the
// words of `set`. Objects need "name" and "value"; a "kind" that differs from the item's is an
// error; other members are ignored. Arrays and objects nest at most 64 deep. On any refusal
// `bytes` is unchanged.
bool import_json(const Chain& chain, std::string_view json, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace bcfg
