// Simulator::reset(): a phone that ran something and was reset behaves exactly as a new one on
// the same input, the same trace, screen, books and report, for the service fuzzer's hostile
// calls and for the alarm applet's whole life (files, pages, screen, timers, sound, lights).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sstream>

#include "drawing.h"
#include "gui_keys.h"
#include "gui_pages.h"
#include "service_calls.h"
#include "service_decl.h"
#include "simulator.h"
#include "temp_dir.h"
#include "timeline.h"

namespace fs = std::filesystem;
using namespace phonesim;

namespace {

// Everything a run leaves that a test or an author can see.
std::string what_it_left(Simulator& sim) {
  std::ostringstream out;
  out << "fault: " << (sim.halted() ? sim.fault_report() : "none") << "\n";
  out << "service calls: " << sim.trace().total() << "\n";
  for (const TraceRecord& r : sim.trace().records()) out << format_trace_record(r) << "\n";
  out << sim.status_report();
  for (const HeapBlock& b : sim.heap().live()) out << "live " << describe_block(b) << "\n";
  for (const std::string& w : sim.warnings()) out << "warning " << w << "\n";
  for (const TimelineEvent& e : timeline_of(sim).events()) out << format_timeline_event(e) << "\n";
  out << "tick " << sim.clock().ticks() << ", " << sim.images().size() << " images, " << sim.processes().size()
      << " processes\n";
  return out.str();
}

std::vector<Rgba> screen_of(Simulator& sim) { return sim.area<ScreenArea>()->framebuffer().image().pixels; }

// The drives as every run finds them: made anew, the settings file dated the same.
phonesim::fuzz::Sandbox fresh_drives(const fs::path& root) {
  phonesim::fuzz::Sandbox box = phonesim::fuzz::Sandbox::make(root);
  fs::last_write_time(box.drive0 / "VIze" / "alarm" / "alarm_melody.bcfg",
                      fs::file_time_type(std::chrono::seconds(0)));
  return box;
}

}  // namespace

// The fuzzer's inputs, each run on a new phone and on one reset after the previous input: the
// reset phone must not differ in anything, whatever the input before it left behind (faults,
// open files, armed timers, released images, pages, a full heap).
TEST(ResetPhone, RunsEveryServiceInputAsANewPhoneDoes) {
  TempDir dir;
  std::mt19937 random(18);
  phonesim::fuzz::Sandbox box = fresh_drives(dir.path());
  auto reused = Simulator::create(box.options());
  ASSERT_TRUE(reused) << reused.error();
  const std::vector<uint32_t> services = phonesim::fuzz::routine_services(**reused);
  ASSERT_FALSE(services.empty());
  int faulted = 0;
  for (int n = 0; n < 150; ++n) {
    std::vector<uint8_t> input(16 + random() % 400);
    for (uint8_t& b : input) b = uint8_t(random());

    box = fresh_drives(dir.path());
    auto fresh = Simulator::create(box.options());
    ASSERT_TRUE(fresh) << fresh.error();
    phonesim::fuzz::run_service_calls(**fresh, services, input.data(), input.size());
    const std::string expected = what_it_left(**fresh);
    const std::vector<Rgba> expected_screen = screen_of(**fresh);

    box = fresh_drives(dir.path());
    ASSERT_TRUE((*reused)->reset()) << "input " << n;
    phonesim::fuzz::run_service_calls(**reused, services, input.data(), input.size());
    ASSERT_EQ(what_it_left(**reused), expected) << "input " << n;
    ASSERT_TRUE(screen_of(**reused) == expected_screen) << "input " << n;
    faulted += (*reused)->halted();
  }
  // The inputs reach both ends: runs that stop on a fault and runs that do not.
  EXPECT_GT(faulted, 10);
  EXPECT_LT(faulted, 140);
}

// The alarm applet's whole life twice on one phone, with a reset between: the same trace,
// timeline, screen and books as the first time, and as on a new phone.
TEST(ResetPhone, RingsTheAlarmAgainAsANewPhoneDoes) {
  const std::string image = std::string(KIT_APPLET_DIR) + "/wakebell_new.elf";
  if (!fs::exists(image)) GTEST_SKIP() << "no applet images in this build";
  TempDir dir;
  // The demo phone's drive as every ring finds it (a phone opens its drives when made or reset).
  auto fresh_drive = [&] {
    std::error_code ec;
    fs::remove_all(dir.path() / "drive0", ec);
    fs::copy(fs::path(KIT_DEMO_DIR) / "drive0", dir.path() / "drive0", fs::copy_options::recursive);
    for (const auto& f : fs::recursive_directory_iterator(dir.path() / "drive0"))
      fs::last_write_time(f.path(), fs::file_time_type(std::chrono::seconds(0)));
  };
  auto ring = [&](Simulator& sim) {
    EXPECT_TRUE(sim.load_file(image));
    EXPECT_TRUE(sim.advance(450));
    EXPECT_TRUE(sim.area<GuiArea>()->press_key(4));
    EXPECT_TRUE(sim.advance(10));
    return std::make_pair(what_it_left(sim), screen_of(sim));
  };
  SimulatorOptions options;
  options.drives = {{0, (dir.path() / "drive0").string(), false}};
  fresh_drive();
  auto sim = Simulator::create(options);
  ASSERT_TRUE(sim) << sim.error();
  const auto first = ring(**sim);
  ASSERT_NE(first.first.find("fw_create_gui"), std::string::npos) << first.first;

  fresh_drive();
  ASSERT_TRUE((*sim)->reset());
  EXPECT_TRUE((*sim)->trace().records().empty());
  EXPECT_TRUE((*sim)->heap().live().empty());
  EXPECT_TRUE((*sim)->images().empty());
  const auto again = ring(**sim);
  EXPECT_EQ(again.first, first.first);
  EXPECT_TRUE(again.second == first.second);

  fresh_drive();
  auto fresh = Simulator::create(options);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(ring(**fresh).first, first.first);
}

// A reset from inside a guest call (a service handler) is refused and changes nothing.
TEST(ResetPhone, IsRefusedFromInsideAGuestCall) {
  auto sim = Simulator::create();
  ASSERT_TRUE(sim) << sim.error();
  Status inside;
  Simulator& phone = **sim;
  ASSERT_TRUE(phone.add_service(declare_named(0x1FD0, "test_reset_inside", Returns::Value, std::array<const char*, 0>{},
                                              [&](ServiceCall&) {
                                                inside = phone.reset();
                                                return 7u;
                                              })));
  Result<uint32_t> r = (*sim)->call(layout::stub_address(0x1FD0));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 7u);
  EXPECT_FALSE(inside);
  EXPECT_EQ((*sim)->trace().total(), 1u);
}
