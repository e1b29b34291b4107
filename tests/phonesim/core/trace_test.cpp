// The bounded trace: it keeps the newest calls, counts all of them, and finds a record to
// complete after nested calls have been pushed behind it.
#include <gtest/gtest.h>

#include "clock.h"
#include "trace.h"

using namespace phonesim;

namespace {
TraceRecord call(uint32_t number) {
  TraceRecord r;
  r.number = number;
  r.name = "fw_test";
  return r;
}
}  // namespace

TEST(Trace, KeepsTheNewestRecordsAndCountsAll) {
  Trace t(3);
  for (uint32_t n = 1; n <= 5; ++n) t.push(call(n));
  EXPECT_EQ(t.total(), 5u);
  auto kept = t.records();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].number, 3u);
  EXPECT_EQ(kept[2].number, 5u);
  EXPECT_EQ(kept[2].seq, 5u);
  EXPECT_EQ(t.since(4).size(), 1u);
  EXPECT_EQ(t.last(2)[0].number, 4u);
}

TEST(Trace, FindsARecordByItsNumberAfterWrapsResizesAndPauses) {
  Trace t(4);
  for (uint32_t n = 1; n <= 6; ++n) t.push(call(n));
  ASSERT_NE(t.find(5), nullptr);
  EXPECT_EQ(t.find(5)->number, 5u);
  EXPECT_EQ(t.find(2), nullptr) << "dropped";
  t.set_capacity(2);
  ASSERT_NE(t.find(6), nullptr);
  EXPECT_EQ(t.find(6)->number, 6u);
  t.set_enabled(false);
  t.push(call(7));
  t.set_enabled(true);
  const uint64_t seq = t.push(call(8)).seq;
  EXPECT_EQ(seq, 8u);
  ASSERT_NE(t.find(8), nullptr);
  EXPECT_EQ(t.find(8)->number, 8u);
  EXPECT_EQ(t.find(7), nullptr) << "not kept while paused";
}

TEST(Trace, FormatsARecordForTheAuthor) {
  TraceRecord r = call(0x124);
  r.name = "fw_wsprintf";
  r.seq = 2;
  r.tick = 216;
  r.argc = 3;
  r.args = {0x00100198, 7, uint32_t(-1)};
  r.result = 17;
  r.done = true;
  r.note = "\"7:05\"";
  EXPECT_EQ(format_trace_record(r), "#2     t=216     fw_wsprintf [0x124](0x00100198, 7, -1) = 17  \"7:05\"");
  r.done = false;
  EXPECT_NE(format_trace_record(r).find("still running"), std::string::npos);
}

// A record that carries its service's signature prints each argument by its kind: numbers as
// unsigned or signed, record addresses with the record's name, 0 for an absent optional
// record, a text the call kept quoted (Windows-1251, controls escaped, "..." when cut), and a
// routine's place as the call found it.
TEST(Trace, PrintsEachArgumentByItsDeclaredKind) {
  ServiceSignature sig;
  sig.number = 0x999;
  sig.name = "fw_kinds";
  sig.args = {{FwArgKind::U32, "n", ""},          {FwArgKind::I32, "x", ""},
              {FwArgKind::Out, "d", "FwDate"},    {FwArgKind::OptOut, "t", "FwTime"},
              {FwArgKind::CText, "text", ""},     {FwArgKind::Routine, "callback", ""},
              {FwArgKind::Buffer, "buffer", ""},  {FwArgKind::Variadic, "values", ""}};
  TraceRecord r = call(0x999);
  r.name = "fw_kinds";
  r.signature = &sig;
  r.seq = 1;
  r.argc = 9;
  r.args = {70000, uint32_t(-5), 0x00100010, 0, 0x00100020, 0x00100030, 0x00100040, 0xFFFFFFFE, 0x00200000};
  r.shown.set(4, "Alarm\x01\xC1", 7, true);  // cut after the kept bytes
  r.shown.set(5, "wakebell+0x1A4");
  r.done = true;
  r.returns = false;
  EXPECT_EQ(format_trace_record(r),
            "#1     t=0       fw_kinds [0x999](70000, -5, FwDate at 0x00100010, 0, \"Alarm\\x01Б\"..., wakebell+0x1A4, "
            "0x00100040, -2, 0x00200000)");
}

// The rendered arguments share a fixed room: what does not fit is cut, and an argument past
// the kept ones is dropped, so a call never allocates to keep them.
TEST(Trace, ShownArgumentsAreCutToTheirFixedRoom) {
  ShownArgs shown;
  const std::string big(ShownArgs::kRoom - 10, 'a');
  shown.set(0, big);
  shown.set(1, "0123456789abcdef");
  shown.set(ShownArgs::kArgs, "dropped");
  EXPECT_EQ(shown.get(0), big);
  EXPECT_EQ(shown.get(1), "0123456789");
  EXPECT_EQ(shown.get(2), "");
  EXPECT_EQ(shown.get(ShownArgs::kArgs), "");
}

// A note kept as the values it is made from reads as text from every reader of the trace.
TEST(Trace, NotesKeptAsValuesAreMadeTextForTheirReaders) {
  Trace t(4);
  TraceRecord& date = t.push_new();
  date.name = "fw_get_date_time";
  date.done = true;
  const DateTime dt{2031, 12, 24, 23, 59, 7};
  date.note.assign(reinterpret_cast<const char*>(&dt), sizeof dt);
  date.note_form = NoteForm::DateTime;
  TraceRecord& wide = t.push_new();
  wide.name = "fw_wsprintf";
  wide.done = true;
  const std::u16string units = u"\u0414a\x1B";
  wide.note.assign(reinterpret_cast<const char*>(units.data()), 2 * units.size());
  wide.note_form = NoteForm::WideQuotedCut;

  EXPECT_NE(format_trace_record(*t.find(1)).find("  2031-12-24 23:59:07"), std::string::npos);
  for (const std::vector<TraceRecord>& read : {t.records(), t.last(2), t.since(0)}) {
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].note, "2031-12-24 23:59:07");
    EXPECT_EQ(read[1].note, "\"\u0414a\\x1b\" (cut at the maximum length)");
    EXPECT_EQ(read[1].note_form, NoteForm::Text);
  }
}
