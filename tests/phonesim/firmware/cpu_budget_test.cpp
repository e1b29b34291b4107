// The phone's CPU budget on its own: work counts against the second of the phone's clock it was
// done in, a new second starts empty, and the report names the busiest routines first.
#include <gtest/gtest.h>

#include <string>

#include "cpu_budget.h"

using phonesim::CpuBudget;

TEST(CpuBudget, EachSecondHoldsAtMostTheBudget) {
  const struct {
    const char* name;
    uint64_t second;
    uint64_t work;
    bool within;
    uint64_t used_after;
  } steps[] = {
      {"a first charge", 0, 600, true, 600},
      {"up to the budget exactly", 0, 400, true, 1000},
      {"one past it", 0, 1, false, 1001},
      {"a new second starts empty", 1, 1000, true, 1000},
      {"a later second, skipping some", 7, 1001, false, 1001},
  };
  CpuBudget budget(1000);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(budget.charge(s.second, 0x100, s.work), s.within);
    EXPECT_EQ(budget.used(), s.used_after);
    EXPECT_EQ(budget.second(), s.second);
  }
}

TEST(CpuBudget, TheReportNamesTheBusiestRoutinesOfTheSecond) {
  CpuBudget budget(10'000);
  budget.charge(0, 0xAAA, 9'000);  // an earlier second: forgotten
  for (int i = 0; i < 3; ++i) budget.charge(2, 0x100, 1'000);
  budget.charge(2, 0x200, 5'000);
  budget.charge(2, 0x300, 10);
  budget.charge(2, 0x400, 2'000);
  const std::string r = budget.report([](uint32_t a) { return "img+0x" + std::to_string(a / 0x100); });
  EXPECT_EQ(r, "the applet needs more CPU than the phone has: second 2 of the phone's clock took 10010 instructions, "
               "and the phone runs 10000 a second (--cpu); busiest routines: img+0x2 5000 instructions in 1 call, "
               "img+0x1 3000 instructions in 3 calls, img+0x4 2000 instructions in 1 call");
}
