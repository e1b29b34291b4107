// The runtime's page skeleton (PAGE_APPLET) on the real pageprobe image, full and reduced: what
// runs, in which order, when the page closes, when there is no memory for it, and when the
// process is ended from outside; and that nothing is left afterwards. The probe's start
// routine takes a wide string and sets the keyboard light to 66, its end routine gives the
// string back and sets the display light to 55.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui_pages.h"
#include "memory.h"
#include "simulator.h"

namespace {

constexpr uint32_t kStartLevel = 66, kEndLevel = 55;

class PageSkeleton : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const std::string image = std::string(KIT_APPLET_DIR) + (GetParam() ? "/pageprobe_new.elf" : "/pageprobe.elf");
    if (!std::filesystem::exists(image)) GTEST_SKIP() << "no ARM applets in this build";
    auto s = phonesim::Simulator::create();
    ASSERT_TRUE(s) << s.error();
    sim = std::move(*s);
    path = image;
  }

  void load() {
    ASSERT_TRUE(sim->load_file(path));
    ASSERT_FALSE(sim->halted()) << sim->fault_report();
  }

  // The names of the calls made since `from`, fw_set_light with its channel and level.
  std::vector<std::string> calls_since(uint64_t from) const {
    std::vector<std::string> out;
    for (const phonesim::TraceRecord& r : sim->trace().since(from))
      out.push_back(std::string(r.name) +
                    (r.name == "fw_set_light" ? " " + std::to_string(r.args[0]) + " " + std::to_string(r.args[2]) : ""));
    return out;
  }

  uint32_t level(const phonesim::ResourceKind& kind) const {
    const std::optional<phonesim::Resource> r = first_of(sim->resources(), kind);
    return r ? r->level : 0;
  }

  std::unique_ptr<phonesim::Simulator> sim;
  std::string path;
};

INSTANTIATE_TEST_SUITE_P(Images, PageSkeleton, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "reduced" : "full"; });

TEST_P(PageSkeleton, TheClosedPageEndsTheProcessWhichStopsItsTimerUndoesAndUnloadsLast) {
  load();
  EXPECT_EQ(level(phonesim::resource::keyboard_light), kStartLevel) << "start ran once the page was up";
  ASSERT_EQ(sim->area<phonesim::GuiArea>()->pages().size(), 1u);
  const uint64_t before = sim->trace().total();
  ASSERT_TRUE(sim->area<phonesim::GuiArea>()->press_key(4));
  const std::vector<std::string> calls = calls_since(before);
  ASSERT_GE(calls.size(), 6u);
  const std::vector<std::string> closing(calls.end() - 6, calls.end());
  EXPECT_EQ(closing, (std::vector<std::string>{"fw_stop_timer", "fw_free_ws", "fw_set_light 0 55", "fw_run_later",
                                               "fw_free_address", "fw_free"}))
      << "the close convention: the timer, the applet's end, then the unload, run after the handler";
  EXPECT_EQ(level(phonesim::resource::display_light), kEndLevel);
  EXPECT_EQ(describe_leftovers(sim->resources()), "");
}

TEST_P(PageSkeleton, WithoutMemoryForThePageTheProcessEndsAtOnceWithoutStarting) {
  sim->area<phonesim::AllocFaults>()->fail_call(1);
  load();
  EXPECT_TRUE(sim->processes().empty());
  EXPECT_NE(level(phonesim::resource::keyboard_light), kStartLevel) << "no page, no start";
  EXPECT_EQ(level(phonesim::resource::display_light), kEndLevel) << "the end still runs";
  EXPECT_EQ(describe_leftovers(sim->resources()), "");
}

TEST_P(PageSkeleton, AProcessEndedFromOutsideLosesItsPageAndUnloads) {
  load();
  ASSERT_TRUE(sim->end_process(sim->processes().front().id));
  EXPECT_EQ(level(phonesim::resource::display_light), kEndLevel);
  EXPECT_EQ(describe_leftovers(sim->resources()), "");
  EXPECT_TRUE(sim->warnings().empty()) << sim->warnings().front();
}

}  // namespace
