// The simulated phone: memory, CPU, heap, clock, timers, processes and the firmware's service
// table, driven by events from outside (load an image, send a message, let time pass, end a
// process, open the task list). Each event runs to completion: the handlers it calls, the
// processes that end on the way and the fw_run_later routines they leave behind.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"
#include "cpu.h"
#include "cpu_budget.h"
#include "drives.h"
#include "fault.h"
#include "fonts.h"
#include "guest_records.h"
#include "heap.h"
#include "image_symbols.h"
#include "memory_map.h"
#include "resources.h"
#include "result.h"
#include "service_table.h"
#include "timer_queue.h"
#include "trace.h"

namespace phonesim {

class Simulator;

// What the firmware calls an applet's code for, as the instruction profile tells the calls apart.
enum class GuestCallKind : uint8_t { Main, Message, Redraw, Timer, Other };

// Told of every call from the firmware into guest code (its end too, returned or stopped by a
// fault) and of every service call, for the instruction profile. Set only while a profile is
// taken: a run without one pays a test of a null pointer.
struct CallObserver {
  void (*call)(void* context, uint32_t address, GuestCallKind kind) = nullptr;
  void (*returned)(void* context) = nullptr;
  void (*service)(void* context, std::string_view name, uint32_t pc) = nullptr;
  void (*service_done)(void* context) = nullptr;
  void* context = nullptr;
};

struct SimulatorOptions {
  uint32_t heap_size = layout::kDefaultHeapSize;
  std::vector<DriveOption> drives;  // a drive that is not given does not exist
  uint32_t screen_width = 132;
  uint32_t screen_height = 176;
  uint64_t instruction_limit = 20'000'000;  // per guest call, nested calls included
  size_t trace_capacity = 4096;             // service calls kept for reading and reports
  uint64_t drive_quota = 64ull << 20;       // bytes applets may add to the drives' files in a run
  // Services beyond the firmware's own parts (plugins'), registered after them at every start
  // and reset; one that clashes with an entry already there fails the start.
  std::vector<std::function<Status(Simulator&)>> more_services;
  // The memory checker: red zones around heap blocks, a quarantine for released ones, every
  // guest access to the heap checked, service buffers held to one block (memcheck.h).
  bool memcheck = false;
  uint64_t cpu_per_second = CpuBudget::kDefaultPerSecond;  // the phone's instructions in a second
};

struct LoadedImage {
  int id = 0;
  std::string name;
  uint32_t block = 0;         // address of the image's memory block (its ELF_BEGIN)
  uint32_t size = 0;          // bytes of the block
  uint32_t entry = 0;         // address of `main`
  size_t relocations = 0;
  uint64_t heap_mark = 0;     // the heap's mark just before the block was allocated
  uint32_t main_result = 0;
  bool released = false;
  int released_by = -1;  // the image whose call released the block; -1 the firmware
  // Its functions and source lines: its own, or those of the --symbols file it matched; none
  // for a reduced image without one.
  std::shared_ptr<const symbols::ImageSymbols> symbols;
};

struct ProcessInfo {
  uint32_t id = 0;
  uint32_t record = 0;      // the CsmRecord the firmware allocated
  uint32_t descriptor = 0;  // the applet's CsmDescriptor
  int image = -1;           // image holding the descriptor
  uint32_t current_word_at_creation = 0;  // queue's current-process word seen by fw_create_process
  bool created_under_lock = false;
  bool ending = false;
};

struct TaskEntry {
  uint32_t id = 0;
  std::u16string name;
  std::string name_utf8;
  int image = -1;
};

class Simulator;

// A firmware area that keeps state of its own (files, phone state, sound, GUI pages, screen).
// Areas are owned by the simulator, hear of images being unloaded (to report what an applet
// left open), tell what they hold and add their lines to the status report.
class FirmwareArea {
 public:
  virtual ~FirmwareArea() = default;
  // The image's block has just been released; report what it left behind with sim.warn().
  virtual void on_image_released(Simulator&, const LoadedImage&) {}
  // The process is ending (asked or imposed) and its close handler has not run yet.
  virtual void on_process_ending(Simulator&, const ProcessInfo&) {}
  // Appends what the area holds now and the states it keeps (resources.h): what `expect
  // clean`, the run's summary, the status lines and the window read of it.
  virtual void resources(const Simulator&, std::vector<Resource>&) const {}
  // Appends "name: value" lines for the status report.
  virtual void status(std::string&) const {}
};

class Simulator {
 public:
  static constexpr int16_t kRefreshCode = 1009;  // the task list's "refresh your name" message
  static constexpr uint32_t kFirmwareRecordBytes = 40;
  // Bounds on the fw_run_later routines after one event: how many may wait at once, how many
  // run before the firmware takes the event as a loop, and the instructions they share (a
  // handler's own limit, so that routines which each return in time cannot add up to a hang).
  static constexpr size_t kMaxRunLaterPending = 1000;
  static constexpr size_t kMaxRunLaterPerEvent = 10'000;
  // Processes at once: fw_create_process answers 0 past it, as the firmware's full table does,
  // and the first refusal is a warning.
  static constexpr size_t kMaxProcesses = 1000;

