// What line coverage and the instruction profile cost a run, beside the same run without them:
// the alarm applet's whole life (as bench/alarm_life runs it) and 10000 messages 1009/1 to the
// clock plugin, each plain, with --coverage's observer and with --profile's, the files written
// to memory at the end of each run. Targets: coverage at most 1.5x, the profile at most 3x the
// plain run. Also what reading an image's symbols and DWARF adds to its load: the full image
// against the reduced one (target: at most 20 ms more).
//
//   build/bench/observer_cost [--benchmark_filter=...]      (bench/observer_cost.sh: medians)
// The images come from the build's applet folder, or from $KIT_APPLET_DIR when it is set; the
// costs mean something for images built with -g (a full image without a line table costs the
// coverage next to nothing).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "coverage.h"
#include "gui_pages.h"
#include "phone_state.h"
#include "profile.h"
#include "profile_output.h"
#include "simulator.h"

namespace {

namespace fs = std::filesystem;

std::string image_dir() {
  const char* env = std::getenv("KIT_APPLET_DIR");
  return env && *env ? env : KIT_APPLET_DIR;
}

enum class Observer { None, Coverage, Profile };

// The observer of a run, from the phone's start to the files written at its end.
class Observed {
 public:
  Observed(phonesim::Simulator& sim, Observer o) {
    if (o == Observer::Coverage) coverage_ = std::make_unique<phonesim::Coverage>(sim);
    if (o == Observer::Profile) profile_ = std::make_unique<phonesim::debug::Profile>(sim);
  }
  void write() {
    std::ostringstream out;
    if (coverage_) phonesim::Coverage::write_lcov(out, coverage_->line_counts());
    if (profile_) {
      profile_->finish();
      phonesim::debug::write_callgrind(*profile_, out, "bench");
      phonesim::debug::write_folded(*profile_, out);
      out << phonesim::debug::cost_table(*profile_);
    }
    benchmark::DoNotOptimize(out.str().size());
  }

 private:
  std::unique_ptr<phonesim::Coverage> coverage_;
  std::unique_ptr<phonesim::debug::Profile> profile_;
};

void alarm_life(benchmark::State& state, Observer observer) {
  const fs::path drive = fs::temp_directory_path() / ("observer_cost_" + std::to_string(::getpid()));
  fs::create_directories(drive / "Sounds");
  fs::create_directories(drive / "system" / "hmi");
  std::ofstream(drive / "Sounds" / "alarm.mp3") << "ID3";
  std::ofstream(drive / "system" / "hmi" / "profile.pd") << "Alarm_Clock_3=0:\\Sounds\\alarm.mp3\r\n";
  phonesim::SimulatorOptions options;
  options.drives.push_back({0, drive.string(), false});
  for (auto _ : state) {
    auto sim = phonesim::Simulator::create(options);
    if (!sim) {
      state.SkipWithError(sim.error().c_str());
      break;
    }
    phonesim::Simulator& s = **sim;
    Observed observed(s, observer);
    auto* phone = s.area<phonesim::PhoneState>();
    auto* gui = s.area<phonesim::GuiArea>();
    phone->set_postponed(true);
    auto id = s.load_file(image_dir() + "/wakebell.elf");
    bool ok = bool(id) && s.advance(64800) && s.processes().size() == 1;
    phone->set_postponed(false);
    ok = ok && s.advance(60 * 216) && gui->redraw();
    auto key = ok ? gui->press_key(4) : phonesim::Result<phonesim::KeyOutcome>(phonesim::Error{"skipped"});
    ok = ok && key && *key == phonesim::KeyOutcome::Closed;
    if (!ok) {
      state.SkipWithError(s.halted() ? s.fault_report().c_str() : "the life did not end as it should");
      break;
    }
    observed.write();
  }
  fs::remove_all(drive);
}

void plugin_messages(benchmark::State& state, Observer observer) {
  for (auto _ : state) {
    auto sim = phonesim::Simulator::create();
    if (!sim) {
      state.SkipWithError(sim.error().c_str());
      break;
    }
    Observed observed(**sim, observer);
    auto id = (*sim)->load_file(image_dir() + "/nimbrel_clock.elf");
    if (!id) {
      state.SkipWithError(id.error().c_str());
      break;
    }
    const uint32_t pid = (*sim)->processes().at(0).id;
    for (int i = 0; i < state.range(0); ++i)
      if (!(*sim)->send_message(pid, 1009, 1)) {
        state.SkipWithError((*sim)->fault_report().c_str());
        return;
      }
    observed.write();
  }
}

// A phone's start and one load: the full image's symbols and DWARF are read on the way.
void load(benchmark::State& state, const char* file) {
  for (auto _ : state) {
    auto sim = phonesim::Simulator::create();
    if (!sim) {
      state.SkipWithError(sim.error().c_str());
      break;
    }
    auto id = (*sim)->load_file(image_dir() + "/" + file);
    if (!id) {
      state.SkipWithError(id.error().c_str());
      break;
    }
  }
}

}  // namespace

BENCHMARK_CAPTURE(alarm_life, plain, Observer::None)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(alarm_life, coverage, Observer::Coverage)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(alarm_life, profile, Observer::Profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plugin_messages, plain, Observer::None)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plugin_messages, coverage, Observer::Coverage)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(plugin_messages, profile, Observer::Profile)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, reduced, "wakebell_new.elf")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, full, "wakebell.elf")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
