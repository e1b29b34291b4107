#include "runner.h"

#include <algorithm>
#include <chrono>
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
#include "plugins.h"
#include "exit_status.h"
#include "junit.h"
#include "monkey.h"
#include "png_file.h"
#include "drawing.h"
#include "write_file.h"
#include "symbol_files.h"
#include "coverage.h"
#include "coverage_files.h"
#include "profile_files.h"
#include <cstdio>
#include <fstream>

namespace phonesim::cli {

namespace {

class Run final : public StepRun {
 public:
  Run(Simulator& sim, const Invocation& inv, std::ostream& out, std::ostream& err)
      : sim_(sim), inv_(inv), out_(out), err_(err) {}

  int go() {
    if (inv_.monkey) return monkey();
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
      last_error_ = sim_.fault_report();
      err_ << "phonesim: " << last_error_ << "\n";
      return kFaulted;
    }
    last_error_ = (origin.empty() ? "" : origin + ": ") + message;
    err_ << "phonesim: " << last_error_ << "\n";
    return kBadInput;
  }
  std::string last_error_;  // the fault report or the message that ended the run

  // --junit: a testcase for each expectation checked, and what ended the run.
  std::vector<JunitCase> cases_;
  std::string current_;  // the case name of the step being run; empty while the image loads
  std::string strict_failure_;     // the warning that failed --strict
  std::string end_line_;           // the summary's first line
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

  JunitCase case_named(const std::string& name) const {
    return {.name = name, .classname = std::filesystem::path(inv_.image).filename().string()};
  }
  static std::string case_name(const Step& s) { return s.origin + ": " + s.text; }

 public:
  // The run's cases as a JUnit report, once it has ended with `rc`.
  JunitSuite junit_suite(int rc) const {
    JunitSuite suite;
    suite.name = std::filesystem::path(inv_.image).filename().string();
    suite.cases = cases_;
    const bool step_recorded = !current_.empty() && !cases_.empty() && cases_.back().name == current_;
    if ((rc == kFaulted || rc == kBadInput) && !step_recorded) {
      JunitCase c = case_named(current_.empty() ? "load " + inv_.image : current_);
      c.outcome = JunitCase::Outcome::Error;
      c.message = last_error_.substr(0, last_error_.find('\n'));
      c.detail = last_error_;
      suite.cases.push_back(c);
    } else if ((rc == kFaulted || rc == kBadInput) && step_recorded) {
      JunitCase& c = suite.cases.back();
      c.outcome = JunitCase::Outcome::Error;
      c.message = last_error_.substr(0, last_error_.find('\n'));
      c.detail = last_error_;
    }
    if (!strict_failure_.empty())
      suite.cases.push_back({.name = "--strict", .classname = suite.name, .outcome = JunitCase::Outcome::Failed,
                             .message = strict_failure_, .detail = strict_failure_});
    // A failed run has a failed case, whatever failed it (the monkey's warning).
    const bool told = std::any_of(suite.cases.begin(), suite.cases.end(),
                                  [](const JunitCase& c) { return c.outcome != JunitCase::Outcome::Passed; });
    if (rc != kCompleted && !told) {
      JunitCase c = case_named(current_.empty() ? "run" : current_);
      c.outcome = rc == kExpectFailed ? JunitCase::Outcome::Failed : JunitCase::Outcome::Error;
      c.message = last_error_.substr(0, last_error_.find('\n'));
      c.detail = last_error_;
      suite.cases.push_back(c);
    }
    std::string meaning;
    for (const ExitStatusRow& r : exit_status_rows())
      if (r.status == rc) meaning = r.meaning;
    suite.system_out = "phonesim ended with status " + std::to_string(rc) + ": " + meaning + "\n" + end_line_;
    suite.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return suite;
  }

 private:

  // --strict: the first warning of the run fails it, after the step that caused it has been
  // told in full.
  int strict_check(const std::string& origin) {
    if (!inv_.strict || sim_.warnings().size() <= strict_seen_) return kCompleted;
    for (; strict_seen_ < sim_.warnings().size(); ++strict_seen_) {
      err_ << "phonesim: " << (origin.empty() ? "" : origin + ": ") << "--strict: a warning fails the run: "
           << sim_.warnings()[strict_seen_] << "\n";
      if (strict_failure_.empty()) strict_failure_ = sim_.warnings()[strict_seen_];
    }
    verdict_failed_ = true;
    return kExpectFailed;
  }
  size_t strict_seen_ = 0;

