// A reset phone against a new one: Simulator::reset() after a run of the clock plugin (an image
// loaded, a process, messages, the unload's page revocation), and Simulator::create() with the
// same options. The service fuzzer resets one phone per input.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "simulator.h"

namespace {

std::string image() {
  const char* env = std::getenv("KIT_APPLET_DIR");
  return std::string(env && *env ? env : KIT_APPLET_DIR) + "/nimbrel_clock_new.elf";
}

void create(benchmark::State& state) {
  for (auto _ : state) {
    auto sim = phonesim::Simulator::create();
    if (!sim) state.SkipWithError(sim.error().c_str());
    benchmark::DoNotOptimize(sim);
  }
}

void reset_after_a_run(benchmark::State& state) {
  auto sim = phonesim::Simulator::create();
  if (!sim) {
    state.SkipWithError(sim.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto id = (*sim)->load_file(image());
    if (!id || !(*sim)->send_message(1, 1009, 1) || !(*sim)->end_process(1)) {
      state.SkipWithError("the clock plugin did not run");
      return;
    }
    state.ResumeTiming();
    if (!(*sim)->reset()) state.SkipWithError("reset failed");
  }
}

}  // namespace

BENCHMARK(create)->Unit(benchmark::kMicrosecond);
BENCHMARK(reset_after_a_run)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
