// GUI pages driven by the miniature page of gui.S: creation, focus and redraws, key presses,
// the close with its release and message 152, the page stack, pages of ending processes and
// unloaded images, and hostile records, tables and methods.
#include <functional>

#include "guest_fixture.h"
#include "gui_blob.h"
#include "gui_keys.h"
#include "gui_pages.h"
#include "gui_symbols.h"
#include "timeline.h"

using namespace phonesim;
namespace g = gui_guest;

namespace {

// One handler call read from the guest's log: the method slot that ran and the page record it ran
// for; the defaulted equality lets whole logs be compared.
struct Call {
  uint32_t slot;
  uint32_t record;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Call& c) {
  static const char* names[] = {"OnRedraw", "onCreate", "onClose", "onFocus", "onUnfocus", "OnKey"};
  // Slots 0 to 5 are printed by name and any other slot as "?"; the record is shown in hex.
  return o << (c.slot < 6 ? names[c.slot] : "?") << "@" << std::hex << c.record << std::dec;
}

}  // namespace

class GuiTest : public GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    // The blob is chosen before any test calls load().
    blob = kGuiBlob;
    gui = sim->area<GuiArea>();
    ASSERT_NE(gui, nullptr);
  }

  std::vector<Call> log() const {
    std::vector<Call> out;
    // Each log entry takes 8 bytes, the slot word then the record word; an unreadable slot reads
    // as 99, which prints as "?", and an unreadable record reads as 0.
    const uint32_t n = word(g::log_count);
    for (uint32_t i = 0; i < n; ++i)
      out.push_back({sim->cpu().read32(at(g::log) + 8 * i).value_or(99),
                     sim->cpu().read32(at(g::log) + 8 * i + 4).value_or(0)});
    return out;
  }
  // The calls logged since the last look.
  std::vector<Call> new_calls() {
    // `seen_` counts the entries already returned, so each look returns only the tail and then
    // moves the count to the end.
    std::vector<Call> all = log();
    std::vector<Call> out(all.begin() + long(seen_), all.end());
    seen_ = all.size();
    return out;
  }

  uint32_t make_page(uint32_t methods, uint32_t free_routine) {
    // Returns the page id from the guest's make_page, or 0 after recording a test failure.
    auto id = sim->call(at(g::make_page), {methods, free_routine});
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }
  // The routine form of the free service; tests pass it as a page's free routine and also call it
  // on `base` to unload the image.
  uint32_t fw_free() const { return layout::stub_address(0x15); }
  // Gives 0 for an id with no open page.
  uint32_t record_of(uint32_t id) const { return gui->find(id) ? gui->find(id)->record : 0; }
  int state(uint32_t record) const {
    uint8_t b = 0;
    // The byte at record + 12 reads 2 on the focused top page and 1 on a page below it; -1 means
    // it could not be read.
    return sim->cpu().read(record + 12, &b, 1) ? b : -1;
  }
  // The name must parse, because the optional is dereferenced without a check.
  KeyOutcome press(const char* key) { return press(*parse_key(key)); }
  KeyOutcome press(uint32_t code) {
    auto r = gui->press_key(code);
    EXPECT_TRUE(r) << r.error();
    // A failed press records a test failure and is reported as `NoPage`.
    return r ? *r : KeyOutcome::NoPage;
  }

  GuiArea* gui = nullptr;
  size_t seen_ = 0;
};