  int expect(const Step& s) {
    const auto began = std::chrono::steady_clock::now();
    Result<Verdict> v = check_expectation(sim_, s, GoldenOptions{inv_.update_goldens, inv_.actual_dir});
    JunitCase c = case_named(case_name(s));
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (v) {
      c.outcome = v->holds ? JunitCase::Outcome::Passed : JunitCase::Outcome::Failed;
      c.message = "expected " + v->expected;
      c.detail = "expected " + v->expected + (v->holds ? "" : "\nfound " + v->found);
      for (const std::string& k : v->kept) {
        std::error_code ec;
        const std::filesystem::path whole = std::filesystem::absolute(k, ec);
        c.attachments.push_back(ec ? k : whole.string());
      }
    }
    cases_.push_back(std::move(c));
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
    if (path == inv_.image) under_test_ = *id;
    if (img.symbols && !img.symbols->warning().empty()) err_ << "phonesim: warning: " << img.symbols->warning() << "\n";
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
  int under_test_ = -1;         // the image under test as last loaded

  const std::string& image_under_test() const override { return inv_.image; }

  int restart(const Step& s) override {
    const auto before = sim_.processes();
    const auto images_before = sim_.images();
    for (const ProcessInfo& p : before) {
      const ProcessInfo* still = sim_.process(p.id);
      if (p.image != under_test_ || !still || still->ending) continue;  // ended with another one
      if (Status st = sim_.end_process(p.id); !st) return failed(s, st.error());
    }
    report_process_changes(before, images_before);
    if (under_test_ >= 0 && !sim_.images()[under_test_].released)
      out_ << "  warning: " << sim_.images()[under_test_].name << " did not unload itself (no process to end, or "
           << "its close handler kept it); it stays loaded beside the new one\n";
    return load(inv_.image);
  }

  int run_inner(const Step& inner, const std::string& label) override {
    const int rc = run_step(inner, inner.origin, label);
    // What the inner step changed is told; the step around it has nothing more to tell.
    loaded_itself_ = true;
    return rc;
  }

  // Every step comes here, whoever asked for it: the command line, a --script file, the window
  // and its script, and --watch running the steps again on a new image. The step is shown, then
  // carried out (or checked) and what it changed told; --strict then fails it on a warning it
  // caused, told as coming from `where`.
  int run_step(const Step& s, const std::string& where, const std::string& label = "") {
    current_ = case_name(s);
    out_ << "\n> " << s.text << label << "\n";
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
      Result<std::vector<Step>> steps = parse_script(text, "window", {}, false);
      if (!steps) return Error{steps.error()};
      for (const Step& s : *steps) {
        record_step(s.text);
        if (run_step(s, "window") != kCompleted) return Error{"the step '" + s.text + "' failed"};
      }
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
      if (result) recorded_ticks_ += ticks;
      return result;
    };
    if (!inv_.record.empty())
      for (const Step& s : inv_.steps) recorded_ += s.text + "\n";
    hooks.notice = [this](const std::string& text) { err_ << "phonesim: " << text << std::endl; };
    if (inv_.watch) {
      options.watch = inv_.image;
      hooks.reload = [this] { return reload(); };
    }
    if (Status st = window::run_window(sim_, options, hooks); !st) {
      err_ << "phonesim: " << st.error() << "\n";
      return sim_.halted() ? kFaulted : verdict_failed_ ? kExpectFailed : kBadInput;
    }
    if (!inv_.record.empty())
      if (Status st = write_recording(); !st) {
        err_ << "phonesim: --record: " << st.error() << "\n";
        if (!sim_.halted() && !verdict_failed_) return kBadInput;
      }
    if (sim_.halted()) return kFaulted;
    const int rc = summary();
    return verdict_failed_ ? kExpectFailed : rc;
  }

  // --record: the window's steps in order, each after the ticks that passed before it.
  std::string recorded_;
  uint64_t recorded_ticks_ = 0;
  void record_step(const std::string& text) {
    if (inv_.record.empty()) return;
    if (recorded_ticks_) recorded_ += "advance " + std::to_string(recorded_ticks_) + "\n";
    recorded_ticks_ = 0;
    recorded_ += text + "\n";
  }
  // The scenario ends with the screen as the window last showed it, kept beside the file.
  Status write_recording() {
    const std::filesystem::path file(inv_.record);
    const std::string picture = file.stem().string() + ".png";
    record_step("");
    recorded_.pop_back();  // the empty step's line
    std::string text = "# Recorded from phonesim --window " + std::filesystem::path(inv_.image).filename().string() +
                       "; time passed in ticks, as the window let it pass.\n" + recorded_;
    const ScreenArea* screen = sim_.area<ScreenArea>();
    if (!screen) return Error{"no screen"};
    if (sim_.halted()) text += "# the applet faulted here; no screen to expect\n";
    else text += "expect screen " + picture + "\n";
    if (!sim_.halted())
      if (Status st = write_png((file.parent_path() / picture).string(), screen->framebuffer().image()); !st) return st;
    if (Status st = write_host_file(inv_.record, text); !st) return st;
    out_ << "\nrecorded the window's run in " << inv_.record << (sim_.halted() ? "" : " (its last screen in " + picture + ")")
         << "\n";
    return {};
  }

