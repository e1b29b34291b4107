// Calls between the firmware and guest code, and the guards that stop a run.
#include "guest_fixture.h"

using phonesim::FaultKind;

// Each test starts after the base fixture's setup and a `load()`, so the tests below can call
// guest symbols through `at(...)` directly.
class GuestCallTest : public GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    load();
  }

  // A display-name-like wide string in the heap: header, then a body of max_len + 1 units.
  uint32_t make_wide_string(uint16_t max_len) {
    // The body is counted in 16-bit units, max_len plus one, so max_len 139 gives 2 * 140 = 280
    // bytes; the `1u` makes the sum unsigned int before doubling.
    const uint32_t body = sim->heap().alloc(2 * (max_len + 1u), "test body");
    const uint32_t header = sim->heap().alloc(20, "test header");
    // The header is 20 zeroed bytes: the body's address goes in the first word and max_len in the
    // halfword at offset 16.
    uint8_t h[20] = {};
    std::memcpy(h, &body, 4);
    std::memcpy(h + 16, &max_len, 2);
    sim->cpu().write(header, h, sizeof h);
    return header;
  }

  // Copies the string with its terminating zero into a fresh heap block and returns that block's
  // guest address, ready to pass as a `char*` argument.
  uint32_t text_in_heap(const std::string& s) {
    const uint32_t at = sim->heap().alloc(uint32_t(s.size() + 1), "test text");
    sim->cpu().write(at, s.c_str(), s.size() + 1);
    return at;
  }

  // Follows the header's first word to the body, whose first unit holds the text's length; the
  // text's units follow it and are turned into UTF-8.
  std::string wide_text(uint32_t header) {
    const uint32_t body = *sim->cpu().read32(header);
    uint16_t len = 0;
    sim->cpu().read(body, &len, 2);
    std::u16string s(len, u'\0');
    sim->cpu().read(body + 2, s.data(), 2 * len);
    return phonesim::utf16_to_utf8(s);
  }
};

// The expected 91 is the sum of the squares of 1 to 6, so it only comes out if the fifth and sixth
// values (25 and 36) reached the guest.
TEST_F(GuestCallTest, ArgumentsBeyondTheFourthGoOnTheStackToTheGuest) {
  auto r = sim->call(at(guest::sum6), {1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1u + 4 + 9 + 16 + 25 + 36);
}

TEST_F(GuestCallTest, ServicesReadArgumentsBeyondTheFourthFromTheCallersStack) {
  const uint32_t ws = make_wide_string(139);
  const uint32_t fmt = text_in_heap("%i:%02i   %02i.%02i.%i");
  // Seven arguments, so the last three (3, 3, 2024) lie beyond the first four; the result 17 is
  // the length of "7:05   03.03.2024".
  auto r = sim->call(at(guest::stub_wsprintf), {ws, fmt, 7, 5, 3, 3, 2024});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(wide_text(ws), "7:05   03.03.2024");
  EXPECT_EQ(*r, 17u);
  const auto calls = calls_named("fw_wsprintf");
  ASSERT_EQ(calls.size(), 1u);
  // The trace records all seven values the service read, including the year from the stack.
  EXPECT_EQ(calls[0].argc, 7) << "the trace shows the values read";
  EXPECT_EQ(calls[0].args[6], 2024u);

  // The same from guest code that pushes its own stack arguments.
  ASSERT_TRUE(sim->call(at(guest::format_five), {ws}));
  // `format_five` builds its own stack arguments, and the text shows all five arrived in order.
  EXPECT_EQ(wide_text(ws), "1 2 3 4 5");
}

// With max_len 4 the body is one length unit plus four text units, 10 bytes, so the guard word at
// body + 10 sits just past it; "2047 kb RAM" needs 11 units and must stop at "2047".
TEST_F(GuestCallTest, WsprintfNeverWritesPastTheMaximumLength) {
  const uint32_t ws = make_wide_string(4);
  const uint32_t body = *sim->cpu().read32(ws);
  const uint32_t fmt = text_in_heap("%i kb RAM");
  // Guard units right after the 5-unit body.
  const uint32_t guard = 0xA5A5A5A5;
  sim->cpu().write32(body + 10, guard);
  ASSERT_TRUE(sim->call(at(guest::stub_wsprintf), {ws, fmt, 2047}));
  EXPECT_EQ(wide_text(ws), "2047");
  EXPECT_EQ(*sim->cpu().read32(body + 10), guard);
  // The trace note for the shortened call mentions "cut".
  EXPECT_NE(calls_named("fw_wsprintf")[0].note.find("cut"), std::string::npos);
}

// The note the trace shows for fw_wsprintf's text, whether the call kept the text's units (up
// to 160) or made the note at once, as the trace's reader sees it.
TEST_F(GuestCallTest, WsprintfNotesReadTheSameHoweverTheyWereKept) {
  // `cyrillic_400` repeats the byte that the "cyrillic" case shows becoming Д; the expected note
  // keeps only 255 Д characters of the 400.
  std::string cyrillic_400, d_255;
  for (int i = 0; i < 400; ++i) cyrillic_400 += '\xC4';
  for (int i = 0; i < 255; ++i) d_255 += "\u0414";
  const struct {
    const char* name;
    std::string text;
    uint16_t max_len;
    std::string note;
  } cases[] = {
      {"ascii", "7:05", 139, "\"7:05\""},
      {"cyrillic", "\xC4\xE0", 139, "\"\u0414\u0430\""},
      {"controls escaped", "a\x01" "b", 139, "\"a\\x01b\""},
      {"160 units, kept raw", std::string(160, 'x'), 200, "\"" + std::string(160, 'x') + "\""},
      {"161 units, made text at once", std::string(161, 'x'), 200, "\"" + std::string(161, 'x') + "\""},
      {"cut at the maximum length", "abcdef", 4, "\"abcd\" (cut at the maximum length)"},
      {"cut to the note's bound", cyrillic_400, 600, "\"" + d_255 + "... (802 bytes)"},
  };
  // Each case gets its own wide string. It checks the last fw_wsprintf trace record's note and
  // form, then checks that the formatted trace line ends with that same note.
  for (const auto& c : cases) {
    const uint32_t ws = make_wide_string(c.max_len);
    ASSERT_TRUE(sim->call(at(guest::stub_wsprintf), {ws, text_in_heap(c.text)})) << c.name;
    const phonesim::TraceRecord r = calls_named("fw_wsprintf").back();
    EXPECT_EQ(r.note, c.note) << c.name;
    EXPECT_EQ(r.note_form, phonesim::NoteForm::Text) << c.name;
    const std::string line = phonesim::format_trace_record(r);
    EXPECT_EQ(line.substr(line.size() - c.note.size()), c.note) << c.name;
  }
}

// One guard case: the guest routine to run, the fault kind it must raise and a piece of text the
// error must contain.
struct GuardCase {
  const char* name;
  guest::Symbol routine;
  FaultKind kind;
  const char* what;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class GuardTest : public GuestCallTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, StopsTheRunWithAReport) {
  const GuardCase& c = GetParam();
  // The limit of 100000 is what the "endless_loop" case expects to find quoted in its report.
  sim->cpu().set_instruction_limit(100000);
  auto r = sim->call(at(c.routine));
  ASSERT_FALSE(r);
  ASSERT_TRUE(sim->fault());
  EXPECT_EQ(sim->fault()->kind, c.kind) << r.error();
  EXPECT_NE(r.error().find(c.what), std::string::npos) << r.error();
  // The report places the fault as an offset inside guest.elf.
  EXPECT_NE(r.error().find("guest.elf+0x"), std::string::npos) << "names where: " << r.error();
  // The phone stays halted: later events report the same fault.
  auto again = sim->call(at(guest::main_nothing));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), r.error());
}

