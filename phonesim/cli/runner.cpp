#include "runner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "gdb_stub.h"
#include "guest_text.h"
#include "phone_state.h"
#include "gui_keys.h"
#include "gui_pages.h"
#include "files.h"
#include "drawing.h"
#include "expectations.h"
#include "simulator.h"
#include "timeline.h"
#include "wide_text.h"
#include "window.h"
#include "hex_text.h"

namespace phonesim::cli {

namespace {

std::string plural(size_t n, const std::string& word) {
  const bool sibilant = !word.empty() && word.back() == 's';
  return std::to_string(n) + " " + word + (n == 1 ? "" : sibilant ? "es" : "s");
}

class Run {
 public:
  Run(Simulator& sim, const Invocation& inv, std::ostream& out, std::ostream& err)
      : sim_(sim), inv_(inv), out_(out), err_(err) {}

  int go() {
    int rc = load(inv_.image);
    if (rc == kCompleted) rc = strict_check("");
    for (size_t i = 0; rc == kCompleted && i < inv_.steps.size(); ++i) {
      out_ << "\n> " << inv_.steps[i].text << "\n";
      rc = step(inv_.steps[i]);
      if (inv_.trace_each_step) print_new_calls();
      if (rc == kCompleted) rc = strict_check(inv_.steps[i].origin);
    }
    // A fault before the window opens is still shown in it: the author sees the screen as the
    // applet left it beside the report.
    if (inv_.window && (rc == kCompleted || sim_.halted())) return in_window();
    if (rc != kCompleted) return rc;
    return summary();
  }

 private:
  Simulator& sim_;
  const Invocation& inv_;
  std::ostream& out_;
  std::ostream& err_;
  uint64_t traced_ = 0;

  int failed(const std::string& origin, const std::string& message) {
    if (sim_.halted()) {
      err_ << "phonesim: " << sim_.fault_report() << "\n";
      return kFaulted;
    }
    err_ << "phonesim: " << (origin.empty() ? "" : origin + ": ") << message << "\n";
    return kBadInput;
  }

  // --strict: the first warning of the run fails it, after the step that caused it has been
  // told in full.
  int strict_check(const std::string& origin) {
    if (!inv_.strict || sim_.warnings().size() <= strict_seen_) return kCompleted;
    for (; strict_seen_ < sim_.warnings().size(); ++strict_seen_)
      err_ << "phonesim: " << (origin.empty() ? "" : origin + ": ") << "--strict: a warning fails the run: "
           << sim_.warnings()[strict_seen_] << "\n";
    verdict_failed_ = true;
    return kExpectFailed;
  }
  size_t strict_seen_ = 0;

  int expect(const Step& s) {
    Result<Verdict> v = check_expectation(sim_, s, inv_.update_goldens);
    if (!v) return failed(s.origin, v.error());
    if (v->holds) {
      out_ << "  holds: " << v->expected << "\n";
      return kCompleted;
    }
    out_ << "  fails: expected " << v->expected << "\n";
    std::istringstream lines(v->found);
    std::string line;
    for (bool first = true; std::getline(lines, line); first = false)
      out_ << (first ? "  found " : "    ") << line << "\n";
    err_ << "phonesim: " << s.origin << ": '" << s.text << "' does not hold\n";
    verdict_failed_ = true;
    return kExpectFailed;
  }
  bool verdict_failed_ = false;  // an expectation or --strict failed the run

  void print_new_calls() {
    for (const TraceRecord& r : sim_.trace().since(traced_)) out_ << "    " << format_trace_record(r) << "\n";
    traced_ = sim_.trace().total();
  }

  std::string name_of(uint32_t pid) {
    Result<std::u16string> n = sim_.display_name(pid);
    return n ? "\"" + shown_text(utf16_to_utf8(*n)) + "\"" : "(name unreadable: " + n.error() + ")";
  }

  std::string image_name(int id) { return id >= 0 ? sim_.images()[id].name : "firmware"; }

