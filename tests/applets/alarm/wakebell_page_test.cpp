// The alarm page on the real image: the texts it draws for a table of dates and times, where
// it draws them, and what it does without a wide string or with a weekday it has no name for.
#include "gui_pages.h"
#include "memory.h"
#include "phone_state.h"
#include "wakebell_run.h"

namespace wakebell_test {
namespace {

using phonesim::GuiArea;

struct DrawnText {
  std::string text;  // as the firmware formatted it
  int x1, y1, x2, y2, font, attribute;
  bool operator==(const DrawnText&) const = default;
};
void PrintTo(const DrawnText& d, std::ostream* os) {
  *os << d.text << " in (" << d.x1 << "," << d.y1 << ")-(" << d.x2 << "," << d.y2 << ") font " << d.font
      << " attribute " << d.attribute;
}

class WakebellPage : public WakebellTest {
 protected:
  GuiArea& gui() { return *sim->area<GuiArea>(); }

  // The texts of one redraw, read back from its fw_wsprintf and fw_draw_string calls.
  std::vector<DrawnText> redraw_at(const std::string& when) {
    EXPECT_TRUE(sim->clock().set(*phonesim::parse_date_time(when)));
    const uint64_t from = sim->trace().total();
    auto r = gui().redraw();
    EXPECT_TRUE(r && *r) << (r ? "no page" : r.error());
    std::vector<DrawnText> out;
    std::string last;
    for (const auto& c : sim->trace().since(from)) {
      if (c.number == 0x124) last = c.note;
      if (c.number == 0x14C)
        out.push_back({last, int(c.args[1]), int(c.args[2]), int(c.args[3]), int(c.args[4]), int(c.args[5]),
                       int(c.args[6])});
    }
    return out;
  }
};
INSTANTIATE_TEST_SUITE_P(Images, WakebellPage, ::testing::Bool(), image_kind);

TEST_P(WakebellPage, DrawsTimeDateLabelAndWeekdayForEachDate) {
  REQUIRE_ALARM_FIRMWARE();
  write_file(settings_file(4), Settings().play(0).bytes);
  start();
  ASSERT_EQ(gui().pages().size(), 1u);
  struct Case {
    const char* when;
    const char* time;
    const char* date;
    const char* weekday;
  } cases[] = {
      {"2024-03-04 00:00", "0:00", "04-03-2024", "Понедельник"},
      {"2024-03-05 23:59", "23:59", "05-03-2024", "Вторник"},
      {"2024-03-06 07:05", "7:05", "06-03-2024", "Среда"},
      {"2024-03-07 12:30", "12:30", "07-03-2024", "Четверг"},
      {"2024-03-01 09:00", "9:00", "01-03-2024", "Пятница"},
      {"2024-03-09 10:10", "10:10", "09-03-2024", "Суббота"},
      {"2024-03-10 06:00", "6:00", "10-03-2024", "Воскресенье"},
      {"0999-12-09 01:02", "1:02", "09-12-0999", "Понедельник"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const auto drawn = redraw_at(c.when);
    const std::vector<DrawnText> want = {
        {std::string("\"") + c.time + "\"", 0, 75, 131, 172, 7, 3},
        {std::string("\"") + c.date + "\"", 0, 90, 131, 175, 7, 3},
        {"\"Будильник\"", 0, 60, 131, 175, 7, 3},
        {std::string("\"") + c.weekday + "\"", 0, 105, 131, 175, 7, 3},
    };
    EXPECT_EQ(drawn, want);
  }
}

TEST_P(WakebellPage, WeekdayOutsideTheTableShowsNoWeekday) {
  REQUIRE_ALARM_FIRMWARE();
  write_file(settings_file(4), Settings().play(0).bytes);
  start();
  for (uint32_t index : {7u, 0xFFFFFFFFu, 0x80000000u}) {
    sim->area<phonesim::PhoneState>()->force_day_of_week(index);
    const auto drawn = redraw_at("2024-03-04 08:00");
    ASSERT_EQ(drawn.size(), 3u) << index;
    EXPECT_EQ(drawn.back().text, "\"Будильник\"");
  }
  ASSERT_TRUE(gui().press_key(4));
  expect_clean_end();
}

TEST_P(WakebellPage, WithoutAWideStringThePageDrawsNoTextAndStillCloses) {
  REQUIRE_ALARM_FIRMWARE();
  write_file(settings_file(4), Settings().play(0).melody("0:\\none.mp3").bytes);
  // Settings buffer, page record, then the page's wide string.
  sim->area<phonesim::AllocFaults>()->fail_call(3);
  start();
  ASSERT_EQ(gui().pages().size(), 1u);
  EXPECT_TRUE(redraw_at("2024-03-04 08:00").empty());
  EXPECT_EQ(calls(0x150).size(), 2u) << "the background of both redraws";
  EXPECT_EQ(calls(0x12A).size(), 2u) << "the picture of both redraws";
  ASSERT_TRUE(gui().press_key(4));
  expect_clean_end();
}

}  // namespace
}  // namespace wakebell_test

#include "drawing.h"
#include "png_file.h"

namespace wakebell_test {
namespace {

// The whole page at a fixed date and time, pixel by pixel against the golden picture.
// PHONESIM_REGENERATE_GOLDENS=1 rewrites it (scripts/regenerate_goldens.sh); look at it before
// committing a changed one.
TEST_P(WakebellPage, WholePageMatchesTheGoldenPicture) {
  REQUIRE_ALARM_FIRMWARE();
  write_file(settings_file(4), Settings().play(0).bytes);
  start();
  redraw_at("2024-03-06 07:05");
  const auto* screen = sim->area<phonesim::ScreenArea>();
  ASSERT_TRUE(screen);
  // The scenario ring_and_dismiss.txt compares with the same golden, which lies beside it.
  const std::string golden = std::string(WAKEBELL_SCENARIOS) + "/wakebell_page.png";
  if (std::getenv("PHONESIM_REGENERATE_GOLDENS") && !GetParam()) {
    ASSERT_TRUE(screen->save_png(golden));
  }
  auto want = phonesim::read_png(golden);
  ASSERT_TRUE(want) << want.error();
  ASSERT_EQ(want->width, 132u);
  ASSERT_EQ(want->height, 176u);
  int wrong = 0;
  for (uint32_t y = 0; y < want->height; ++y)
    for (uint32_t x = 0; x < want->width; ++x)
      if (!(screen->pixel(x, y) == want->at(x, y)) && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace wakebell_test
