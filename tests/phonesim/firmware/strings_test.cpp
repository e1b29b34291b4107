// Text, memory and wide-string services, and every file, text and memory service given
// arguments no applet should pass: the run stops with a fault that names the service.
#include "files_fixture.h"
#include "wide_strings.h"

using files_guest::Symbol;
using phonesim::FaultKind;

// Each case calls strstr or strrchr on the one text at t and expects 0 for no match, otherwise t
// plus the offset the host's std::string search gives; an empty key matches at offset 0, so strstr
// answers t itself.
TEST_F(FilesTest, TextSearchesAnswerAsC) {
  const std::string profile = "Name=Loud\r\nAlarm_Clock_3=0:\\Sounds\\a.mp3\r\nAlarm_Clock_3=second\n";
  const uint32_t t = text(profile);
  struct Case {
    Symbol routine;
    uint32_t arg;
    int64_t offset;  // -1: 0 (not found)
  };
  // The profile holds Alarm_Clock_3= twice, so strstr must answer the first, as find does, and
  // strrchr the last backslash, as rfind does; taking offsets from the same string keeps them
  // right if the profile changes.
  const Case cases[] = {
      {Symbol::strstr, text("Alarm_Clock_3="), int64_t(profile.find("Alarm_Clock_3="))},
      {Symbol::strstr, text("Ring_Tone="), -1},
      {Symbol::strstr, text(""), 0},
      {Symbol::strrchr, '\\', int64_t(profile.rfind('\\'))},
      {Symbol::strrchr, 0x100 | '\\', int64_t(profile.rfind('\\'))},  // only the low 8 bits count
      {Symbol::strrchr, '#', -1},
      {Symbol::strrchr, 0, int64_t(profile.size())},  // the terminator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(run(c.routine, {t, c.arg}), c.offset < 0 ? 0u : t + uint32_t(c.offset));
  }
}

