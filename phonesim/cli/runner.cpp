#include "runner.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "gdb_stub.h"
#include "guest_text.h"
#include "expectations.h"
#include "step_actions.h"
#include "simulator.h"
#include "wide_text.h"
#include "window.h"
#include "display_check.h"
#include "hex_text.h"

namespace phonesim::cli {

namespace {

class Run final : public StepRun {
 public:
  Run(Simulator& sim, const Invocation& inv, std::ostream& out, std::ostream& err)
      : sim_(sim), inv_(inv), out_(out), err_(err) {}

  int go() {
    int rc = load_image(inv_.image);
    if (rc == kCompleted) rc = strict_check("");
    for (size_t i = 0; rc == kCompleted && i < inv_.steps.size(); ++i) rc = run_step(inv_.steps[i], inv_.steps[i].origin);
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
    const std::vector<Resource> pages = of_kind(sim_.resources(), resource::gui_page);
    for (uint32_t id : pages_seen_)
      if (!holds(pages, resource::gui_page, id)) out_ << "  GUI page " << id << " closed\n";
    pages_seen_.clear();
    for (const Resource& p : pages) {
      if (p.id >= next_page_)
        out_ << "  GUI page " << p.id << " opened ("
             << (p.process ? "process " + std::to_string(p.process) : std::string("no process")) << ")\n";
      pages_seen_.push_back(p.id);
    }
    for (const Resource& p : pages) next_page_ = std::max(next_page_, p.id + 1);
  }
  std::vector<uint32_t> pages_seen_;
  uint32_t next_page_ = 0;

  int load_image(const std::string& path) {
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

  Simulator& sim() override { return sim_; }
  std::ostream& out() override { return out_; }
  int failed(const Step& s, const std::string& message) override { return failed(s.origin, message); }
  int load(const std::string& path) override {
    loaded_itself_ = true;
    return load_image(path);
  }
  bool loaded_itself_ = false;  // the step loaded an image, and reported what changed with it

  // Every step comes here, whoever asked for it: the command line, a --script file, the window
  // and its script, and --watch running the steps again on a new image. The step is shown, then
  // carried out (or checked) and what it changed told; --strict then fails it on a warning it
  // caused, told as coming from `where`.
  int run_step(const Step& s, const std::string& where) {
    out_ << "\n> " << s.text << "\n";
    int rc = observed([&] { return s.is_expectation() ? expect(s) : s.row->act(*this, s); });
    if (rc == kCompleted) rc = strict_check(where);
    return rc;
  }

  // Runs something that may change the phone, then tells what changed (processes started and
  // ended, images unloaded, pages opened and closed, new warnings) and, under --trace, the
  // service calls it made. A step that failed tells only its calls; one that loaded an image
  // has told the rest itself.
  int observed(const std::function<int()>& act) {
    const auto before = sim_.processes();
    const auto images_before = sim_.images();
    loaded_itself_ = false;
    const int rc = act();
    if (rc == kCompleted && !loaded_itself_) report_process_changes(before, images_before);
    if (inv_.trace_each_step) print_new_calls();
    return rc;
  }

  // The window is one more front end on this run: its keys, redraws and script steps are run
  // and reported here as the command line's steps are, and so is the time it lets pass.
  int in_window() {
    window::WindowOptions options;
    options.zoom = inv_.zoom;
    options.speed = inv_.speed;
    options.paused = inv_.paused;
    options.mute = inv_.mute;
    options.script = inv_.window_script;
    options.title = "phonesim: " + std::filesystem::path(inv_.image).filename().string();
    window::WindowHooks hooks;
    hooks.run_step = [this](const std::string& text) -> Status {
      Result<std::vector<Step>> steps = parse_script(text, "window");
      if (!steps) return Error{steps.error()};
      for (const Step& s : *steps)
        if (run_step(s, "window") != kCompleted) return Error{"the step '" + s.text + "' failed"};
      return {};
    };
    // Not a step: the window lets time pass many times a second, unannounced and not checked
    // against --strict until the next step or the end of the run.
    hooks.advance = [this](uint64_t ticks) -> Status {
      Status result;
      observed([&] {
        result = sim_.advance(ticks);
        return result ? kCompleted : failed("window", result.error());
      });
      return result;
    };
    hooks.notice = [this](const std::string& text) { err_ << "phonesim: " << text << std::endl; };
    if (inv_.watch) {
      options.watch = inv_.image;
      hooks.reload = [this] { return reload(); };
    }
    if (Status st = window::run_window(sim_, options, hooks); !st) {
      err_ << "phonesim: " << st.error() << "\n";
      return sim_.halted() ? kFaulted : verdict_failed_ ? kExpectFailed : kBadInput;
    }
    if (sim_.halted()) return kFaulted;
    const int rc = summary();
    return verdict_failed_ ? kExpectFailed : rc;
  }

  // --watch: the image on disk changed. Everything the run started ends as `end` ends it, so
  // that the images unload themselves; then the new image and the steps run as at the start.
  Status reload() {
    out_ << "\n> reload: " << inv_.image << " changed on disk\n";
    Status ended;
    observed([&] {
      for (const ProcessInfo& p : std::vector<ProcessInfo>(sim_.processes())) {
        const ProcessInfo* still = sim_.process(p.id);
        if (!still || still->ending) continue;  // ended with another one
        if (ended = sim_.end_process(p.id); !ended) return failed("reload", ended.error());
      }
      return int(kCompleted);
    });
    if (!ended) return ended;
    for (const LoadedImage& img : sim_.images())
      if (!img.released)
        out_ << "  warning: " << img.name << " did not unload itself (no process to end, or its close handler "
             << "kept it); it stays loaded beside the new image\n";
    if (load_image(inv_.image) != kCompleted) return Error{"the new image was not loaded"};
    if (strict_check("") != kCompleted) return Error{"the new image broke a --strict rule"};
    for (const Step& s : inv_.steps)
      if (run_step(s, s.origin) != kCompleted) return Error{"the step '" + s.text + "' failed"};
    return {};
  }

  // The end-of-run line; under --strict any warning of the run, or blocks left once every image
  // is gone, fail it.
  int summary() {
    const std::vector<Resource> held = sim_.resources();
    const size_t loaded = of_kind(held, resource::image).size();
    const std::vector<Resource> live = of_kind(held, resource::heap_block);
    out_ << "\nend of run at tick " << sim_.clock().ticks() << " (" << format_date_time(sim_.clock().now())
         << "): " << plural(of_kind(held, resource::process).size(), "process") << " running, "
         << plural(loaded, "image") << " loaded, " << plural(live.size(), "heap block") << " live, "
         << sim_.trace().total() << " service calls\n";
    const bool leaks = loaded == 0 && !live.empty();
    if (leaks) {
      out_ << "leaks: every image is unloaded, yet these blocks are still allocated:\n";
      for (const Resource& b : live) out_ << "    " << b.description << "\n";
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
  // Without a display the window could not be seen; say so before any step runs.
  if (inv.window) {
    if (Status st = window::check_display([](const char* name) { return std::getenv(name); }); !st) {
      err << "phonesim: --window: " << st.error() << "\n";
      return kBadInput;
    }
  }
  SimulatorOptions options;
  if (inv.heap_size) options.heap_size = inv.heap_size;
  options.drives = inv.drives;
  if (inv.drive_quota) options.drive_quota = *inv.drive_quota;
  if (inv.cpu_per_second) options.cpu_per_second = *inv.cpu_per_second;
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
