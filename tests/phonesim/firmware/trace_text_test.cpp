// The trace and fault reports are text whatever the applet hands over: every argument of every
// service the phone declares, given hostile bytes where the call kept some, prints as UTF-8
// without a control character, so that neither a record's raw words nor a text's escapes reach
// the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "simulator.h"
#include "utf8.h"

using namespace phonesim;

namespace {

// Empty when the text is printable UTF-8; otherwise what is wrong and where.
std::string unprintable(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    const size_t at = i;
    if (!utf8::next(text, i, c)) return "no UTF-8 at byte " + std::to_string(at);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return "control character " + std::to_string(unsigned(c)) + " at byte " + std::to_string(at);
  }
  return {};
}

struct Bytes {
  const char* name;
  std::string bytes;
};

std::string repeated(std::string_view unit, size_t n) {
  std::string s;
  while (s.size() < n) s += unit;
  s.resize(n);
  return s;
}

// What an applet can leave where a record or a text is read: zeros, escapes, a CSI (C1 in
// Latin-1, a lone surrogate in UTF-16), bytes that are no UTF-8, and one byte of a record.
const std::vector<Bytes> kHostile = {
    {"zeros", std::string(64, '\0')},
    {"escape_sequences", repeated("\x1b[31m\x07", 64)},
    {"c1_and_high_bytes", repeated("\x9b\xc2\x9b\xff\xfe\x80", 64)},
    {"utf16_c1_and_surrogates", repeated(std::string("\x9b\x00\x00\xd8\x1b\x00\x7f\x00", 8), 64)},
    {"one_byte", std::string(1, '\x1b')},
    {"all_ones", std::string(64, '\xff')},
};

TEST(TraceText, EveryDeclaredArgumentPrintsHostileBytesAsText) {
  auto sim = Simulator::create();
  ASSERT_TRUE(sim) << sim.error();
  size_t describers = 0;
  for (const ServiceEntry* e : (*sim)->services().all()) {
    if (!e->signature) continue;
    const ServiceSignature& sig = *e->signature;
    for (const Bytes& h : kHostile) {
      SCOPED_TRACE(sig.name + " with " + h.name);
      TraceRecord r;
      r.name = sig.name;
      r.number = sig.number;
      r.signature = &sig;
      r.argc = uint8_t(std::min<size_t>(sig.args.size(), r.args.size()));
      r.args.fill(0x0010A000);
      r.done = true;
      r.note = h.bytes;  // a note made without the firmware's escaping
      for (unsigned i = 0; i < r.argc; ++i) r.shown.set(i, h.bytes.data(), std::min<size_t>(h.bytes.size(), 16));
      const std::string line = format_trace_record(r);
      EXPECT_EQ(unprintable(line), "") << line;

      // Each record's describer alone, on as many bytes as the call reads and on fewer.
      for (const ArgSpec& a : sig.args) {
        if (!a.describe) continue;
        ++describers;
        char buf[ShownArgs::kRoom];
        for (size_t size : {h.bytes.size(), size_t(1), size_t(0)}) {
          const int n = a.describe(h.bytes.data(), size, buf, sizeof buf);
          ASSERT_GE(n, 0);
          ASSERT_LT(size_t(n), sizeof buf);
          EXPECT_EQ(unprintable(std::string_view(buf, size_t(n))), "") << a.record;
        }
      }
    }
  }
  EXPECT_GT(describers, 0u) << "no service declares a record it describes";
}

// A record whose describer shows no fields (the timer's words are the firmware's) and records
// made without a signature: by place and hex, never the raw bytes; and so in a fault report's
// last calls, where the NUL bytes of such records once went.
TEST(TraceText, RecordsWithoutFieldsShowTheirPlaceAndHex) {
  ServiceSignature sig;
  sig.number = 0x998;
  sig.name = "fw_arm";
  sig.args = {{FwArgKind::Ptr, "the timer record", "FwTimer", [](const void*, size_t, char* buf, size_t n) {
                 if (n) buf[0] = 0;
                 return 0;
               }},
              {FwArgKind::U32, "the delay", ""}};
  TraceRecord r;
  r.name = "fw_arm";
  r.number = 0x998;
  r.signature = &sig;
  r.argc = 3;
  r.args = {0x00104000, 5, 0x00100000};
  r.shown.set(0, std::string("\x1b\0\x07\0", 4));
  r.shown.set(2, std::string("\0\x1b", 2));  // past the signature: guessed
  r.done = true;
  const std::string line = format_trace_record(r);
  EXPECT_NE(line.find("fw_arm [0x998](FwTimer at 0x00104000 {1B 00 07 00}, 5, {00 1B})"), std::string::npos) << line;

  Fault f;
  f.kind = FaultKind::Service;
  f.what = "bad\x1b[2J";
  f.where = "odd\x07name.elf+0x10";
  f.last_calls = {r};
  const std::string report = format_fault(f);
  std::string lines = report;
  std::replace(lines.begin(), lines.end(), '\n', ' ');
  EXPECT_EQ(unprintable(lines), "") << report;
  EXPECT_NE(report.find("odd\\x07name.elf+0x10"), std::string::npos) << report;
}

}  // namespace
