// The service table against the runtime's: every service an applet can name has its entry under
// the same name and number, and the simulator has no entry the runtime lacks beyond its own
// block. And the dispatcher's checks by argument kind: a bad argument stops the call naming the
// service and the argument before the service has done anything.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "service_numbers.h"
#include "simulator.h"
#include "sound.h"

using namespace phonesim;

namespace {

std::unique_ptr<Simulator> phone() {
  auto sim = Simulator::create();
  EXPECT_TRUE(sim) << sim.error();
  return sim ? std::move(*sim) : nullptr;
}

}  // namespace

TEST(ServiceTable, EveryRuntimeServiceHasItsEntryAndTheSimulatorNoOtherBeyondItsOwnBlock) {
  auto sim = phone();
  ASSERT_TRUE(sim);
  for (const RuntimeService& r : kRuntimeServices) {
    SCOPED_TRACE(std::string(r.name));
    const ServiceEntry* e = sim->services().find(svc::entry_of(r.number));
    ASSERT_NE(e, nullptr) << "no entry";
    if (svc::is_value_form(r.number)) {
      EXPECT_EQ(e->value_name, r.name);
      EXPECT_TRUE(e->value || e->call) << "the value form holds nothing";
    } else {
      EXPECT_EQ(e->name, r.name);
      EXPECT_TRUE(e->call) << "no routine";
      ASSERT_NE(e->signature, nullptr);
      EXPECT_EQ(e->signature->name, r.name);
      for (const ArgSpec& a : e->signature->args) EXPECT_FALSE(a.label.empty()) << "an argument without a label";
    }
  }
  for (const ServiceEntry* e : sim->services().all()) {
    SCOPED_TRACE(e->name);
    bool in_runtime = false;
    for (const RuntimeService& r : kRuntimeServices) in_runtime |= svc::entry_of(r.number) == e->number;
    const bool own = e->number - svc::kShortcutBase < svc::kShortcutCount;
    EXPECT_TRUE(in_runtime || own) << "an entry neither the runtime's nor in the simulator's own block";
  }
}

// Each case calls a service with one bad argument; the fault names the service and that
// argument, and what the service would have changed first is untouched.
TEST(ServiceTable, ABadArgumentStopsTheCallBeforeTheServiceActs) {
  struct Case {
    const char* name;
    uint32_t service;
    std::function<std::vector<uint32_t>(Simulator&, uint32_t buffer)> args;
    const char* fault;  // begins the fault's text
    std::function<bool(Simulator&, uint32_t buffer)> untouched;
  };
  constexpr uint32_t kWild = 0xDEAD0000;
  const auto buffer_zero = [](Simulator& sim, uint32_t buffer) {
    uint8_t b[16];
    return sim.cpu().read(buffer, b, sizeof b) && std::all_of(b, b + 16, [](uint8_t x) { return x == 0; });
  };
  const Case cases[] = {
      {"time record unmapped", svc::fw_get_date_time, [](Simulator&, uint32_t b) { return std::vector<uint32_t>{b, kWild}; },
       "fw_get_date_time: the time record (8 bytes at 0xDEAD0000)", buffer_zero},
      {"date record in firmware code", svc::fw_get_date_time,
       [](Simulator&, uint32_t b) { return std::vector<uint32_t>{layout::kFwCodeBase, b + 8}; },
       "fw_get_date_time: the date record (8 bytes at", buffer_zero},
      {"timer record unmapped", svc::fw_start_timer, [](Simulator&, uint32_t) { return std::vector<uint32_t>{kWild, 10, 0}; },
       "fw_start_timer: cannot read the timer record",
       [](Simulator& sim, uint32_t) { return sim.timers().armed_within(0, UINT32_MAX).empty(); }},
      {"format text unmapped", svc::fw_wsprintf,
       [](Simulator& sim, uint32_t b) {
         // A wide string of 4 units whose body is the buffer.
         const uint32_t header = sim.heap().alloc(20, "header");
         uint8_t h[20] = {};
         std::memcpy(h, &b, 4);
         h[16] = 4;
         sim.cpu().write(header, h, sizeof h);
         return std::vector<uint32_t>{header, kWild};
       },
       "fw_wsprintf: cannot read the format text", buffer_zero},
      {"play options unmapped", svc::fw_play_file,
       [](Simulator& sim, uint32_t b) {
         const uint32_t header = sim.heap().alloc(20, "header");
         uint8_t h[20] = {};
         std::memcpy(h, &b, 4);
         sim.cpu().write(header, h, sizeof h);
         return std::vector<uint32_t>{0, header, header, 0, 0, 0, kWild};
       },
       "fw_play_file: cannot read the play options record",
       [](Simulator& sim, uint32_t) { return sim.area<Sound>()->playbacks().empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sim = phone();
    ASSERT_TRUE(sim);
    const uint32_t buffer = sim->heap().alloc(16, "buffer");
    const uint8_t zero[16] = {};
    sim->cpu().write(buffer, zero, sizeof zero);
    const std::vector<uint32_t> args = c.args(*sim, buffer);
    auto r = sim->call(layout::stub_address(c.service), args);
    ASSERT_FALSE(r);
    ASSERT_TRUE(sim->fault());
    EXPECT_EQ(sim->fault()->what.rfind(c.fault, 0), 0u) << sim->fault()->what;
    EXPECT_TRUE(c.untouched(*sim, buffer));
  }
}
