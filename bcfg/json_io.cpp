#include "json_io.h"

#include <nlohmann/json.hpp>

#include "cp1251.h"
#include "values.h"

namespace bcfg {

using nlohmann::json;
using nlohmann::ordered_json;

std::string export_json(const Chain& chain, std::span<const uint8_t> bytes) {
  ordered_json items = ordered_json::array();
  for (const Item& item : chain.items) {
    ordered_json o;
    o["name"] = cp1251_to_utf8(item.name);
    o["kind"] = item.kind;
    const int32_t word = int32_t(word_of(item, bytes));
    switch (item.kind) {
      case kNumber:
        o["value"] = word;
        break;
      case kOnOff:
        o["value"] = word != 0;
        break;
      case kChoice:
        if (word >= 0 && size_t(word) < item.choices.size())
          o["value"] = cp1251_to_utf8(item.choices[size_t(word)]);
        else
          o["value"] = word;
        break;
      default:
        o["value"] = value_text(item, bytes);
    }
    o["min"] = item.min;
    o["max"] = item.max;
    if (item.kind == kChoice) {
      ordered_json choices = ordered_json::array();
      for (const std::string& c : item.choices) choices.push_back(cp1251_to_utf8(c));
      o["choices"] = std::move(choices);
    }
    items.push_back(std::move(o));
  }
  return items.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// The JSON value as the text `bcfg set` would take, or false when its type does not suit
// the item's kind.
bool as_text(const Item& item, const json& v, std::string& text) {
  const bool texty = item.kind == kPath || item.kind == kText;
  if (v.is_string()) {
    text = v.get<std::string>();
    return true;
  }
  if (texty) return false;
  if (v.is_number_integer()) {
    text = v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    return true;
  }
  if (v.is_boolean() && item.kind == kOnOff) {
    text = v.get<bool>() ? "on" : "off";
    return true;
  }
  return false;
}

}  // namespace

bool import_json(const Chain& chain, const std::string& text, std::vector<uint8_t>& bytes, std::string& error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    error = std::string("not JSON: ") + e.what();
    return false;
  }
  if (!doc.is_array()) {
    error = "the JSON is not an array of items";
    return false;
  }
  std::vector<uint8_t> edited = bytes;
  for (size_t i = 0; i < doc.size(); ++i) {
    const json& o = doc[i];
    const std::string where = "JSON item " + std::to_string(i);
    if (!o.is_object() || !o.contains("name") || !o["name"].is_string() || !o.contains("value")) {
      error = where + ": an object with \"name\" and \"value\" is expected";
      return false;
    }
    const std::string name = o["name"].get<std::string>();
    const Item* item = find_item(chain, name, error);
    if (!item) {
      error = where + ": " + error;
      return false;
    }
    if (o.contains("kind") && !(o["kind"].is_number_integer() && o["kind"].get<int64_t>() == int64_t(item->kind))) {
      error = where + ": '" + name + "' is of kind " + std::to_string(item->kind) + " (" + kind_name(item->kind) +
              "), not " + o["kind"].dump();
      return false;
    }
    std::string value;
    if (!as_text(*item, o["value"], value)) {
      error = where + ": '" + name + "' is a " + kind_name(item->kind) + " and cannot take " + o["value"].dump();
      return false;
    }
    std::string why;
    if (!set_value(*item, value, edited, why)) {
      error = where + ": " + why;
      return false;
    }
  }
  bytes = std::move(edited);
  return true;
}

}  // namespace bcfg
