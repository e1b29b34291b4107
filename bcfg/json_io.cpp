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

// The deepest nesting of arrays and objects an import takes. An export nests three deep; the
// bound keeps a hostile document from costing more than its length.
constexpr size_t kMaxDepth = 64;

// A member of an item's object as the reader met it: a scalar with its text, or only the
// word for a container, whose content nobody reads.
struct Member {
  enum Type { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
  explicit Member(Type t = Null) : type(t) {}
  Type type;
  bool present = false;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  std::string text;  // a string's value, or a number's digits as written
};

// What a message shows of a member: a scalar as JSON (a long string cut), a container by its
// kind, never its whole content.
std::string described(const Member& m) {
  switch (m.type) {
    case Member::Null:
      return "null";
    case Member::Boolean:
      return m.boolean ? "true" : "false";
    case Member::Integer:
    case Member::Unsigned:
    case Member::Float:
      return m.text;
    case Member::String: {
      constexpr size_t kShown = 40;
      const json s = m.text.size() > kShown ? m.text.substr(0, kShown) : m.text;
      return s.dump(-1, ' ', false, json::error_handler_t::replace) + (m.text.size() > kShown ? "..." : "");
    }
    case Member::Array:
      return "an array";
    case Member::Object:
      return "an object";
  }
  return "";
}

// The member as the text `bcfg set` would take, or false when its type does not suit the
// item's kind.
bool as_text(const Item& item, const Member& v, std::string& text) {
  const bool texty = item.kind == kPath || item.kind == kText;
  if (v.type == Member::String) {
    text = v.text;
    return true;
  }
  if (texty) return false;
  if (v.type == Member::Integer || v.type == Member::Unsigned) {
    text = v.text;
    return true;
  }
  if (v.type == Member::Boolean && item.kind == kOnOff) {
    text = v.boolean ? "on" : "off";
    return true;
  }
  return false;
}

bool kind_matches(const Member& kind, uint32_t item_kind) {
  return (kind.type == Member::Integer && kind.integer == int64_t(item_kind)) ||
         (kind.type == Member::Unsigned && kind.unsigned_integer == item_kind);
}

// Reads the import as the parser meets it and sets each item's value as its object closes:
// nothing of the document is held beyond the item being read, so neither its length nor its
// nesting costs more than reading it once. The first refusal stops the reading.
class ItemReader : public nlohmann::json_sax<json> {
 public:
  ItemReader(const Chain& chain, std::vector<uint8_t>& edited, std::string& error)
      : chain_(chain), edited_(edited), error_(error) {}

  bool null() override { return scalar(Member(Member::Null)); }
  bool boolean(bool v) override {
    Member m(Member::Boolean);
    m.boolean = v;
    return scalar(std::move(m));
  }
  bool number_integer(number_integer_t v) override {
    Member m(Member::Integer);
    m.integer = v;
    m.text = std::to_string(v);
    return scalar(std::move(m));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Member m(Member::Unsigned);
    m.unsigned_integer = v;
    m.text = std::to_string(v);
    return scalar(std::move(m));
  }
  bool number_float(number_float_t, const string_t& written) override {
    Member m(Member::Float);
    m.text = written;
    return scalar(std::move(m));
  }
  bool string(string_t& v) override {
    Member m(Member::String);
    m.text = std::move(v);
    return scalar(std::move(m));
  }
  bool binary(binary_t&) override { return scalar(Member(Member::Object)); }  // not in JSON text

  bool start_object(std::size_t) override { return open(Member::Object); }
  bool start_array(std::size_t) override { return open(Member::Array); }
  bool key(string_t& k) override {
    if (depth_ == 2) key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    return depth_ == 1 ? item_done() : true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = std::string("not JSON: ") + e.what();
    return false;
  }

 private:
  bool refuse(std::string why) {
    error_ = std::move(why);
    return false;
  }
  std::string where() const { return "JSON item " + std::to_string(index_); }

  // A value at the level of the document, of its array or of an item's members.
  bool scalar(Member m) {
    if (depth_ == 0) return refuse("the JSON is not an array of items");
    if (depth_ == 1) return refuse(where() + ": an object with \"name\" and \"value\" is expected");
    if (depth_ == 2) member(std::move(m));
    return true;
  }
  bool open(Member::Type type) {
    if (++depth_ > kMaxDepth)
      return refuse("the JSON nests arrays and objects deeper than " + std::to_string(kMaxDepth) + " levels");
    if (depth_ == 1 && type != Member::Array) return refuse("the JSON is not an array of items");
    if (depth_ == 2) {
      if (type != Member::Object) return refuse(where() + ": an object with \"name\" and \"value\" is expected");
      name_ = value_ = kind_ = Member();
    }
    if (depth_ == 3) member(Member(type));
    return true;
  }
  // A member of the item being read; a member given twice counts as its last.
  void member(Member m) {
    m.present = true;
    if (key_ == "name") name_ = std::move(m);
    else if (key_ == "value") value_ = std::move(m);
    else if (key_ == "kind") kind_ = std::move(m);
  }

  bool item_done() {
    if (!name_.present || name_.type != Member::String || !value_.present)
      return refuse(where() + ": an object with \"name\" and \"value\" is expected");
    const std::string& name = name_.text;
    std::string why;
    const Item* item = find_item(chain_, name, why);
    if (!item) return refuse(where() + ": " + why);
    if (kind_.present && !kind_matches(kind_, item->kind))
      return refuse(where() + ": '" + name + "' is of kind " + std::to_string(item->kind) + " (" +
                    kind_name(item->kind) + "), not " + described(kind_));
    std::string text;
    if (!as_text(*item, value_, text))
      return refuse(where() + ": '" + name + "' is a " + kind_name(item->kind) + " and cannot take " +
                    described(value_));
    if (!set_value(*item, text, edited_, why)) return refuse(where() + ": " + why);
    ++index_;
    return true;
  }

  const Chain& chain_;
  std::vector<uint8_t>& edited_;
  std::string& error_;
  size_t depth_ = 0;  // arrays and objects open: 1 the document's array, 2 an item
  size_t index_ = 0;  // of the item being read
  std::string key_;   // of the item's member whose value comes next
  Member name_, value_, kind_;
};

}  // namespace

bool import_json(const Chain& chain, std::string_view text, std::vector<uint8_t>& bytes, std::string& error) {
  std::vector<uint8_t> edited = bytes;
  ItemReader reader(chain, edited, error);
  bool read = false;
  try {
    read = json::sax_parse(text.data(), text.data() + text.size(), &reader);
  } catch (const json::exception& e) {
    error = std::string("not JSON: ") + e.what();
    return false;
  }
  if (!read) return false;
  bytes = std::move(edited);
  return true;
}

}  // namespace bcfg
