// The phone's processor as a budget: a simulated second cannot hold more work than the phone
// runs in a second of its own. Work is the guest's instructions plus what the firmware spends on
// the applet's behalf: handing it an event (a timer, a message, a routine run later) and serving
// each of its service calls. An applet whose timers or routines fire faster than the phone
// could run them stops the run instead of costing the host minutes per simulated second; the
// routines that used the second most are named so that the author knows where to look.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace phonesim {

class CpuBudget {
 public:
  static constexpr uint64_t kDefaultPerSecond = 100'000'000;
  // What the firmware spends, in the phone's instructions, on handing an applet one event and
  // on one service call, counted against the second beside the applet's own.
  static constexpr uint64_t kEventCost = 1000;
  static constexpr uint64_t kServiceCost = 100;
  // The routines a report names.
  static constexpr size_t kBusiestShown = 3;

  explicit CpuBudget(uint64_t per_second = kDefaultPerSecond) : per_second_(per_second ? per_second : 1) {}

  uint64_t per_second() const { return per_second_; }
  // Counts `work` done by the routine at `routine` (its own, nested calls not included) in
  // simulated second `second`; true while the second stays within the budget.
  bool charge(uint64_t second, uint32_t routine, uint64_t work);
  uint64_t used() const { return used_; }
  uint64_t second() const { return second_; }

  // "the applet needs more CPU than the phone has: ..." with the busiest routines, each
  // described by `describe` (its image and offset).
  std::string report(const std::function<std::string(uint32_t)>& describe) const;
  void reset() { *this = CpuBudget(per_second_); }

 private:
  struct Routine {
    uint64_t work = 0;
    uint64_t calls = 0;
  };
  uint64_t per_second_;
  uint64_t second_ = 0;
  uint64_t used_ = 0;
  // This second's routines: each call charges at least kEventCost, so a second holds at most
  // per_second / kEventCost of them before the budget stops the run.
  std::unordered_map<uint32_t, Routine> routines_;
};

}  // namespace phonesim