TEST_F(GuiTest, APageMadeByACreateHandlerLivesUntilItsKeyClosesItAndTheOwnerEnds) {
  load(g::applet_main);
  // With close_mode 1, the owner frees its own image when it ends, which is the second fw_free
  // checked below.
  set_word(g::close_mode, 1);  // the owner unloads itself when it ends, as applets do
  ASSERT_EQ(sim->processes().size(), 1u);
  const uint32_t pid = sim->processes()[0].id;
  const uint32_t proc = word(g::proc_record);
  ASSERT_EQ(gui->pages().size(), 1u);
  const GuiPage page = gui->pages()[0];
  const uint32_t rec = page.record;

  // Created, focused and drawn inside fw_create_gui; the id reaches the create handler.
  EXPECT_EQ(page.owner, pid);
  EXPECT_GE(page.id, GuiArea::kFirstId);
  // The word at proc + 40 holds the id the create handler was given.
  EXPECT_EQ(sim->cpu().read32(proc + 40), page.id);
  EXPECT_TRUE(page.focused);
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnCreate, rec}, {kOnFocus, rec}, {kOnRedraw, rec}}));
  EXPECT_EQ(state(rec), 2);
  EXPECT_EQ(gui->focus_hook_calls(), 1u);
  ASSERT_EQ(calls_named("fw_create_gui").size(), 1u);
  EXPECT_EQ(calls_named("fw_create_gui")[0].result, page.id);

  // A key that does not close: OnKey sees press 403 with the key, then the page is redrawn.
  EXPECT_EQ(press("num5"), KeyOutcome::Kept);
  // 403 is the press message and 0x35 is num5's code.
  EXPECT_EQ(word(g::last_key_code), 403u);
  EXPECT_EQ(word(g::last_key_param), 0x35u);
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnKey, rec}, {kOnRedraw, rec}}));
  // A redraw of the top page returns true and runs OnRedraw once more.
  auto drawn = gui->redraw();
  ASSERT_TRUE(drawn) << drawn.error();
  EXPECT_TRUE(*drawn);
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnRedraw, rec}}));
  EXPECT_EQ(word(g::msg_count), 0u);

  // The dismissing key: unfocus, close, the record back through its free routine, 152 with
  // the id to the owner, which ends and unloads; the ledger is as before the load.
  EXPECT_EQ(press("right_soft"), KeyOutcome::Closed);
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnKey, rec}, {kOnUnfocus, rec}, {kOnClose, rec}}));
  auto frees = calls_named("fw_free");
  // Exactly two frees: the record through the page's free routine, then the image at `base`.
  ASSERT_EQ(frees.size(), 2u);
  EXPECT_EQ(frees[0].args[0], rec);
  EXPECT_TRUE(frees[0].via_routine);
  EXPECT_EQ(frees[1].args[0], base) << "the owner's self-unload";
  EXPECT_EQ(word(g::msg_count), 1u);
  EXPECT_EQ(word(g::last_code), 152u);
  EXPECT_EQ(word(g::last_data), page.id);
  EXPECT_EQ(word(g::close_count), 1u);
  EXPECT_TRUE(gui->pages().empty());
  EXPECT_TRUE(sim->processes().empty());
  EXPECT_TRUE(sim->images()[0].released);
  // Every block allocated since `mark` has been given back.
  EXPECT_TRUE(sim->heap().live_since(mark).empty());
  EXPECT_TRUE(sim->warnings().empty());
  // With no page open, a key reaches nobody.
  EXPECT_EQ(press("right_soft"), KeyOutcome::NoPage);
}

TEST_F(GuiTest, TheTopOfTwoPagesHasTheFocusAndHandsItBackWhenItCloses) {
  load();
  const uint32_t first = make_page(at(g::page_methods), fw_free());
  const uint32_t r1 = record_of(first);
  new_calls();
  const uint32_t second = make_page(at(g::page_methods), fw_free());
  const uint32_t r2 = record_of(second);
  EXPECT_NE(first, second);
  // The new page is created before the old one loses the focus, and it is redrawn only after it
  // gains the focus.
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnCreate, r2}, {kOnUnfocus, r1}, {kOnFocus, r2}, {kOnRedraw, r2}}));
  EXPECT_EQ(state(r1), 1);
  EXPECT_EQ(state(r2), 2);
  ASSERT_EQ(gui->pages().size(), 2u);
  EXPECT_EQ(gui->pages().back().id, second);
  // A page made by a direct call has owner 0.
  EXPECT_EQ(gui->pages()[0].owner, 0u) << "made outside any process";

  EXPECT_EQ(press("num1"), KeyOutcome::Kept);
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnKey, r2}, {kOnRedraw, r2}})) << "keys and redraws reach the top only";

  EXPECT_EQ(press("right_soft"), KeyOutcome::Closed);
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnKey, r2}, {kOnUnfocus, r2}, {kOnClose, r2}, {kOnFocus, r1}, {kOnRedraw, r1}}));
  EXPECT_EQ(state(r1), 2);
  // Three focus-hook calls, one for each OnFocus so far: the first page, the second page and the
  // first page again.
  EXPECT_EQ(gui->focus_hook_calls(), 3u);
  // Message 152 goes only to an owning process, and this page has none.
  EXPECT_EQ(word(g::msg_count), 0u) << "no owner, no 152";
  EXPECT_FALSE(sim->heap().find_live(r2).has_value());

  EXPECT_EQ(press("right_soft"), KeyOutcome::Closed);
  EXPECT_TRUE(gui->pages().empty());
  EXPECT_FALSE(sim->heap().find_live(r1).has_value());
  EXPECT_TRUE(sim->warnings().empty());
}