  static Result<std::unique_ptr<Simulator>> create(const SimulatorOptions& options = {});
  ~Simulator();

  // --- events from outside ---
  Result<int> load_file(const std::string& path);
  Result<int> load_image(std::span<const uint8_t> file, const std::string& name);
  Result<uint32_t> send_message(uint32_t pid, int16_t code, uint32_t param, uint32_t data = 0);
  Status advance(uint64_t ticks);
  Status end_process(uint32_t pid);
  // Sends message 1009 with parameter 1 to every process, then lists them by display name.
  Result<std::vector<TaskEntry>> task_list();
  // A call into guest code from the firmware's top level, e.g. for tests of guest routines.
  Result<uint32_t> call(uint32_t address, std::vector<uint32_t> args = {});

  // Brings the phone back to its state after create(), with the same options, in a fraction of
  // the time a new one takes: memory and its protections, CPU, heap ledger, clock, timers,
  // processes, images, trace, warnings, every firmware area (screen, pages, phone state, sound,
  // timeline, files: those still open are closed). A fault is forgotten; a debugger stays.
  // Refused from inside a guest call.
  Status reset();
  // The fonts a reset phone's screen takes over from before (for the drawing services).
  std::unique_ptr<Fonts> take_kept_fonts() { return std::move(kept_fonts_); }

  // --- state ---
  const std::vector<LoadedImage>& images() const { return images_; }
  const LoadedImage* image_holding(uint32_t address) const;
  const std::vector<ProcessInfo>& processes() const { return processes_; }
  const ProcessInfo* process(uint32_t pid) const;
  Result<std::u16string> display_name(uint32_t pid) const;
  uint32_t current_process_word() const;
  uint32_t first_process_word() const;
  bool sched_locked() const { return lock_frame_ != 0; }
  size_t pending_run_later() const { return run_later_.size(); }
  uint32_t free_ram() const;
  void set_free_ram(std::optional<uint32_t> bytes) { free_ram_override_ = bytes; }
  // Things worth telling the applet author that do not stop the run (leaks at unload).
  const std::vector<std::string>& warnings() const { return warnings_; }
  // Warnings quote what applets named (paths, texts): kept escaped, and at most kMaxWarnings.
  static constexpr size_t kMaxWarnings = 1000;
  // Heap blocks that resources() and the unload warnings name one by one; the rest are told in
  // one entry with their count, so that a heap full of millions of blocks costs a look at a
  // hundred of them.
  static constexpr size_t kListedBlocks = 100;
  void warn(std::string text);
  // Heap, processes and every area's lines, for the `status` step.
  std::string status_report() const;
  // The processes, the images still loaded and the live heap blocks, then what every area
  // reports (resources.h).
  std::vector<Resource> resources() const;

