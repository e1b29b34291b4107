/*
 * Counts guest work against an instruction budget per second of the phone's clock and explains an
 * overrun. A call to charge with a new second drops the previous second's totals, so report
 * describes only the latest second charged.
 */
#include "cpu_budget.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace phonesim {

bool CpuBudget::charge(uint64_t second, uint32_t routine, uint64_t work) {
  if (second != second_) {
    second_ = second;
    used_ = 0;
    routines_.clear();
  }
  used_ += work;
  // A routine's entry is made on its first charge.
  Routine& r = routines_[routine];
  r.work += work;
  ++r.calls;
  // Reaching the budget exactly still passes; only going past it fails.
  return used_ <= per_second_;
}

std::string CpuBudget::report(const std::function<std::string(uint32_t)>& describe) const {
  std::vector<std::pair<uint32_t, Routine>> busiest(routines_.begin(), routines_.end());
  const size_t shown = std::min(busiest.size(), kBusiestShown);
  // Only the first `shown` entries are ordered: most work first, ties by lower address, so the
  // same counts always give the same report.
  std::partial_sort(busiest.begin(), busiest.begin() + std::ptrdiff_t(shown), busiest.end(), [](const auto& a, const auto& b) {
    return a.second.work != b.second.work ? a.second.work > b.second.work : a.first < b.first;
  });
  std::string s = "the applet needs more CPU than the phone has: second " + std::to_string(second_) +
                  " of the phone's clock took " + std::to_string(used_) + " instructions, and the phone runs " +
                  std::to_string(per_second_) + " a second (--cpu)";
  if (shown) s += "; busiest routines:";
  for (size_t i = 0; i < shown; ++i) {
    const auto& [address, r] = busiest[i];
    s += (i ? ", " : " ") + describe(address) + " " + std::to_string(r.work) + " instructions in " +
         std::to_string(r.calls) + (r.calls == 1 ? " call" : " calls");
  }
  return s;
}

}  // namespace phonesim