TEST_F(FilesTest, StrncpyCopiesAtMostCountAndPads) {
  struct Case {
    std::string src;  // may lack a terminator within count
    uint32_t count;
    std::string expected;  // the count bytes of the destination
  };
  // In the first case the ten bytes end right after the second backslash, so no terminator lands
  // in the destination; in the second the source ends at byte 2, so bytes 2 to 4 are padded with
  // zeros.
  const Case cases[] = {
      {std::string("0:\\Sounds\\alarm.mp3\0", 20), 10, "0:\\Sounds\\"},
      {std::string("ab\0", 3), 5, std::string("ab\0\0\0", 5)},
      {std::string("abc", 3), 3, "abc"},  // no terminator needed or written
      {std::string("", 0), 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const uint32_t dest = buffer(c.count + 4);
    const uint32_t src = put(c.src);
    EXPECT_EQ(run(Symbol::strncpy, {dest, src, c.count}), dest);
    EXPECT_EQ(guest_bytes(dest, c.count), c.expected);
    EXPECT_EQ(guest_bytes(dest + c.count, 4), std::string(4, '\xEE')) << "nothing past count";
  }
  // The source runs to the last byte of the heap unterminated: only count bytes are read.
  const uint32_t end = sim->heap().base() + sim->heap().size();
  // These are the last three bytes of the heap and hold no terminator, so a copy that read a
  // fourth byte would leave the heap; with count 3 it must succeed.
  ASSERT_TRUE(sim->cpu().write(end - 3, "xyz", 3));
  const uint32_t dest = buffer(8);
  EXPECT_EQ(run(Symbol::strncpy, {dest, end - 3, 3}), dest);
  EXPECT_EQ(guest_bytes(dest, 3), "xyz");
}

TEST_F(FilesTest, MemcpyAndZeroMoveExactlyTheirRange) {
  const std::string bytes = "0123456789abcdefghij";
  // Overlapping copies both ways come out as if through a buffer.
  for (int shift : {-5, 5, 0}) {
    SCOPED_TRACE(shift);
    const uint32_t base_at = put(std::string(40, '.'));
    ASSERT_TRUE(sim->cpu().write(base_at + 10, bytes.data(), bytes.size()));
    EXPECT_EQ(run(Symbol::memcpy, {base_at + 10 + shift, base_at + 10, uint32_t(bytes.size())}), base_at + 10 + shift);
    EXPECT_EQ(guest_bytes(base_at + 10 + shift, bytes.size()), bytes);
  }
  // Larger than one chunk of the host's buffer.
  const uint32_t big = sim->heap().alloc(3 * 16384 + 7, "big");
  std::string pattern_bytes(3 * 16384 + 7, '\0');
  // The pattern repeats every 256 bytes and 1000 is no multiple of 256, so bytes taken from a
  // wrong offset cannot match by chance.
  for (size_t i = 0; i < pattern_bytes.size(); ++i) pattern_bytes[i] = char(i * 7);
  ASSERT_TRUE(sim->cpu().write(big, pattern_bytes.data(), pattern_bytes.size()));
  // The 48159-byte copy ends exactly at the allocation's end and overlaps its source by all but
  // 1000 bytes, so source bytes must be read before the destination writes reach them.
  run(Symbol::memcpy, {big + 1000, big, uint32_t(pattern_bytes.size()) - 1000});
  EXPECT_EQ(guest_bytes(big + 1000, pattern_bytes.size() - 1000), pattern_bytes.substr(0, pattern_bytes.size() - 1000));

  const uint32_t z = put(std::string(12, 'x'));
  // Clearing 8 bytes from z + 2 must leave the two x bytes on each side of the 12.
  run(Symbol::zero, {z + 2, 8});
  EXPECT_EQ(guest_bytes(z, 12), "xx" + std::string(8, '\0') + "xx");
  run(Symbol::zero, {0, 0});  // nothing to clear, so no address is touched
  // Compare the fault case with {0, 4} below, which stops the run: only the zero count lets a null
  // address through here.
  EXPECT_FALSE(sim->halted());
}

TEST_F(FilesTest, WideStringsHoldAtMostTheirCapacity) {
  struct Case {
    uint32_t capacity, count;
    std::string text;  // Windows-1251
    std::string expected;  // UTF-8
  };
  // With capacity 0 the string is still allocated and reads back empty, whatever the count.
  const Case cases[] = {
      {128, 128, "alarm.mp3", "alarm.mp3"},
      {128, 5, "alarm.mp3", "alarm"},
      {4, 128, "alarm.mp3", "alar"},          // the capacity bounds the count
      {4, 0xFFFFFFFF, "alarm.mp3", "alar"},     // a "negative" count too
      {16, 16, "\xC7\xE2\xEE\xED\xEE\xEA", "Звонок"},
      {0, 10, "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const uint32_t ws = run(Symbol::alloc_ws, {c.capacity});
    ASSERT_NE(ws, 0u);
    const uint32_t body = *sim->cpu().read32(ws);
    EXPECT_EQ(*sim->cpu().read32(ws + 4), phonesim::WideStrings::kMarker1);
    // The capacity sits in the low 16 bits of the word at offset 16, which is why a capacity of
    // 0x10000 is among the fault cases below.
    EXPECT_EQ(*sim->cpu().read32(ws + 16) & 0xFFFF, c.capacity);
    // Two bytes per character plus room for one more, so capacity 128 gives a 258-byte body and
    // capacity 0 gives 2 bytes.
    EXPECT_EQ(sim->heap().find_live(body)->size, 2 * (c.capacity + 1));
    run(Symbol::str_to_ws, {ws, text(c.text), c.count});
    auto back = phonesim::wide_string_utf8(*sim, ws);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c.expected);
  }
  // Freeing releases header and body; what the image did not free shows when it unloads.
  const size_t live = sim->heap().live().size();
  const uint32_t ws = run(Symbol::alloc_ws, {128});
  // Each wide string is two live heap blocks: the header and its body.
  EXPECT_EQ(sim->heap().live().size(), live + 2);
  run(Symbol::free_ws, {ws});
  EXPECT_EQ(sim->heap().live().size(), live);
  run(Symbol::free_ws, {0});
  // Service 0x15, the call the last fault case uses to free a header, is given the image's block;
  // the strings the cases above never freed must then show, the first warning carrying the tag
  // (fw_alloc_ws).
  ASSERT_TRUE(sim->call(phonesim::layout::stub_address(0x15), {base}));
  ASSERT_FALSE(sim->warnings().empty());
  EXPECT_NE(sim->warnings()[0].find("(fw_alloc_ws)"), std::string::npos) << sim->warnings()[0];
}

TEST_F(FilesTest, WideStringAllocationFailsWithZeroWhenTheHeapIsFull) {
  // With a 16 KiB heap, capacity 8000 needs a body of 2 * 8001 = 16002 bytes, which cannot fit
  // beside what the phone already holds.
  start(false, true, /*heap=*/16 * 1024);
  const size_t live = sim->heap().live().size();
  EXPECT_EQ(run(Symbol::alloc_ws, {8000}), 0u);
  EXPECT_EQ(sim->heap().live().size(), live) << "no header is left behind";
}

// Each case sets up what it needs on a fresh phone, then makes one call that must stop the run.
TEST_F(FilesTest, BadArgumentsStopTheRunNamingTheService) {
  struct Case {
    const char* name;
    Symbol routine;
    // A function of the fixture, because handles, buffers and wide strings must be made on the
    // fresh phone each case gets from start() in the loop below.
    std::function<std::vector<uint32_t>(FilesTest&)> args;
    const char* expected;  // in the fault report
  };
  constexpr uint32_t kWild = 0xDEAD0000;
  auto path = [](FilesTest& t) { return t.text("4:\\f"); };
  // Opens the file the loop writes before every case, so read, write and close cases get a live
  // handle.
  auto handle = [](FilesTest& t) { return t.run(Symbol::open, {t.text("4:\\f"), 0x2, 0, t.err()}); };
  // The last bytes of the heap, with no terminator before the unmapped page after it.
  auto unterminated = [](FilesTest& t) {
    const uint32_t end = t.sim->heap().base() + t.sim->heap().size();
    // The eight characters fill the heap's last eight bytes, so any reader looking for a
    // terminator runs off the heap.
    EXPECT_TRUE(t.sim->cpu().write(end - 8, "4:\\fffff", 8));
    return end - 8;
  };
  auto heap_end = [](FilesTest& t) { return t.sim->heap().base() + t.sim->heap().size(); };
  const uint32_t code = phonesim::layout::kFwCodeBase + 0x100;
  // In memcpy wrapping, 0xFFFFFFF0 + 0x20 = 0x100000010, which does not fit in 32 bits; in read
  // short buffer, only 10 of the 600 bytes from heap_end - 10 lie in the heap.
  const Case cases[] = {
      {"open null path", Symbol::open, [](FilesTest& t) { return std::vector<uint32_t>{0, 0x8000, 0, t.err()}; }, "fw_open: cannot read the path"},
      {"open unterminated path", Symbol::open, [&](FilesTest& t) { return std::vector<uint32_t>{unterminated(t), 0x8000, 0, t.err()}; }, "fw_open: cannot read the path"},
      {"open null error word", Symbol::open, [&](FilesTest& t) { return std::vector<uint32_t>{path(t), 0x8000, 0, 0}; }, "fw_open: the error word"},
      {"read huge count", Symbol::read, [&](FilesTest& t) { return std::vector<uint32_t>{handle(t), t.buffer(16), 0xFFFFFFFF, t.err()}; }, "fw_read: the buffer"},
      {"read short buffer", Symbol::read, [&](FilesTest& t) { return std::vector<uint32_t>{handle(t), heap_end(t) - 10, 600, t.err()}; }, "fw_read: the buffer (600 bytes"},
      {"read into firmware code", Symbol::read, [&](FilesTest& t) { return std::vector<uint32_t>{handle(t), code, 4, t.err()}; }, "fw_read: the buffer"},
      {"write wild buffer", Symbol::write, [&](FilesTest& t) { return std::vector<uint32_t>{handle(t), kWild, 4, t.err()}; }, "fw_write: the buffer"},
      {"write huge count", Symbol::write, [&](FilesTest& t) { return std::vector<uint32_t>{handle(t), t.buffer(16), 0x80000000, t.err()}; }, "fw_write: the buffer"},
      {"close wild error word", Symbol::close, [&](FilesTest& t) { return std::vector<uint32_t>{handle(t), kWild}; }, "fw_close: the error word"},
      {"stat null record", Symbol::file_stat, [&](FilesTest& t) { return std::vector<uint32_t>{path(t), 0, t.err()}; }, "fw_file_stat: the FileStat record"},
      {"memcpy huge count", Symbol::memcpy, [](FilesTest& t) { return std::vector<uint32_t>{t.buffer(16), t.buffer(16), 0xFFFFFFFF}; }, "fw_memcpy: the source"},
      {"memcpy null destination", Symbol::memcpy, [](FilesTest& t) { return std::vector<uint32_t>{0, t.buffer(16), 16}; }, "fw_memcpy: the destination"},
      {"memcpy wild source", Symbol::memcpy, [](FilesTest& t) { return std::vector<uint32_t>{t.buffer(16), kWild, 16}; }, "fw_memcpy: the source"},
      {"memcpy over firmware code", Symbol::memcpy, [&](FilesTest& t) { return std::vector<uint32_t>{code, t.buffer(16), 8}; }, "firmware code"},
      {"memcpy wrapping", Symbol::memcpy, [](FilesTest& t) { return std::vector<uint32_t>{t.buffer(16), 0xFFFFFFF0, 0x20}; }, "past the end of the address space"},
      {"zero huge count", Symbol::zero, [](FilesTest& t) { return std::vector<uint32_t>{t.buffer(16), 0xFFFFFFFF}; }, "fw_zero: the range to clear"},
      {"zero null", Symbol::zero, [](FilesTest&) { return std::vector<uint32_t>{0, 4}; }, "fw_zero"},
      {"strstr null text", Symbol::strstr, [](FilesTest& t) { return std::vector<uint32_t>{0, t.text("k")}; }, "fw_strstr: cannot read the text"},
      {"strstr unterminated key", Symbol::strstr, [&](FilesTest& t) { return std::vector<uint32_t>{t.text("abc"), unterminated(t)}; }, "fw_strstr: cannot read the key"},
      {"strrchr wild text", Symbol::strrchr, [](FilesTest&) { return std::vector<uint32_t>{kWild, '\\'}; }, "fw_strrchr: cannot read the text"},
      {"strncpy null destination", Symbol::strncpy, [](FilesTest& t) { return std::vector<uint32_t>{0, t.text("abc"), 3}; }, "fw_strncpy: the destination"},
      {"strncpy huge count", Symbol::strncpy, [](FilesTest& t) { return std::vector<uint32_t>{t.buffer(16), t.text("abc"), 0xFFFFFFFF}; }, "fw_strncpy: the destination"},
      {"strncpy unterminated source", Symbol::strncpy, [&](FilesTest& t) { return std::vector<uint32_t>{t.buffer(64), unterminated(t), 64}; }, "fw_strncpy: cannot read the source text"},
      {"alloc_ws huge capacity", Symbol::alloc_ws, [](FilesTest&) { return std::vector<uint32_t>{0x10000}; }, "fw_alloc_ws: asks for 65536 characters"},
      {"str_to_ws null string", Symbol::str_to_ws, [](FilesTest& t) { return std::vector<uint32_t>{0, t.text("abc"), 3}; }, "fw_str_to_ws: cannot read the wide string header"},
      {"str_to_ws wild body", Symbol::str_to_ws, [](FilesTest& t) {
         const uint32_t ws = t.run(Symbol::alloc_ws, {8});
         // The header stays readable but its body pointer is replaced, so only writing the body
         // fails.
         t.sim->cpu().write32(ws, kWild);
         return std::vector<uint32_t>{ws, t.text("abc"), 3}; }, "fw_str_to_ws: cannot write the wide string body"},
      {"str_to_ws unterminated text", Symbol::str_to_ws, [&](FilesTest& t) { return std::vector<uint32_t>{t.run(Symbol::alloc_ws, {100}), unterminated(t), 100}; }, "fw_str_to_ws: cannot read the text"},
      {"free_ws of no wide string", Symbol::free_ws, [](FilesTest& t) { return std::vector<uint32_t>{t.buffer(20)}; }, "fw_free_ws: 0x"},
      {"free_ws twice", Symbol::free_ws, [](FilesTest& t) {
         const uint32_t ws = t.run(Symbol::alloc_ws, {8});
         t.run(Symbol::free_ws, {ws});
         return std::vector<uint32_t>{ws}; }, "is not a live wide string"},
      {"free_ws after fw_free of its header", Symbol::free_ws, [](FilesTest& t) {
         const uint32_t ws = t.run(Symbol::alloc_ws, {8});
         // Frees only the header through fw_free (service 0x15), so free_ws then finds no live
         // wide string at that address.
         EXPECT_TRUE(t.sim->call(phonesim::layout::stub_address(0x15), {ws}));
         return std::vector<uint32_t>{ws}; }, "is not a live wide string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh phone, so one case's fault cannot reach the next, and the file at
    // 4:\f is written again for it.
    start();
    write_host(drive4.path() / "f", "content");
    const std::vector<uint32_t> args = c.args(*this);
    // Setup must not have stopped the run, or the report would name the setup's fault instead of
    // the call under test.
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
    const std::string report = run_faulting(c.routine, args);
    EXPECT_NE(report.find(c.expected), std::string::npos) << report;
  }
}
