#include "step_actions.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "drawing.h"
#include "files.h"
#include "gui_keys.h"
#include "gui_pages.h"
#include "guest_text.h"
#include "hex_text.h"
#include "phone_state.h"
#include "png_file.h"
#include "timeline.h"
#include "timeline_plot.h"

namespace phonesim::cli {

std::string plural(size_t n, const std::string& word) {
  const bool sibilant = !word.empty() && word.back() == 's';
  return std::to_string(n) + " " + word + (n == 1 ? "" : sibilant ? "es" : "s");
}

int advance_step(StepRun& run, const Step& s) {
  Simulator& sim = run.sim();
  if (Status st = sim.advance(s.ticks); !st) return run.failed(s, st.error());
  run.out() << "  clock at tick " << sim.clock().ticks() << ", " << format_date_time(sim.clock().now()) << "\n";
  return 0;
}

int message_step(StepRun& run, const Step& s) {
  Result<uint32_t> r = run.sim().send_message(s.pid, s.code, s.param, s.data);
  if (!r) return run.failed(s, r.error());
  run.out() << "  process " << s.pid << " answered " << int32_t(*r) << "\n";
  return 0;
}

int tasklist_step(StepRun& run, const Step& s) {
  Simulator& sim = run.sim();
  std::ostream& out = run.out();
  const size_t n = sim.processes().size();
  Result<std::vector<TaskEntry>> list = sim.task_list();
  if (!list) return run.failed(s, list.error());
  out << "  task list (message 1009/1 sent to " << plural(n, "process") << "):\n";
  if (list->empty()) out << "    (no processes)\n";
  for (const TaskEntry& t : *list) {
    char id[16];
    std::snprintf(id, sizeof id, "%4u  ", t.id);
    const std::string name = shown_text(t.name_utf8);
    out << "  " << id << name;
    const size_t width = name == t.name_utf8 ? t.name.size() : name.size();
    out << std::string(width < 28 ? 28 - width : 2, ' ') << (t.image >= 0 ? sim.images()[t.image].name : "firmware")
        << "\n";
  }
  return 0;
}

int end_step(StepRun& run, const Step& s) {
  if (Status st = run.sim().end_process(s.pid); !st) return run.failed(s, st.error());
  return 0;
}

int trace_step(StepRun& run, const Step&) {
  const Trace& trace = run.sim().trace();
  const auto records = trace.records();
  const uint64_t dropped = trace.total() - records.size();
  run.out() << "  " << plural(trace.total(), "service call") << " so far";
  if (dropped) run.out() << " (the first " << dropped << " no longer kept)";
  run.out() << (records.empty() ? "\n" : ":\n");
  for (const TraceRecord& r : records) run.out() << "    " << format_trace_record(r) << "\n";
  return 0;
}

int date_step(StepRun& run, const Step& s) {
  Simulator& sim = run.sim();
  if (Status st = sim.clock().set(s.date); !st) return run.failed(s, st.error());
  run.out() << "  date and time set to " << format_date_time(sim.clock().now()) << "\n";
  return 0;
}

int freeram_step(StepRun& run, const Step& s) {
  run.sim().set_free_ram(s.bytes);
  run.out() << "  fw_free_ram now reports " << run.sim().free_ram() << " bytes"
            << (s.bytes ? "" : " (the heap's free bytes)") << "\n";
  return 0;
}

int file_fault_step(StepRun& run, const Step& s) {
  FileSystem* fs = run.sim().area<FileSystem>();
  if (Status st = fs ? fs->inject(s.file_fault) : Status(Error{"no file system"}); !st) return run.failed(s, st.error());
  const FileFault& f = s.file_fault;
  run.out() << "  armed: " << file_op_name(f.op) << " number " << f.nth << " on drive " << f.drive << " from now "
            << (f.short_bytes ? "moves at most " + std::to_string(*f.short_bytes) + " bytes" : std::string("fails"))
            << "\n";
  return 0;
}

int load_step(StepRun& run, const Step& s) { return run.load(s.path); }

int heap_step(StepRun& run, const Step&) {
  const Heap& heap = run.sim().heap();
  const auto live = heap.live();
  run.out() << "  heap: " << plural(live.size(), "block") << " live, " << heap.live_bytes() << " bytes; "
            << heap.free_bytes() << " bytes free\n";
  for (const HeapBlock& b : live) run.out() << "    " << describe_block(b) << "\n";
  return 0;
}

int lights_step(StepRun& run, const Step& s) {
  run.sim().area<PhoneState>()->set_light_settings(s.display, s.keyboard);
  run.out() << "  light settings: display " << int(s.display) << ", keyboard " << int(s.keyboard)
            << "; the lights follow\n";
  return 0;
}

int profile_step(StepRun& run, const Step& s) {
  PhoneState& phone = *run.sim().area<PhoneState>();
  if (Status st = phone.set_profile_from_outside(s.profile); !st) return run.failed(s, st.error());
  run.out() << "  profile " << s.profile << " (" << PhoneState::profile_name(s.profile) << ") is active\n";
  return 0;
}

int postpone_step(StepRun& run, const Step& s) {
  run.sim().area<PhoneState>()->set_postponed(s.on);
  run.out() << "  fw_postpone_check now reports " << (s.on ? "1: a ring must wait" : "0: a ring may start") << "\n";
  return 0;
}

int timeline_step(StepRun& run, const Step&) {
  const Timeline& t = timeline_of(run.sim());
  std::ostream& out = run.out();
  out << "  timeline: " << plural(t.events().size(), "event");
  if (t.dropped()) out << " (the first " << t.dropped() << " no longer kept)";
  out << (t.events().empty() ? "\n" : ":\n");
  for (const TimelineEvent& e : t.events()) out << "    " << format_timeline_event(e) << "\n";
  return 0;
}

int status_step(StepRun& run, const Step&) {
  std::istringstream lines(run.sim().status_report());
  for (std::string line; std::getline(lines, line);) run.out() << "  " << escape_controls(line) << "\n";
  return 0;
}

int key_step(StepRun& run, const Step& s) {
  GuiArea& gui = *run.sim().area<GuiArea>();
  const uint32_t top = gui.pages().empty() ? 0 : gui.pages().back().id;
  Result<KeyOutcome> r = gui.press_key(s.key);
  if (!r) return run.failed(s, r.error());
  run.out() << "  " << describe_key(s.key)
            << (*r == KeyOutcome::NoPage ? ": no GUI page is open, the press is lost"
                : " to GUI page " + std::to_string(top) + (*r == KeyOutcome::Closed ? ": it closed" : ": it stays open"))
            << "\n";
  return 0;
}

int redraw_step(StepRun& run, const Step& s) {
  GuiArea& gui = *run.sim().area<GuiArea>();
  const uint32_t top = gui.pages().empty() ? 0 : gui.pages().back().id;
  Result<bool> r = gui.redraw();
  if (!r) return run.failed(s, r.error());
  run.out() << (*r ? "  GUI page " + std::to_string(top) + " redrawn\n" : std::string("  no GUI page is open\n"));
  return 0;
}

int screenshot_step(StepRun& run, const Step& s) {
  if (Status st = run.sim().area<ScreenArea>()->save_png(s.path, s.zoom); !st) return run.failed(s, st.error());
  run.out() << "  screen written to " << s.path << (s.zoom > 1 ? " (zoom " + std::to_string(s.zoom) + ")" : "") << "\n";
  return 0;
}

int plot_step(StepRun& run, const Step& s) {
  Simulator& sim = run.sim();
  PlotRange range;
  range.now = sim.clock().ticks();
  range.from = s.from.value_or(0);
  // Without a range: the whole run, and at least a second so that a plot at tick 0 has a width.
  range.to = s.to.value_or(std::max<uint64_t>(range.now, Clock::kTicksPerSecond));
  Result<RgbaImage> picture = plot_timeline(timeline_of(sim), range, sim.area<ScreenArea>()->fonts());
  if (!picture) return run.failed(s, picture.error());
  if (Status st = write_png(s.path, *picture); !st) return run.failed(s, st.error());
  run.out() << "  timeline from tick " << range.from << " to " << range.to << " drawn into " << s.path << " ("
            << picture->width << "x" << picture->height << ")\n";
  return 0;
}

}  // namespace phonesim::cli