  // --monkey: random actions until the first failure, then the shortest list found that fails
  // the same way, kept as a scenario.
  int monkey() {
    constexpr size_t kMaxPlays = 2000;  // lists tried while shrinking
    const std::vector<MonkeyAction> actions = monkey_actions(inv_.seed, inv_.monkey);
    const std::string seed = std::to_string(inv_.seed);
    current_ = "--monkey " + std::to_string(inv_.monkey) + " --seed " + seed;
    Result<MonkeyEnd> found = play_monkey(sim_, inv_.image, actions);
    if (!found) return failed("--monkey", found.error());
    if (!found->failed) {
      out_ << "monkey: " << plural(actions.size(), "action") << " from seed " << seed
           << " ran: no fault and no warning\n";
      return kCompleted;
    }
    out_ << "monkey: action " << found->actions << " of " << actions.size() << " from seed " << seed << " ("
         << monkey_step(actions[found->actions - 1]) << ") ended in a " << found->kind << ":\n";
    std::istringstream lines(found->report);
    for (std::string line; std::getline(lines, line);) out_ << "  " << escape_controls(line) << "\n";
    const std::vector<MonkeyAction> failing(actions.begin(), actions.begin() + ptrdiff_t(found->actions));
    size_t plays = 0;
    const std::vector<MonkeyAction> shortest = shrink_monkey(
        failing,
        [&](std::span<const MonkeyAction> candidate) {
          Result<MonkeyEnd> e = play_monkey(sim_, inv_.image, candidate);
          return e && e->failed && e->signature == found->signature;
        },
        kMaxPlays, plays);
    // Played once more: the phone is left as the short list leaves it, and its reloads are known.
    Result<MonkeyEnd> last = play_monkey(sim_, inv_.image, shortest);
    if (!last) return failed("--monkey", last.error());
    const std::filesystem::path folder = inv_.actual_dir.empty() ? "." : inv_.actual_dir;
    const std::string path = (folder / ("monkey-" + seed + ".phonesim")).string();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    out_ << "monkey: shrunk to " << plural(shortest.size(), "action") << " in " << plural(plays, "play") << ":";
    for (const MonkeyAction& a : shortest) out_ << " " << monkey_step(a) << ";";
    out_ << "\n";
    if (Status st = write_host_file(path, monkey_scenario(inv_.seed, actions.size(), shortest, *last)); !st)
      return failed("--monkey", st.error());
    out_ << "monkey: written to " << path << " (phonesim " << inv_.image << " --script " << path << ")\n";
    const std::string first = found->summary.substr(0, found->summary.find('\n'));
    err_ << "phonesim: --monkey: a " << found->kind << " after " << plural(shortest.size(), "action") << " (" << path
         << "): " << escape_controls(first) << "\n";
    last_error_ = found->report;
    return found->kind == "fault" ? kFaulted : kExpectFailed;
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

  // An image that stays loaded with nothing left that could ever run its code: no process of it,
  // no timer whose routine or record lies in it, no GUI page of it, no routine waiting to run.
  // Its block is lost until the phone restarts, which an author wants to know (--strict fails).
  void warn_dead_images() {
    if (sim_.pending_run_later()) return;  // a routine still to run may bring it back to life
    const std::vector<Resource> pages = of_kind(sim_.resources(), resource::gui_page);
    for (const LoadedImage& img : sim_.images()) {
      if (img.released) continue;
      bool alive = false;
      for (const ProcessInfo& p : sim_.processes()) alive |= p.image == img.id;
      for (const Resource& p : pages) alive |= p.image == img.id;
      const uint64_t end = uint64_t(img.block) + img.size;
      for (const ArmedTimer& t : sim_.timers().armed_within(0, UINT32_MAX))
        alive |= (t.callback >= img.block && t.callback < end) || (t.record >= img.block && t.record < end);
      if (alive) continue;
      const std::string what = img.name + " is still loaded, yet no process of it runs and no timer, routine or GUI "
                               "page of it is pending: nothing can run it again, and its block is lost";
      sim_.warn(what);
      out_ << "  warning: " << what << "\n";
      warned_ = sim_.warnings().size();
    }
  }

  // The end-of-run line; under --strict any warning of the run, or blocks left once every image
  // is gone, fail it.
  int summary() {
    warn_dead_images();
    const std::vector<Resource> held = sim_.resources();
    const size_t loaded = of_kind(held, resource::image).size();
    const std::vector<Resource> live = of_kind(held, resource::heap_block);
    std::ostringstream line;
    line << "end of run at tick " << sim_.clock().ticks() << " (" << format_date_time(sim_.clock().now())
         << "): " << plural(of_kind(held, resource::process).size(), "process") << " running, "
         << plural(loaded, "image") << " loaded, " << plural(count_of(live, resource::heap_block), "heap block") << " live, "
         << sim_.trace().total() << " service calls";
    end_line_ = line.str();
    out_ << "\n" << end_line_ << "\n";
    const bool leaks = loaded == 0 && !live.empty();
    if (leaks) {
      out_ << "leaks: every image is unloaded, yet these blocks are still allocated:\n";
      for (const Resource& b : live) out_ << "    " << b.description << "\n";
    }
    if (!inv_.strict) return kCompleted;
    if (int rc = strict_check(""); rc != kCompleted) return rc;
    if (leaks) {
      const std::string what = plural(count_of(live, resource::heap_block), "heap block") + " still allocated after every image was unloaded";
      err_ << "phonesim: --strict: a warning fails the run: " << what << "\n";
      if (strict_failure_.empty()) strict_failure_ = what;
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
  // Plugins are loaded once, before the phone starts: their services are registered at every
  // start and reset of it.
  PluginSet plugins;
  for (const std::string& given : inv.plugins)
    if (Status st = plugins.load(given); !st) {
      err << "phonesim: --plugin: " << st.error() << "\n";
      return kBadInput;
    }
  SimulatorOptions options;
  if (!inv.plugins.empty()) options.more_services.push_back(plugins.registrar());
  if (inv.heap_size) options.heap_size = inv.heap_size;
  options.drives = inv.drives;
  if (inv.drive_quota) options.drive_quota = *inv.drive_quota;
  options.memcheck = inv.memcheck.value_or(inv.strict);
  if (inv.cpu_per_second) options.cpu_per_second = *inv.cpu_per_second;
  if (inv.screen_width) options.screen_width = inv.screen_width, options.screen_height = inv.screen_height;
  Result<std::unique_ptr<Simulator>> sim = Simulator::create(options);
  if (!sim) {
    err << "phonesim: " << sim.error() << "\n";
    return kBadInput;
  }
  if (inv.list_services) {
    out << list_services(**sim);
    return kCompleted;
  }
  if (Status st = add_symbol_files(**sim, inv, err); !st) {
    err << "phonesim: --symbols: " << st.error() << "\n";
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
  // An output file that cannot be written is found out before the run, not after it.
  CoverageFiles coverage_files;
  if (Status st = coverage_files.open(inv); !st) {
    err << "phonesim: " << st.error() << "\n";
    return kBadInput;
  }
  std::unique_ptr<Coverage> coverage;
  if (coverage_files.wanted()) coverage = std::make_unique<Coverage>(**sim);
  Result<std::unique_ptr<ProfileFiles>> profile = ProfileFiles::open(**sim, inv);
  if (!profile) {
    err << "phonesim: " << profile.error() << "\n";
    return kBadInput;
  }
  Run r(**sim, inv, out, err);
  int rc = r.go();
  if (*profile)
    if (Status st = (*profile)->finish(out); !st) {
      err << "phonesim: " << st.error() << "\n";
      if (rc == kCompleted) rc = kBadInput;
    }
  if (coverage) {
    if (Status st = coverage_files.write(*coverage, out); !st) {
      err << "phonesim: " << st.error() << "\n";
      if (rc == kCompleted) rc = kBadInput;
    }
  }
  if (!inv.junit.empty()) {
    if (Status st = write_junit(inv.junit, r.junit_suite(rc)); !st) {
      err << "phonesim: --junit: " << st.error() << "\n";
      // A run whose report is lost must not pass unseen in CI.
      if (rc == kCompleted) rc = kBadInput;
    }
  }
  if (stub) stub->finish(rc);
  return rc;
}

}  // namespace phonesim::cli