  void report_process_changes(const std::vector<ProcessInfo>& before, const std::vector<LoadedImage>& images_before) {
    for (const ProcessInfo& p : sim_.processes()) {
      bool old = false;
      for (const ProcessInfo& q : before) old |= q.id == p.id;
      if (!old) out_ << "  process " << p.id << " started (" << image_name(p.image) << "): " << name_of(p.id) << "\n";
    }
    for (const ProcessInfo& q : before)
      if (!sim_.process(q.id)) out_ << "  process " << q.id << " ended\n";
    for (const LoadedImage& img : sim_.images())
      if (img.released && (size_t(img.id) >= images_before.size() || !images_before[img.id].released))
        out_ << "  " << img.name
             << (img.released_by == img.id ? std::string(" unloaded itself")
                                           : " was unloaded by " + image_name(img.released_by))
             << ": its block " << hex(img.block) << " was released\n";
    report_page_changes();
    for (size_t i = warned_; i < sim_.warnings().size(); ++i) out_ << "  warning: " << sim_.warnings()[i] << "\n";
    warned_ = sim_.warnings().size();
  }
  size_t warned_ = 0;

  void report_page_changes() {
    const GuiArea& gui = *sim_.area<GuiArea>();
    for (uint32_t id : pages_seen_)
      if (!gui.find(id)) out_ << "  GUI page " << id << " closed\n";
    pages_seen_.clear();
    for (const GuiPage& p : gui.pages()) {
      if (p.id >= next_page_)
        out_ << "  GUI page " << p.id << " opened ("
             << (p.owner ? "process " + std::to_string(p.owner) : std::string("no process")) << ")\n";
      pages_seen_.push_back(p.id);
    }
    for (const GuiPage& p : gui.pages()) next_page_ = std::max(next_page_, p.id + 1);
  }
  std::vector<uint32_t> pages_seen_;
  uint32_t next_page_ = 0;

  int load(const std::string& path) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    if (ec) return failed("", "cannot read the image " + path + ": " + ec.message());
    const auto before = sim_.processes();
    const auto images_before = sim_.images();
    Result<int> id = sim_.load_file(path);
    if (!id) return failed("", id.error());
    const LoadedImage& img = sim_.images()[*id];
    if (inv_.trace_each_step) print_new_calls();
    out_ << "loaded " << img.name << " (" << bytes << " bytes): block " << hex(img.block) << ", "
         << img.size << " bytes, " << plural(img.relocations, "relocation") << "; main at "
         << hex(img.entry) << " returned " << int32_t(img.main_result) << "\n";
    report_process_changes(before, images_before);
    return kCompleted;
  }