// The name lambda gives each instance a readable suffix such as `null_write`.
INSTANTIATE_TEST_SUITE_P(
    Guards, GuardTest,
    ::testing::Values(GuardCase{"null_write", guest::write_null, FaultKind::Memory, "write of unmapped address 0x00000000"},
                      GuardCase{"unknown_service", guest::unknown_service, FaultKind::UnknownService, "unknown service 0x7777"},
                      GuardCase{"endless_loop", guest::spin, FaultKind::Runaway, "did not return within 100000 instructions"},
                      GuardCase{"undefined", guest::undefined_insn, FaultKind::Cpu, "undefined instruction"},
                      GuardCase{"thumb_swi", guest::thumb_swi, FaultKind::Cpu, "SWI in Thumb state"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuestCallTest, AConditionalArmSwiIsServedLikeAnyOther) {
  // Only a Thumb SWI faults; an ARM one with a condition other than "always" is a call.
  auto block = sim->call(at(guest::cond_swi));
  ASSERT_TRUE(block) << block.error();
  // The value returned through the conditional SWI is a live heap block of the 16 bytes the trace
  // shows fw_alloc asked for.
  EXPECT_TRUE(sim->heap().find_live(*block).has_value());
  EXPECT_EQ(calls_named("fw_alloc").back().args[0], 16u);
}

TEST_F(GuestCallTest, AFaultReportQuotesTheLastServiceCalls) {
  ASSERT_TRUE(sim->call(at(guest::stub_alloc), {16}));
  auto r = sim->call(at(guest::write_null));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("last service calls:"), std::string::npos);
  // The report lists the earlier successful fw_alloc call with its service number and argument.
  EXPECT_NE(r.error().find("fw_alloc [0x14](16)"), std::string::npos) << r.error();
}

TEST_F(GuestCallTest, TheValueFormOfAServiceWithoutOneIsARoutineAddress) {
  // 0x8014: the routine behind fw_alloc, callable like the service itself.
  const uint32_t routine = phonesim::layout::stub_address(0x14);
  // Calling the routine address directly with 24 allocates a live block; the trace marks it
  // `via_routine`.
  auto block = sim->call(routine, {24});
  ASSERT_TRUE(block) << block.error();
  EXPECT_TRUE(sim->heap().find_live(*block).has_value());
  EXPECT_TRUE(calls_named("fw_alloc").back().via_routine);
}
