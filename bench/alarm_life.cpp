// The whole life of the alarm applet in the phone simulator, on the real reduced image: load
// with a postponed start, the 64800-tick wait, one minute of ringing with the light and
// vibration pulse, a redraw of the page, the dismissing key, and the unload. The target is
// well under 0.2 s of wall time per life. The _memcheck runs are the same life under the memory
// checker, which may take at most twice the time.
//
//   build/bench/alarm_life [--benchmark_filter=...]
// The images come from the build's applet folder, or from $KIT_APPLET_DIR when it is set.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "gui_pages.h"
#include "phone_state.h"
#include "simulator.h"

namespace {

namespace fs = std::filesystem;

std::string image_dir() {
  const char* env = std::getenv("KIT_APPLET_DIR");
  return env && *env ? env : KIT_APPLET_DIR;
}

void life(benchmark::State& state, const char* file, bool memcheck) {
  const fs::path drive = fs::temp_directory_path() / ("alarm_life_" + std::to_string(::getpid()));
  fs::create_directories(drive / "Sounds");
  fs::create_directories(drive / "system" / "hmi");
  std::ofstream(drive / "Sounds" / "alarm.mp3") << "ID3";
  std::ofstream(drive / "system" / "hmi" / "profile.pd") << "Alarm_Clock_3=0:\\Sounds\\alarm.mp3\r\n";
  phonesim::SimulatorOptions options;
  options.drives.push_back({0, drive.string(), false});
  options.memcheck = memcheck;

  for (auto _ : state) {
    auto sim = phonesim::Simulator::create(options);
    if (!sim) {
      state.SkipWithError(sim.error().c_str());
      break;
    }
    phonesim::Simulator& s = **sim;
    auto* phone = s.area<phonesim::PhoneState>();
    auto* gui = s.area<phonesim::GuiArea>();
    if (!phone || !gui) {
      state.SkipWithError("the simulator has no phone state or GUI area");
      break;
    }
    phone->set_postponed(true);
    auto id = s.load_file(image_dir() + "/" + file);
    bool ok = bool(id) && s.advance(64800) && s.processes().size() == 1;
    phone->set_postponed(false);
    ok = ok && s.advance(60 * 216);
    ok = ok && gui->redraw();
    auto key = ok ? gui->press_key(4) : phonesim::Result<phonesim::KeyOutcome>(phonesim::Error{"skipped"});
    ok = ok && key && *key == phonesim::KeyOutcome::Closed;
    ok = ok && s.images()[*id].released && s.heap().live().empty();
    if (!ok) {
      state.SkipWithError(s.halted() ? s.fault_report().c_str() : "the life did not end as it should");
      break;
    }
  }
  fs::remove_all(drive);
}

}  // namespace

BENCHMARK_CAPTURE(life, reduced, "wakebell_new.elf", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(life, full, "wakebell.elf", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(life, reduced_memcheck, "wakebell_new.elf", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(life, full_memcheck, "wakebell.elf", true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