  int step(const Step& s) {
    if (s.is_expectation()) return expect(s);
    const auto before = sim_.processes();
    const auto images_before = sim_.images();
    switch (s.kind) {
      case Step::Kind::Advance: {
        if (Status st = sim_.advance(s.ticks); !st) return failed(s.origin, st.error());
        out_ << "  clock at tick " << sim_.clock().ticks() << ", " << format_date_time(sim_.clock().now()) << "\n";
        break;
      }
      case Step::Kind::Message: {
        Result<uint32_t> r = sim_.send_message(s.pid, s.code, s.param, s.data);
        if (!r) return failed(s.origin, r.error());
        out_ << "  process " << s.pid << " answered " << int32_t(*r) << "\n";
        break;
      }
      case Step::Kind::TaskList: {
        const size_t n = sim_.processes().size();
        Result<std::vector<TaskEntry>> list = sim_.task_list();
        if (!list) return failed(s.origin, list.error());
        out_ << "  task list (message 1009/1 sent to " << plural(n, "process") << "):\n";
        if (list->empty()) out_ << "    (no processes)\n";
        for (const TaskEntry& t : *list) {
          char id[16];
          std::snprintf(id, sizeof id, "%4u  ", t.id);
          const std::string name = shown_text(t.name_utf8);
          out_ << "  " << id << name;
          const size_t width = name == t.name_utf8 ? t.name.size() : name.size();
          out_ << std::string(width < 28 ? 28 - width : 2, ' ') << image_name(t.image) << "\n";
        }
        break;
      }
      case Step::Kind::End: {
        if (Status st = sim_.end_process(s.pid); !st) return failed(s.origin, st.error());
        break;
      }
      case Step::Kind::Trace: {
        const auto records = sim_.trace().records();
        const uint64_t dropped = sim_.trace().total() - records.size();
        out_ << "  " << plural(sim_.trace().total(), "service call") << " so far";
        if (dropped) out_ << " (the first " << dropped << " no longer kept)";
        out_ << (records.empty() ? "\n" : ":\n");
        for (const TraceRecord& r : records) out_ << "    " << format_trace_record(r) << "\n";
        break;
      }
      case Step::Kind::Date: {
        if (Status st = sim_.clock().set(s.date); !st) return failed(s.origin, st.error());
        out_ << "  date and time set to " << format_date_time(sim_.clock().now()) << "\n";
        break;
      }
      case Step::Kind::FreeRam: {
        sim_.set_free_ram(s.bytes);
        out_ << "  fw_free_ram now reports " << sim_.free_ram() << " bytes" << (s.bytes ? "" : " (the heap's free bytes)") << "\n";
        break;
      }
      case Step::Kind::FileFault: {
        FileSystem* fs = sim_.area<FileSystem>();
        if (Status st = fs ? fs->inject(s.file_fault) : Status(Error{"no file system"}); !st)
          return failed(s.origin, st.error());
        out_ << "  armed: " << file_op_name(s.file_fault.op) << " number " << s.file_fault.nth << " on drive "
             << s.file_fault.drive << " from now "
             << (s.file_fault.short_bytes ? "moves at most " + std::to_string(*s.file_fault.short_bytes) + " bytes" : std::string("fails"))
             << "\n";
        break;
      }
      case Step::Kind::Load:
        return load(s.path);
      case Step::Kind::Heap: {
        const auto live = sim_.heap().live();
        out_ << "  heap: " << plural(live.size(), "block") << " live, " << sim_.heap().live_bytes()
             << " bytes; " << sim_.heap().free_bytes() << " bytes free\n";
        for (const HeapBlock& b : live) out_ << "    " << describe_block(b) << "\n";
        break;
      }
      case Step::Kind::Lights: {
        sim_.area<PhoneState>()->set_light_settings(s.display, s.keyboard);
        out_ << "  light settings: display " << int(s.display) << ", keyboard " << int(s.keyboard)
             << "; the lights follow\n";
        break;
      }
      case Step::Kind::Profile: {
        PhoneState& phone = *sim_.area<PhoneState>();
        if (Status st = phone.set_profile_from_outside(s.profile); !st) return failed(s.origin, st.error());
        out_ << "  profile " << s.profile << " (" << PhoneState::profile_name(s.profile) << ") is active\n";
        break;
      }
      case Step::Kind::Postpone: {
        sim_.area<PhoneState>()->set_postponed(s.on);
        out_ << "  fw_postpone_check now reports " << (s.on ? "1: a ring must wait" : "0: a ring may start") << "\n";
        break;
      }
      case Step::Kind::Timeline: {
        const Timeline& t = timeline_of(sim_);
        out_ << "  timeline: " << plural(t.events().size(), "event");
        if (t.dropped()) out_ << " (the first " << t.dropped() << " no longer kept)";
        out_ << (t.events().empty() ? "\n" : ":\n");
        for (const TimelineEvent& e : t.events()) out_ << "    " << format_timeline_event(e) << "\n";
        break;
      }
      case Step::Kind::Key: {
        GuiArea& gui = *sim_.area<GuiArea>();
        const uint32_t top = gui.pages().empty() ? 0 : gui.pages().back().id;
        Result<KeyOutcome> r = gui.press_key(s.key);
        if (!r) return failed(s.origin, r.error());
        out_ << "  " << describe_key(s.key)
             << (*r == KeyOutcome::NoPage ? ": no GUI page is open, the press is lost"
                 : " to GUI page " + std::to_string(top) + (*r == KeyOutcome::Closed ? ": it closed" : ": it stays open"))
             << "\n";
        break;
      }
      case Step::Kind::Screenshot: {
        if (Status st = sim_.area<ScreenArea>()->save_png(s.path, s.zoom); !st) return failed(s.origin, st.error());
        out_ << "  screen written to " << s.path << (s.zoom > 1 ? " (zoom " + std::to_string(s.zoom) + ")" : "") << "\n";
        break;
      }
      case Step::Kind::Redraw: {
        GuiArea& gui = *sim_.area<GuiArea>();
        const uint32_t top = gui.pages().empty() ? 0 : gui.pages().back().id;
        Result<bool> r = gui.redraw();
        if (!r) return failed(s.origin, r.error());
        out_ << (*r ? "  GUI page " + std::to_string(top) + " redrawn\n" : std::string("  no GUI page is open\n"));
        break;
      }
      case Step::Kind::Status: {
        std::istringstream lines(sim_.status_report());
        for (std::string line; std::getline(lines, line);) out_ << "  " << escape_controls(line) << "\n";
        break;
      }
      case Step::Kind::ExpectName:
      case Step::Kind::ExpectScreen:
      case Step::Kind::ExpectClean:
      case Step::Kind::ExpectTimeline:
      case Step::Kind::ExpectFile:
      case Step::Kind::ExpectText:
        break;  // checked above: they change nothing
    }
    report_process_changes(before, images_before);
    return kCompleted;
  }