  // The firmware areas with state; each registers itself while its services are registered.
  template <class T>
  T* area() const {
    for (const auto& a : areas_)
      if (T* t = dynamic_cast<T*>(a.get())) return t;
    return nullptr;
  }
  template <class T>
  T& add_area(std::unique_ptr<T> a) {
    T& ref = *a;
    areas_.push_back(std::move(a));
    return ref;
  }
  const SimulatorOptions& options() const { return options_; }

  Cpu& cpu() { return *cpu_; }
  Heap& heap() { return heap_; }
  const Heap& heap() const { return heap_; }
  Trace& trace() { return trace_; }
  const Trace& trace() const { return trace_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  TimerQueue& timers() { return timers_; }
  const CpuBudget& cpu_budget() const { return budget_; }
  const ServiceTable& services() const { return services_; }

  bool halted() const { return cpu_->halted(); }
  const std::optional<Fault>& fault() const { return cpu_->fault(); }
  std::string fault_report() const;
  std::string describe_address(uint32_t address) const;
  // A call site (a guest address) as reports show it; the one place that turns sites into text.
  std::string describe_site(uint32_t address) const;

  // --- source level (source_sites.cpp) ---
  // The full image of images loaded later: one whose loadable bytes are theirs names their code.
  void add_symbols(std::shared_ptr<const symbols::ImageSymbols> full) { symbol_files_.push_back(std::move(full)); }
  // "FUNCTION (FILE:LINE)" for code of an image with symbols; otherwise as describe_address().
  std::string describe_code(uint32_t address) const;
  // "FUNCTION (FILE:LINE)" when the image holding `address` has symbols; "" otherwise.
  std::string source_of(uint32_t address) const;
  // A resource's allocation site as a leftover names it, "FILE:LINE in FUNCTION"; "" without
  // symbols, and the reports stay as they were.
  std::string site_text(uint32_t site) const;
  // ", allocated at FILE:LINE in FUNCTION" for a warning; "" without symbols.
  std::string allocated_at(uint32_t site) const;
  // The author's call site of a service called at `pc` (its SWI) with return address `lr`: the
  // SWI itself when it is issued inline, the call of the stub when the SWI is a runtime stub's
  // (`swi` then `bx lr`) or a firmware routine's.
  uint32_t call_site(uint32_t pc, uint32_t lr) const;

  // --- for the service handlers of the firmware parts ---
  Status add_service(ServiceEntry entry);
  void service_fault(ServiceCall& call, FaultKind kind, std::string what);
  int image_of_caller(const ServiceCall& call) const;

  uint32_t create_process(ServiceCall& call, uint32_t descriptor, const CsmDescriptor& d, uint32_t scratch);
  void release_block(ServiceCall& call, uint32_t address);
  void lock_sched(ServiceCall& call);
  void unlock_sched(ServiceCall& call);
  // Queues a routine for when the firmware regains control; a queue already holding
  // kMaxRunLaterPending routines stops the run instead.
  void run_later(ServiceCall& call, uint32_t routine);

  // --- for the firmware areas that call back into applets (GUI pages) ---
  // Calls guest code with the checks every handler gets; a fault during it names `context`.
  std::optional<uint32_t> guest_call(uint32_t address, std::span<const uint32_t> args, std::string context,
                                     GuestCallKind kind = GuestCallKind::Other);
  // The instruction profile's observer; nullptr: none.
  void observe_calls(const CallObserver* observer) { call_observer_ = observer; }
  // Runs an event from outside that an area defines (a key press, a redraw), then settles it.
  Status run_event(const std::function<void()>& body);
  // Sends a message inside the event in progress; nothing if the process is gone or ending.
  std::optional<uint32_t> deliver_message(uint32_t pid, int16_t code, uint32_t param, uint32_t data);
  // The process whose create, message or close handler runs now; 0 outside any.
  uint32_t running_process() const { return running_.empty() ? 0 : running_.back(); }

 private:
  Simulator() = default;
  Status init(const SimulatorOptions& options);
  Status init_firmware();

  void on_swi(uint32_t number, uint32_t pc);
  void annotate(Fault& f, uint32_t address) const;
  // The source-level lines of a fault report: where, the call site, the backtrace.
  std::vector<std::string> source_report(const Fault& f) const;
  void attach_symbols(LoadedImage& img, std::span<const uint8_t> file);
  std::vector<std::shared_ptr<const symbols::ImageSymbols>> symbol_files_;
  Status halted_status() const { return Error{fault_report()}; }

  // A call from the firmware into an applet handler, with the checks every handler gets.
  std::optional<uint32_t> handler_call(uint32_t address, std::span<const uint32_t> args,
                                       GuestCallKind kind = GuestCallKind::Other);
  const CallObserver* call_observer_ = nullptr;
  // After an event: end the processes that asked to end, run the fw_run_later routines.
  void settle();
  void end_asked_processes();
  void end_process_now(uint32_t pid);
  std::optional<uint32_t> dispatch_message(ProcessInfo& p, int16_t code, uint32_t param, uint32_t data);
  // Hands the blocks of released images back to the heap once none of their processes or
  // timers is left; a load calls it, so that a stale pointer faults as released until then.
  Status reclaim_released_images();
  void check_release(ServiceCall& call, const HeapBlock& block);

  SimulatorOptions options_;
  std::vector<std::unique_ptr<FirmwareArea>> areas_;
  std::unique_ptr<Cpu> cpu_;
  Heap heap_{0, 0};
  Trace trace_;
  Clock clock_;
  TimerQueue timers_;
  ServiceTable services_;
  std::vector<LoadedImage> images_;
  std::vector<ProcessInfo> processes_;
  std::deque<uint32_t> run_later_;
  std::vector<std::string> warnings_;
  std::optional<uint32_t> free_ram_override_;
  uint32_t next_pid_ = 1;
  bool process_table_full_told_ = false;
  std::vector<ProcessInfo>::iterator find_process(uint32_t pid);
  unsigned lock_frame_ = 0;  // nesting depth of the guest call that holds the lock; 0 = free
  uint32_t lock_pc_ = 0;
  std::vector<uint32_t> running_;          // pids of the handlers in progress, innermost last
  std::vector<std::string> call_context_;  // what the firmware was calling, for fault reports
  std::vector<uint32_t> entries_;          // addresses of the guest calls in progress, innermost last
  std::vector<uint32_t> fw_code_;          // the firmware code page while the parts register
  std::unique_ptr<Fonts> kept_fonts_;      // across a reset
  std::vector<std::unique_ptr<CallScratch>> scratch_;  // the service calls' buffers, per nesting level
  CpuBudget budget_;
  unsigned timed_events_ = 0;         // nonzero while a timer's event runs: its work is charged
  uint64_t services_served_ = 0;     // service calls so far, each charged to the budget
  std::vector<uint64_t> nested_work_;  // per guest call in progress: the work of the calls nested in it
  uint64_t work_done() const { return cpu_->instructions() + services_served_ * CpuBudget::kServiceCost; }
};

template <class T>
T* ServiceCall::area() const {
  return sim_.area<T>();
}

// The firmware parts; each adds its entries to the service table.
Status register_memory_services(Simulator& sim);
Status register_time_services(Simulator& sim);
Status register_process_services(Simulator& sim);
Status register_text_services(Simulator& sim);
Status register_string_services(Simulator& sim);
Status register_wide_string_services(Simulator& sim);
Status register_file_services(Simulator& sim);
Status register_phone_state_services(Simulator& sim);
Status register_sound_services(Simulator& sim);
Status register_gui_services(Simulator& sim);
Status register_drawing_services(Simulator& sim);

}  // namespace phonesim