TEST_F(GuiTest, EveryKeyOfTheTableReachesOnKeyAsAPressAndOnlyTheRightSoftKeyCloses) {
  load();
  make_page(at(g::page_methods), fw_free());
  for (const KeyName& k : key_names()) {
    SCOPED_TRACE(std::string(k.name));
    // Code 4 (right_soft) is skipped because it would close the page; every other key must leave
    // it open, with its code as the parameter.
    if (k.code == 4) continue;
    EXPECT_EQ(press(k.code), KeyOutcome::Kept);
    EXPECT_EQ(word(g::last_key_code), 403u);
    EXPECT_EQ(word(g::last_key_param), k.code);
  }
  EXPECT_EQ(press("right_soft"), KeyOutcome::Closed);
}

TEST(GuiKeys, NamesAndNumbersParseAndDescribe) {
  const struct {
    const char* text;
    std::optional<uint32_t> code;
  } cases[] = {
      {"left_soft", 1},   {"right_soft", 4}, {"green", 11},  {"red", 12},       {"enter", 26},
      {"up", 59},         {"right", 62},     {"num0", 0x30}, {"num9", 0x39},    {"star", 0x2A},
      {"hash", 0x23},     {"4", 4},          {"0x193", 403}, {"010", 10},       {"4294967295", UINT32_MAX},
      {"", std::nullopt}, {"-4", std::nullopt}, {"0x", std::nullopt}, {"soft", std::nullopt},
      {"4294967296", std::nullopt}, {"4x", std::nullopt}, {"0x-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_key(c.text), c.code) << "'" << c.text << "'";
  EXPECT_EQ(describe_key(4), "right_soft (4)");
  EXPECT_EQ(describe_key(0x1234), "key 0x1234");
  // A description starts with the key's name, so cutting it back to that name must parse to the
  // same code.
  for (const KeyName& k : key_names()) EXPECT_EQ(parse_key(describe_key(k.code).substr(0, k.name.size())), k.code);
}

TEST_F(GuiTest, AProcessEndedFromOutsideLosesItsPagesWithoutMessage152) {
  load(g::applet_main);
  set_word(g::close_mode, 1);
  const uint32_t pid = sim->processes()[0].id;
  const uint32_t rec = gui->pages()[0].record;
  new_calls();
  // Ending the process from outside unfocuses and closes its page but sends no 152; close_mode 1
  // still lets the owner release its image.
  ASSERT_TRUE(sim->end_process(pid));
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnUnfocus, rec}, {kOnClose, rec}}));
  EXPECT_EQ(word(g::msg_count), 0u);
  EXPECT_EQ(word(g::close_count), 1u);
  EXPECT_TRUE(gui->pages().empty());
  EXPECT_TRUE(sim->images()[0].released);
  EXPECT_TRUE(sim->heap().live_since(mark).empty());
  EXPECT_TRUE(sim->warnings().empty());
}

TEST_F(GuiTest, AnEndingProcesssPageBelowTheTopGoesWithoutMovingTheFocus) {
  load(g::applet_main);
  const uint32_t pid = sim->processes()[0].id;
  const uint32_t below = gui->pages()[0].record;
  const uint32_t top = make_page(at(g::page_methods), fw_free());
  new_calls();
  ASSERT_TRUE(sim->end_process(pid));
  // A page below the top only gets OnClose, with no OnUnfocus, and the top page keeps the focus.
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnClose, below}}));
  ASSERT_EQ(gui->pages().size(), 1u);
  EXPECT_EQ(gui->pages()[0].id, top);
  EXPECT_TRUE(gui->pages()[0].focused);
}

TEST_F(GuiTest, AnImageUnloadedWithAPageOpenLosesItWithoutCallsAndTheFirmwareFreesTheRecord) {
  load();
  make_page(at(g::page_methods), fw_free());
  // Freeing the image runs none of the page's handlers; the firmware frees the record and warns
  // once about the page, whose id 1001 is the first given.
  ASSERT_TRUE(sim->call(fw_free(), {base}));
  EXPECT_TRUE(gui->pages().empty());
  EXPECT_TRUE(sim->heap().live_since(mark).empty());
  ASSERT_EQ(sim->warnings().size(), 1u) << "the page, not also its record as a leaked block";
  EXPECT_NE(sim->warnings()[0].find("GUI page 1001 still open"), std::string::npos) << sim->warnings()[0];
  EXPECT_EQ(press(4u), KeyOutcome::NoPage);
}

