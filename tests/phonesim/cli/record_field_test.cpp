// Where the options' and the steps' values go: a member of a record, stored by its type, or a
// routine; and never into a record of another type.
#include <gtest/gtest.h>

#include "step_table.h"

using namespace phonesim;
using namespace phonesim::cli;

namespace {

// A record with one member of each kind an ArgField stores into; maybe starts at 7, so the cases
// that store 0 or none into it must replace a value that is already there.
struct Fields {
  bool flag = false;
  int16_t code = 0;
  uint8_t level = 0;
  uint32_t word = 0;
  std::optional<uint32_t> maybe = 7;
  std::optional<std::string> address;
  std::string text;
  DateTime date;
};

TEST(RecordField, EachMemberTakesTheValueAsItsTypeHoldsIt) {
  const struct {
    const char* name;
    ArgField field;
    ArgValue value;
    std::function<void(const Fields&)> check;
  } cases[] = {
      {"a flag", &Fields::flag, {.number = 1}, [](const Fields& r) { EXPECT_TRUE(r.flag); }},
      {"a code written signed", &Fields::code, {.number = uint64_t(-5)}, [](const Fields& r) { EXPECT_EQ(r.code, -5); }},
      {"a code written unsigned keeps its 16 bits", &Fields::code, {.number = 0xFFFF},
       [](const Fields& r) { EXPECT_EQ(r.code, -1); }},
      {"a byte", &Fields::level, {.number = 255}, [](const Fields& r) { EXPECT_EQ(r.level, 255); }},
      {"a word written signed", &Fields::word, {.number = uint64_t(-2)}, [](const Fields& r) { EXPECT_EQ(r.word, 0xFFFFFFFEu); }},
      {"an optional number", &Fields::maybe, {.number = 0}, [](const Fields& r) { EXPECT_EQ(r.maybe, 0u); }},
      {"none", &Fields::maybe, {.none = true}, [](const Fields& r) { EXPECT_FALSE(r.maybe); }},
      {"an optional text", &Fields::address, {.text = "127.0.0.1:0"}, [](const Fields& r) { EXPECT_EQ(r.address, "127.0.0.1:0"); }},
      {"a text", &Fields::text, {.number = 9, .text = "on"}, [](const Fields& r) { EXPECT_EQ(r.text, "on"); }},
      {"a date", &Fields::date, {.date = {2030, 12, 31, 23, 59, 58}},
       [](const Fields& r) { EXPECT_EQ(format_date_time(r.date), "2030-12-31 23:59:58"); }},
      {"a routine", [](Fields& r, const ArgValue& v) { r.word = uint32_t(v.number) * 2; }, {.number = 21},
       [](const Fields& r) { EXPECT_EQ(r.word, 42u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fields r;
    // A routine that takes Fields& reports Fields as its record, just as a member pointer does.
    EXPECT_EQ(c.field.record(), typeid(Fields));
    // ASSERT, so that check never runs on a record that store left untouched.
    ASSERT_TRUE(c.field.store(r, c.value));
    c.check(r);
  }
}

// Other has a uint32_t member named word as well, yet the field still refuses it: a field only
// matches the record type it was made from. A refused store returns false and leaves the value at
// 3.
TEST(RecordField, AFieldStoresNothingIntoAnotherRecord) {
  struct Other {
    uint32_t word = 3;
  };
  const ArgField field = &Fields::word;
  Other other;
  EXPECT_FALSE(field.store(other, ArgValue{.number = 9}));
  EXPECT_EQ(other.word, 3u);
  // A default-built ArgField has no record and refuses every store.
  EXPECT_FALSE(ArgField().store(other, ArgValue{.number = 9})) << "a field that stores nowhere";
}

}  // namespace