  // The window is one more front end on this run: its keys, redraws and script steps are run
  // and reported here as the command line's steps are, and so is the time it lets pass.
  int in_window() {
    window::WindowOptions options;
    options.zoom = inv_.zoom;
    options.speed = inv_.speed;
    options.paused = inv_.paused;
    options.script = inv_.window_script;
    options.title = "phonesim: " + std::filesystem::path(inv_.image).filename().string();
    window::WindowHooks hooks;
    hooks.run_step = [this](const std::string& text) -> Status {
      Result<std::vector<Step>> steps = parse_script(text, "window");
      if (!steps) return Error{steps.error()};
      for (const Step& s : *steps) {
        out_ << "\n> " << s.text << "\n";
        int rc = step(s);
        if (inv_.trace_each_step) print_new_calls();
        if (rc == kCompleted) rc = strict_check("window");
        if (rc != kCompleted) return Error{"the step '" + s.text + "' failed"};
      }
      return {};
    };
    hooks.advance = [this](uint64_t ticks) -> Status {
      const auto before = sim_.processes();
      const auto images_before = sim_.images();
      if (Status st = sim_.advance(ticks); !st) {
        failed("window", st.error());
        return st;
      }
      if (inv_.trace_each_step) print_new_calls();
      report_process_changes(before, images_before);
      return {};
    };
    if (Status st = window::run_window(sim_, options, hooks); !st) {
      err_ << "phonesim: " << st.error() << "\n";
      return sim_.halted() ? kFaulted : verdict_failed_ ? kExpectFailed : kBadInput;
    }
    if (sim_.halted()) return kFaulted;
    const int rc = summary();
    return verdict_failed_ ? kExpectFailed : rc;
  }

  // The end-of-run line; under --strict any warning of the run, or blocks left once every image
  // is gone, fail it.
  int summary() {
    const auto live = sim_.heap().live();
    size_t loaded = 0;
    for (const LoadedImage& img : sim_.images()) loaded += !img.released;
    out_ << "\nend of run at tick " << sim_.clock().ticks() << " (" << format_date_time(sim_.clock().now())
         << "): " << plural(sim_.processes().size(), "process") << " running, "
         << plural(loaded, "image") << " loaded, " << plural(live.size(), "heap block") << " live, "
         << sim_.trace().total() << " service calls\n";
    const bool leaks = loaded == 0 && !live.empty();
    if (leaks) {
      out_ << "leaks: every image is unloaded, yet these blocks are still allocated:\n";
      for (const HeapBlock& b : live) out_ << "    " << describe_block(b) << "\n";
    }
    if (!inv_.strict) return kCompleted;
    if (int rc = strict_check(""); rc != kCompleted) return rc;
    if (leaks) {
      err_ << "phonesim: --strict: a warning fails the run: " << plural(live.size(), "heap block")
           << " still allocated after every image was unloaded\n";
      return kExpectFailed;
    }
    return kCompleted;
  }
};

}  // namespace

int run(const Invocation& inv, std::ostream& out, std::ostream& err) {
  if (inv.help) {
    out << usage_text();
    return kCompleted;
  }
  SimulatorOptions options;
  if (inv.heap_size) options.heap_size = inv.heap_size;
  options.drives = inv.drives;
  if (inv.drive_quota) options.drive_quota = *inv.drive_quota;
  if (inv.screen_width) options.screen_width = inv.screen_width, options.screen_height = inv.screen_height;
  Result<std::unique_ptr<Simulator>> sim = Simulator::create(options);
  if (!sim) {
    err << "phonesim: " << sim.error() << "\n";
    return kBadInput;
  }
  std::unique_ptr<debug::GdbStub> stub;
  if (inv.gdb) {
    Result<std::unique_ptr<debug::GdbStub>> s = debug::GdbStub::listen(**sim, *inv.gdb);
    if (!s) {
      err << "phonesim: --gdb: " << s.error() << "\n";
      return kBadInput;
    }
    stub = std::move(*s);
    err << "phonesim: waiting for GDB on 127.0.0.1:" << stub->port() << std::endl;
  }
  const int rc = Run(**sim, inv, out, err).go();
  if (stub) stub->finish(rc);
  return rc;
}

}  // namespace phonesim::cli