TEST_F(GuiTest, EmptySlotsAreSkipped) {
  load();
  // A table whose slots are all empty still makes a focused page; the right soft key closes
  // nothing without an OnKey, and no focus hook runs.
  const uint32_t id = make_page(at(g::empty_methods), fw_free());
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(gui->pages()[0].focused);
  EXPECT_EQ(press("right_soft"), KeyOutcome::Kept) << "no OnKey, nothing asks to close";
  auto drawn = gui->redraw();
  EXPECT_TRUE(drawn && *drawn);
  EXPECT_EQ(gui->focus_hook_calls(), 0u);
}

TEST_F(GuiTest, OnKeyMayMakeAnotherPageWhichLandsOnTop) {
  load();
  const uint32_t first = make_page(at(g::page_methods), fw_free());
  const uint32_t r1 = record_of(first);
  new_calls();
  // In key_mode 2, OnKey makes a new page. That page is created, focused and drawn inside the key
  // press, then redrawn again once the press ends.
  set_word(g::key_mode, 2);
  EXPECT_EQ(press("num1"), KeyOutcome::Kept);
  ASSERT_EQ(gui->pages().size(), 2u);
  const uint32_t r2 = gui->pages()[1].record;
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnKey, r1}, {kOnCreate, r2}, {kOnUnfocus, r1}, {kOnFocus, r2},
                                            {kOnRedraw, r2}, {kOnRedraw, r2}}));

  // The dismissing key on the second page makes a third first: the second closes below it and
  // the focus stays where it is.
  EXPECT_EQ(press("right_soft"), KeyOutcome::Closed);
  ASSERT_EQ(gui->pages().size(), 2u);
  const uint32_t r3 = gui->pages()[1].record;
  EXPECT_EQ(new_calls(), (std::vector<Call>{{kOnKey, r2}, {kOnCreate, r3}, {kOnUnfocus, r2}, {kOnFocus, r3},
                                            {kOnRedraw, r3}, {kOnClose, r2}}));
  EXPECT_TRUE(gui->pages()[1].focused);
  EXPECT_FALSE(gui->pages()[0].focused);
}

// Each case stops the run with a report that names the service or the method; none may touch
// host memory or hang.
TEST_F(GuiTest, BadRecordsTablesAndMethodsStopTheRunWithAReport) {
  // Turns a call's result into a Status, keeping only its error text.
  auto status = [](Result<uint32_t> r) { return r ? Status{} : Status{Error{r.error()}}; };
  // Calls service 0x137 (fw_create_gui in the expected messages) with a record address of the
  // case's choosing.
  auto create_at = [&](uint32_t record) { return status(sim->call(layout::stub_address(0x137), {record})); };
  auto page_with = [&](uint32_t methods, uint32_t free_routine) {
    return status(sim->call(at(g::make_page), {methods, free_routine}));
  };
  auto key = [&](uint32_t code) {
    auto r = gui->press_key(code);
    return r ? Status{} : Status{Error{r.error()}};
  };
  const struct {
    const char* name;
    std::function<Status()> act;
    FaultKind kind;
    const char* says;
  } cases[] = {
      {"null record", [&] { return create_at(0); }, FaultKind::Memory, "fw_create_gui: cannot read the GuiRecord"},
      {"wild record", [&] { return create_at(0x30000000); }, FaultKind::Memory, "fw_create_gui: cannot read the GuiRecord"},
      {"record off the heap's end", [&] { return create_at(layout::kHeapBase + sim->heap().size() - 30); },
       FaultKind::Memory, "fw_create_gui: cannot read the GuiRecord"},
      {"method table outside memory", [&] { return page_with(0x30000000, fw_free()); }, FaultKind::Memory,
       "fw_create_gui: cannot read the page's method table"},
      {"record handed over twice",
       [&] {
         const uint32_t id = make_page(at(g::page_methods), fw_free());
         // The address given is 8 bytes past the record of a page that is already open.
         return create_at(record_of(id) + 8);
       },
       FaultKind::Service, "fw_create_gui: the GuiRecord"},
      {"slot pointing into unmapped memory", [&] { return page_with(at(g::wild_methods), fw_free()); },
       FaultKind::Memory, "(during OnRedraw of GUI page 1001)"},
      {"wild free routine",
       [&] {
         // The bad free routine is only reached when key 4 closes the page.
         make_page(at(g::page_methods), 0x30000000);
         return key(4);
       },
       FaultKind::Memory, "(during the free routine of GUI page 1001"},
      {"OnKey that never returns",
       [&] {
         make_page(at(g::page_methods), fw_free());
         // key_mode 1 makes OnKey loop, so the run ends as a runaway.
         set_word(g::key_mode, 1);
         return key(4);
       },
       FaultKind::Runaway, "(during OnKey of GUI page 1001)"},
      {"pages made without end",
       [&] {
         // One create more than kMaxPages; the loop returns the first failure, which must be the
         // 17th create.
         for (size_t i = 0; i <= GuiArea::kMaxPages; ++i)
           if (Status st = page_with(at(g::page_methods), fw_free()); !st) return st;
         return Status{};
       },
       FaultKind::Service, "fw_create_gui: already 16 pages open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault halts the phone, so each case needs a fresh simulator, and `gui` must be fetched
    // again from it.
    make_simulator({});
    gui = sim->area<GuiArea>();
    load();
    EXPECT_FALSE(c.act());
    ASSERT_TRUE(sim->fault());
    EXPECT_EQ(sim->fault()->kind, c.kind) << sim->fault_report();
    EXPECT_NE(sim->fault()->what.find(c.says), std::string::npos) << sim->fault_report();
  }
}

TEST_F(GuiTest, APageWithNoFreeRoutineKeepsItsRecordAndSaysSo) {
  load();
  // With free routine 0, closing leaves the record live and adds one warning.
  const uint32_t id = make_page(at(g::page_methods), 0);
  const uint32_t rec = record_of(id);
  EXPECT_EQ(press("right_soft"), KeyOutcome::Closed);
  EXPECT_TRUE(sim->heap().find_live(rec).has_value());
  ASSERT_EQ(sim->warnings().size(), 1u);
  EXPECT_NE(sim->warnings()[0].find("no free routine"), std::string::npos) << sim->warnings()[0];
}

TEST_F(GuiTest, PagesOpeningAndClosingAndEveryKeyPressedAreOnTheTimeline) {
  load(g::applet_main);
  set_word(g::close_mode, 1);
  const uint32_t first = gui->pages().at(0).id;
  // Each advance(10) moves the timeline's tick, so the presses fall at ticks 10 and 20.
  ASSERT_TRUE(sim->advance(10));
  press("num5");
  press("right_soft");
  ASSERT_TRUE(sim->advance(10));
  // A press still goes on the timeline as the user's even when no page hears it.
  press("right_soft");  // no page hears it: still the user's press
  load();
  const uint32_t second = make_page(at(g::page_methods), fw_free());
  ASSERT_TRUE(sim->call(fw_free(), {base}));  // unloaded with the page open: dropped

  std::vector<std::tuple<uint64_t, TimelineKind, uint32_t, std::string>> seen;
  // Only page opens, page closes and key presses are kept, each event's text joined to its source.
  for (const TimelineEvent& e : timeline_of(*sim).events())
    if (e.kind == TimelineKind::GuiPageOpen || e.kind == TimelineKind::GuiPageClose || e.kind == TimelineKind::KeyPress)
      seen.emplace_back(e.tick, e.kind, e.value, e.text + " / " + e.source);
  const std::vector<std::tuple<uint64_t, TimelineKind, uint32_t, std::string>> expected = {
      {0, TimelineKind::GuiPageOpen, first, "GUI page 1001 opens / guest.elf"},
      {10, TimelineKind::KeyPress, 0x35, "key num5 (53) / user"},
      {10, TimelineKind::KeyPress, 4, "key right_soft (4) / user"},
      {10, TimelineKind::GuiPageClose, first, "GUI page 1001 closes / firmware"},
      {20, TimelineKind::KeyPress, 4, "key right_soft (4) / user"},
      {20, TimelineKind::GuiPageOpen, second, "GUI page 1002 opens / guest.elf"},
      {20, TimelineKind::GuiPageClose, second, "GUI page 1002 dropped with guest.elf / firmware"},
  };
  EXPECT_EQ(seen, expected);
}
