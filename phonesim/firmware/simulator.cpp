#include "simulator.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capped_read.h"
#include "drawing.h"
#include "guest_text.h"
#include "image_loader.h"
#include "memcheck.h"
#include "service_numbers.h"
#include "wide_text.h"
#include "hex_text.h"

static_assert(std::endian::native == std::endian::little,
              "guest records are copied byte for byte; the host must be little-endian");

namespace phonesim {

namespace {

constexpr uint32_t kUndefined = 0xE7F000F0;  // permanently undefined ARM instruction
constexpr uint32_t kSwiOp = 0xEF000000;
constexpr uint32_t kBxLr = 0xE12FFF1E;
constexpr uint32_t kHeapPiece = 256 * 1024;
constexpr uint32_t kMaxHeapPieces = 64;

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Result<std::unique_ptr<Simulator>> Simulator::create(const SimulatorOptions& options) {
  std::unique_ptr<Simulator> sim(new Simulator());
  if (Status s = sim->init(options); !s) return Error{s.error()};
  return sim;
}

Simulator::~Simulator() = default;

Status Simulator::init(const SimulatorOptions& options) {
  if (options.heap_size < layout::kPageSize || options.heap_size > layout::kMaxHeapSize ||
      options.heap_size % layout::kPageSize)
    return Error{"the heap size must be a multiple of 1024 bytes between 1 KiB and 64 MiB"};
  options_ = options;

  Cpu::Hooks hooks;
  hooks.swi = [this](uint32_t number, uint32_t pc) { on_swi(number, pc); };
  hooks.annotate = [this](Fault& f, uint32_t address) { annotate(f, address); };
  Result<std::unique_ptr<Cpu>> cpu = Cpu::open(std::move(hooks));
  if (!cpu) return Error{cpu.error()};
  cpu_ = std::move(*cpu);
  cpu_->set_instruction_limit(options.instruction_limit);
  budget_ = CpuBudget(options.cpu_per_second);

  // unicorn changes the protection of part of a mapping by splitting it, which copies the whole
  // mapping: the heap is mapped in pieces, so that revoking a released image's pages copies one
  // piece rather than the heap, at every unload.
  const uint32_t piece = std::max(kHeapPiece, (options.heap_size / kMaxHeapPieces + layout::kPageSize - 1) &
                                                  ~(layout::kPageSize - 1));
  for (Status s : {cpu_->map(layout::kHeapBase, options.heap_size, Cpu::kAll, piece),
                   cpu_->map_data(layout::kStackBase, layout::kStackSize),
                   cpu_->map(layout::kFwDataBase, layout::kFwDataSize, Cpu::kRead | Cpu::kWrite),
                   cpu_->map_guard(layout::kFwCodeBase - layout::kPageSize, layout::kPageSize),
                   cpu_->map(layout::kFwCodeBase, layout::kFwCodeSize, Cpu::kRead | Cpu::kExec)})
    if (!s) return s;
  if (Status s = init_firmware(); !s) return s;
  // The watch holds the simulator, whose heap stays in place across resets.
  return options.memcheck ? watch_heap(*this) : Status{};
}

// Everything above the bare machine, on zeroed memory: the books, the firmware's records and
// code, and every part's services and state.
Status Simulator::init_firmware() {
  heap_ = Heap(layout::kHeapBase, options_.heap_size, options_.memcheck);
  heap_.name_sites_with([this](uint32_t a) { return describe_site(a); });
  trace_ = Trace(options_.trace_capacity);

  // Firmware code: anything but the routine stubs is an undefined instruction, so a stray jump
  // into the page stops with a report instead of running on. The page is read-only to the guest,
  // and unicorn opens it for writing (a costly change of its memory map) at every host write:
  // the stubs are gathered here and the page written once, when every part has registered.
  fw_code_.assign(layout::kFwCodeSize / 4, kUndefined);

  cpu_->write32(layout::kProcessRoot + 8, layout::kProcessQueue);
  cpu_->write32(layout::kProcessQueue + 4, layout::kLauncherProcess);
  cpu_->write32(layout::kProcessQueue + 8, layout::kIdleProcess);

  for (auto part : {register_memory_services, register_time_services, register_process_services,
                    register_text_services, register_string_services,
                    register_wide_string_services, register_file_services, register_phone_state_services,
                    register_sound_services, register_drawing_services, register_gui_services})
    if (Status s = part(*this); !s) return s;
  for (const auto& more : options_.more_services)
    if (Status s = more(*this); !s) return s;
  cpu_->write(layout::kFwCodeBase, fw_code_.data(), layout::kFwCodeSize);
  cpu_->forget_code(layout::kFwCodeBase, layout::kFwCodeBase + layout::kFwCodeSize);
  fw_code_.clear();
  return {};
}

Status Simulator::reset() {
  if (cpu_->depth()) return Error{"the phone cannot be reset from inside a guest call"};
  if (Status s = cpu_->reset(); !s) return s;
  // The fonts are the one thing kept: files read once, and glyphs that render the same.
  if (ScreenArea* screen = area<ScreenArea>()) kept_fonts_ = screen->take_fonts();
  areas_.clear();  // the file system closes the files still open
  services_.clear();
  clock_ = Clock();
  timers_ = TimerQueue();
  images_.clear();
  processes_.clear();
  run_later_.clear();
  warnings_.clear();
  free_ram_override_.reset();
  next_pid_ = 1;
  process_table_full_told_ = false;
  lock_frame_ = 0;
  lock_pc_ = 0;
  running_.clear();
  call_context_.clear();
  entries_.clear();
  budget_.reset();
  timed_events_ = 0;
  services_served_ = 0;
  nested_work_.clear();
  return init_firmware();
}

Status Simulator::add_service(ServiceEntry entry) {
  const uint32_t n = entry.number;
  const bool routine = bool(entry.call);
  if (Status s = services_.add(std::move(entry)); !s) return s;
  if (routine && n < layout::kStubCount) {
    const uint32_t stub[2] = {kSwiOp | n, kBxLr};
    const uint32_t word = (layout::stub_address(n) - layout::kFwCodeBase) / 4;
    if (!fw_code_.empty()) {
      std::copy(stub, stub + 2, fw_code_.begin() + word);
    } else {
      cpu_->write(layout::stub_address(n), stub, sizeof stub);
      cpu_->forget_code(layout::stub_address(n), layout::stub_address(n) + 8);
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Service dispatch

void Simulator::on_swi(uint32_t number, uint32_t pc) {
  ++services_served_;
  const bool value_form = svc::is_value_form(number);
  const ServiceEntry* e = number <= 0xFFFF ? services_.find(svc::entry_of(number)) : nullptr;
  if (!e || (!value_form && !e->call)) {
    Fault f;
    f.kind = FaultKind::UnknownService;
    f.what = e ? "service " + hex_short(number) + " has no routine, only a value form (" +
                     hex_short(number | svc::kValueForm) + ", " + e->value_name + ")"
               : "unknown service " + hex_short(number) +
                     ": no entry in the firmware's service table (a service of your phone that the kit does not "
                     "know is declared in the applet's SERVICES table and answered here by a plugin: --plugin LIB.so)";
    f.pc = pc;
    cpu_->raise(std::move(f));
    return;
  }

  // The record is filled in its place in the trace: a call allocates nothing for it.
  TraceRecord& r = trace_.push_new();
  const uint64_t seq = r.seq;
  r.tick = clock_.ticks();
  r.number = number;
  r.pc = pc;
  r.via_routine = layout::in_fw_code(pc);
  r.site = call_site(pc, cpu_->call_registers().lr);
  const ServiceSignature* sig = e->signature;
  r.signature = sig;
  // The profile sees the service from here to every return below, a fault's included.
  struct ServiceSeen {
    const CallObserver* o = nullptr;
    void begin(const CallObserver* observer, std::string_view name, uint32_t at) {
      if ((o = observer)) o->service(o->context, name, at);
    }
    ~ServiceSeen() {
      if (o) o->service_done(o->context);
    }
  } seen;

  if (value_form) {
    const uint32_t v = e->value ? e->value() : layout::stub_address(e->number);
    r.name = sig ? std::string_view(sig->value_name.empty() ? sig->name : sig->value_name)
                 : std::string_view(e->value_name.empty() ? e->name : e->value_name);
    seen.begin(call_observer_, r.name, pc);
    r.result = v;
    r.done = true;
    cpu_->set_result(v);
    return;
  }

  r.name = sig ? std::string_view(sig->name) : std::string_view(e->name);
  seen.begin(call_observer_, r.name, pc);
  r.argc = e->argc;
  r.returns = e->returns;
  const unsigned depth = cpu_->depth();
  if (scratch_.size() <= depth) scratch_.resize(depth + 1);
  if (!scratch_[depth]) scratch_[depth] = std::make_unique<CallScratch>();
  ServiceCall call(*this, *cpu_, *scratch_[depth], number, pc, cpu_->call_registers());
  for (unsigned i = 0; i < e->argc && i < r.args.size() && !halted(); ++i) r.args[i] = call.arg(i);
  if (halted()) return;

  // The entry's routine decodes the arguments by their kinds, then runs the handler, which may
  // run guest code that calls services in turn: `r` may be gone from the ring by its end.
  const uint32_t result = e->call(call);
  // When no call was recorded since, `r` is still where it was put.
  TraceRecord* t = !trace_.enabled() ? nullptr : trace_.total() == seq ? &r : trace_.find(seq);
  if (t && call.shown().kept) t->shown = call.shown();
  if (halted()) return;
  if (e->returns) cpu_->set_result(result);
  if (t) {
    const std::span<const uint32_t> read = call.read_args();
    t->argc = uint8_t(std::min<size_t>(std::max<size_t>(e->argc, read.size()), t->args.size()));
    for (size_t i = e->argc; i < t->argc; ++i) t->args[i] = read[i];
    t->result = result;
    // Most notes are short printable ASCII, which escaping and cutting would copy unchanged.
    t->note_form = call.note_form();
    if (call.note_form() != NoteForm::Text ||
        (call.note.size() <= kKeptNoteBytes &&
         std::all_of(call.note.begin(), call.note.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; })))
      t->note.assign(call.note);
    else
      t->note = kept_note(call.note);
    t->done = true;
  }
}

void Simulator::service_fault(ServiceCall& call, FaultKind kind, std::string what) {
  Fault f;
  f.kind = kind;
  const ServiceEntry* e = services_.find(svc::entry_of(call.number));
  f.what = (e ? e->name + (e->provider.empty() ? "" : " (" + e->provider + ")") : hex_short(call.number)) + ": " + what;
  f.pc = call.pc;
  cpu_->raise(std::move(f));
}

int Simulator::image_of_caller(const ServiceCall& call) const {
  // A SWI inside an image belongs to it; one in a firmware routine to whoever called the routine.
  // A routine tail-called by a handler returns straight to the firmware: then it belongs to
  // the image whose code the firmware called.
  const LoadedImage* img = image_holding(call.pc);
  if (!img) img = image_holding(call.caller);
  if (!img && call.caller == layout::kReturnTrap && !entries_.empty()) img = image_holding(entries_.back());
  return img ? img->id : -1;
}

// ---------------------------------------------------------------------------------------------
// Describing addresses and faults

const LoadedImage* Simulator::image_holding(uint32_t address) const {
  for (const LoadedImage& img : images_)
    if (address - img.block < img.size) return &img;
  return nullptr;
}

std::string Simulator::describe_address(uint32_t a) const {
  if (const LoadedImage* img = image_holding(a))
    return img->name + "+" + hex_short(a - img->block) +
           (!img->released          ? ""
            : img->released_by >= 0 ? ", released by " + images_[size_t(img->released_by)].name
                                    : ", released image");
  if (const HeapBlock* q = heap_.quarantined_containing(a))
    return "released image block " + describe_block(*q);
  if (a == layout::kReturnTrap) return "firmware, return from an applet call";
  if (layout::in_fw_code(a)) {
    if (a >= layout::kStubBase) {
      const uint32_t n = (a - layout::kStubBase) / 8;
      if (const ServiceEntry* e = services_.find(n); e && e->call) return "firmware routine " + e->name;
    }
    return "firmware code";
  }
  if (a >= layout::kFwDataBase && a < layout::kFwDataBase + layout::kFwDataSize) return "firmware data";
  if (a >= layout::kStackBase && a < layout::kStackTop) return "stack";
  if (a >= layout::kStackBase - layout::kPageSize * 4 && a < layout::kStackBase) return "below the stack (overflow)";
  if (const std::optional<HeapBlock> b = heap_.containing(a))
    return "heap block " + describe_block(*b) + "+" + hex_short(a - b->address);
  if (a < 0x10000) return "null page";
  return "";
}

// How far below the stack a fault near the stack pointer still counts as running off it.
constexpr uint32_t kStackOverflowReach = 16u << 20;

std::string Simulator::describe_site(uint32_t a) const {
  // FILE:LINE in FUNCTION where the image has line tables; else its offset in the image, with
  // the function's name where the symbol table gives one.
  const LoadedImage* img = image_holding(a);
  if (!img) return hex(a);
  const std::string text = site_text(a);
  if (text.find(':') != std::string::npos) return text;
  const std::string offset = img->name + "+" + hex_short(a - img->block);
  return text.empty() ? offset : offset + " in " + text;
}

void Simulator::annotate(Fault& f, uint32_t address) const {
  if (f.where.empty()) f.where = describe_address(f.pc);
  const HeapBlock* released = heap_.quarantined_containing(address);
  if (!released) released = heap_.quarantined_containing(f.pc);
  if (released && f.kind == FaultKind::Memory) {
    f.kind = FaultKind::ReleasedImage;
    f.what += ", inside the released image block " + describe_block(*released);
  }
  // Running off the guest stack lands in the unmapped pages below it, near the stack pointer:
  // a deep recursion's pushes, or a large local array's first store.
  const uint32_t sp = cpu_->sp();
  if (f.kind == FaultKind::Memory && address < layout::kStackBase && address >= layout::kStackBase - kStackOverflowReach &&
      uint64_t(address) + kStackOverflowReach >= sp && !f.what.starts_with("stack overflow")) {
    f.kind = FaultKind::MemoryCheck;
    f.what = "stack overflow: " + f.what + ", " + std::to_string(layout::kStackBase - address) +
             " bytes below the guest stack (" + hex(layout::kStackBase) + "-" + hex(layout::kStackTop) + "), sp " +
             hex(sp) + "; deepest frames: " + describe_address(f.pc) + ", called from " + describe_site(cpu_->lr() & ~1u);
    if (!entries_.empty()) f.what += ", in the firmware's call of " + describe_address(entries_.back() & ~1u);
  }
  if (f.last_calls.empty()) {
    f.last_calls = trace_.last(8);
    for (const TraceRecord& r : f.last_calls) f.last_call_sites.push_back(source_of(r.site));
  }
  if (f.source.empty()) f.source = source_report(f);
  // The CPU may annotate a fault twice (once where it stops, once when it records it).
  if (!call_context_.empty()) {
    const std::string during = " (during " + call_context_.back() + ")";
    if (!f.what.ends_with(during)) f.what += during;
  }
}

std::string Simulator::fault_report() const {
  return fault() ? format_fault(*fault()) : std::string("no fault");
}

// ---------------------------------------------------------------------------------------------
// Calls into applets and the end of an event

std::optional<uint32_t> Simulator::handler_call(uint32_t address, std::span<const uint32_t> args,
                                                GuestCallKind kind) {
  entries_.push_back(address);
  const uint64_t start = work_done();
  nested_work_.push_back(0);
  if (call_observer_) call_observer_->call(call_observer_->context, address, kind);
  std::optional<uint32_t> r = cpu_->call(address, args);
  if (call_observer_) call_observer_->returned(call_observer_->context);
  entries_.pop_back();
  // The call's work goes to its routine less what the calls nested in it did, which went to theirs.
  const uint64_t work = work_done() - start + CpuBudget::kEventCost;
  const uint64_t own = work - std::min(work, nested_work_.back());
  nested_work_.pop_back();
  if (!nested_work_.empty()) nested_work_.back() += work;
  if (timed_events_ && !budget_.charge(clock_.ticks() / Clock::kTicksPerSecond, address, own) && !halted()) {
    Fault f;
    f.kind = FaultKind::Runaway;
    f.what = budget_.report([this](uint32_t a) { return describe_address(a); });
    f.pc = address;
    cpu_->raise(std::move(f));
    return std::nullopt;
  }
  if (!halted() && lock_frame_ > cpu_->depth()) {
    Fault f;
    f.kind = FaultKind::SchedLock;
    f.what = "a handler returned with the scheduler still locked (fw_lock_sched at " + hex(lock_pc_) + ")";
    f.pc = lock_pc_;
    cpu_->raise(std::move(f));
    return std::nullopt;
  }
  return r;
}

void Simulator::run_later(ServiceCall& call, uint32_t routine) {
  if (run_later_.size() >= kMaxRunLaterPending) {
    call.fail(FaultKind::Runaway, std::to_string(kMaxRunLaterPending) +
                                      " routines are already waiting to run; an applet queues one or two");
    return;
  }
  run_later_.push_back(routine);
}

void Simulator::settle() {
  size_t ran = 0;
  const uint64_t start = cpu_->instructions();
  while (!halted()) {
    end_asked_processes();
    if (halted() || run_later_.empty()) break;
    const uint64_t used = cpu_->instructions() - start;
    if (ran >= kMaxRunLaterPerEvent || used > options_.instruction_limit) {
      // Each routine returns in time, but together they never let the event end.
      Fault f;
      f.kind = FaultKind::Runaway;
      f.what = "fw_run_later: the routines queued after one event ran " + std::to_string(ran) + " times and " +
               std::to_string(used) + " instructions (at most " + std::to_string(kMaxRunLaterPerEvent) +
               " routines sharing " + std::to_string(options_.instruction_limit) +
               " instructions) and still queue more";
      f.pc = run_later_.front();
      cpu_->raise(std::move(f));
      break;
    }
    const uint32_t routine = run_later_.front();
    run_later_.pop_front();
    ++ran;
    handler_call(routine, {});
  }
  if (!halted() && sched_locked()) {
    Fault f;
    f.kind = FaultKind::SchedLock;
    f.what = "the scheduler was still locked when the firmware regained control (fw_lock_sched at " + hex(lock_pc_) + ")";
    f.pc = lock_pc_;
    cpu_->raise(std::move(f));
  }
}

std::optional<uint32_t> Simulator::guest_call(uint32_t address, std::span<const uint32_t> args,
                                              std::string context, GuestCallKind kind) {
  call_context_.push_back(std::move(context));
  std::optional<uint32_t> r = handler_call(address, args, kind);
  call_context_.pop_back();
  return r;
}

Status Simulator::run_event(const std::function<void()>& body) {
  if (halted()) return halted_status();
  body();
  settle();
  if (halted()) return halted_status();
  return {};
}

Result<uint32_t> Simulator::call(uint32_t address, std::vector<uint32_t> args) {
  if (halted()) return Error{fault_report()};
  std::optional<uint32_t> r = handler_call(address, args);
  settle();
  if (halted()) return Error{fault_report()};
  return *r;
}

// ---------------------------------------------------------------------------------------------
// Loading

Result<int> Simulator::load_file(const std::string& path) {
  // An image that cannot fit the heap, or a file that never ends, is refused after reading at
  // most the heap's size: the size the file system states is believed only when it is too large.
  CappedRead file = read_capped(path, heap_.size());
  if (!file.ok) {
    switch (file.error) {
      case CappedReadError::Open: return Error{"cannot open " + path + ": " + file.why};
      case CappedReadError::NotRegular: return Error{path + " is not a regular file"};
      case CappedReadError::Read: return Error{"cannot read " + path + ": " + file.why};
      case CappedReadError::TooLarge:
        if (file.stated_size > heap_.size())
          return Error{base_name(path) + ": the file is " + std::to_string(file.stated_size) + " bytes, more than the " +
                       std::to_string(heap_.size()) + "-byte heap could hold"};
        return Error{base_name(path) + ": the file states " + std::to_string(file.stated_size) +
                     " bytes but reads more than the " + std::to_string(heap_.size()) + "-byte heap could hold"};
    }
  }
  return load_image(file.bytes, base_name(path));
}

Status Simulator::reclaim_released_images() {
  std::vector<uint32_t> done;
  for (const auto& entry : heap_.released_images()) {
    const uint32_t address = entry.first;
    const HeapBlock& block = entry.second;
    auto inside = [&](uint32_t a) { return a - address < block.reserved; };
    // A process, timer or queued routine of the old image could still reach its bytes: the
    // block stays revoked so that it faults as released rather than running the new image.
    bool pending = std::any_of(processes_.begin(), processes_.end(),
                               [&](const ProcessInfo& p) { return inside(p.descriptor) || p.image == block.image; });
    pending = pending || std::any_of(run_later_.begin(), run_later_.end(), inside);
    for (const ArmedTimer& t : timers_.armed_within(0, UINT32_MAX)) pending = pending || inside(t.record) || inside(t.callback);
    if (!pending) done.push_back(address);
  }
  for (uint32_t address : done) {
    const uint32_t size = heap_.released_images().at(address).reserved;
    if (Status s = cpu_->unprotect(address, size); !s) return s;
    cpu_->forget_code(address, address + size);
    heap_.reclaim_image(address);
  }
  return {};
}

Result<int> Simulator::load_image(std::span<const uint8_t> file, const std::string& name) {
  if (halted()) return Error{fault_report()};
  Result<LoadPlan> plan = plan_image(file);
  if (!plan) return Error{name + ": " + plan.error()};

  if (Status s = reclaim_released_images(); !s) return Error{name + ": " + s.error()};
  const int id = int(images_.size());
  const uint64_t mark = heap_.mark();
  const uint32_t block = heap_.alloc(plan->block_size, name, id, BlockKind::Image);
  if (!block)
    return Error{name + ": not enough free memory for its " + std::to_string(plan->block_size) + "-byte block"};
  const std::vector<uint8_t> bytes = build_block(*plan, file, block);
  cpu_->write(block, bytes.data(), bytes.size());
  cpu_->forget_code(block, block + heap_.find_live(block)->reserved);

  LoadedImage img;
  img.id = id;
  img.name = name;
  img.block = block;
  img.size = plan->block_size;
  img.entry = block + plan->entry;
  img.relocations = plan->relocations.size();
  img.heap_mark = mark;
  attach_symbols(img, file);
  images_.push_back(img);

  // `main` runs in the launcher, the process that started the applet.
  cpu_->write32(layout::kProcessQueue + 4, layout::kLauncherProcess);
  const uint32_t entry = img.entry;
  std::optional<uint32_t> r = handler_call(entry, {}, GuestCallKind::Main);
  settle();
  if (halted()) return Error{fault_report()};
  images_[id].main_result = *r;
  return id;
}

Result<uint32_t> Simulator::send_message(uint32_t pid, int16_t code, uint32_t param, uint32_t data) {
  if (halted()) return Error{fault_report()};
  auto it = find_process(pid);
  if (it == processes_.end()) return Error{"there is no process " + std::to_string(pid)};
  std::optional<uint32_t> r = dispatch_message(*it, code, param, data);
  settle();
  if (halted()) return Error{fault_report()};
  return *r;
}

Status Simulator::advance(uint64_t ticks) {
  if (halted()) return halted_status();
  const uint64_t target = clock_.ticks() + ticks;
  while (std::optional<ArmedTimer> t = timers_.pop_due(target)) {
    clock_.set_ticks(std::max(clock_.ticks(), t->due));
    const uint32_t arg = t->record;
    // What the phone's clock sets off is what its processor must keep up with; the events the
    // user sends (steps, keys, the task list) are bounded each on their own.
    ++timed_events_;
    handler_call(t->callback, std::span<const uint32_t>(&arg, 1), GuestCallKind::Timer);
    settle();
    --timed_events_;
    if (halted()) return halted_status();
  }
  clock_.set_ticks(target);
  return {};
}

Status Simulator::end_process(uint32_t pid) {
  if (halted()) return halted_status();
  if (!process(pid)) return Error{"there is no process " + std::to_string(pid)};
  end_process_now(pid);
  settle();
  if (halted()) return halted_status();
  return {};
}

Result<std::vector<TaskEntry>> Simulator::task_list() {
  if (halted()) return Error{fault_report()};
  std::vector<uint32_t> pids;
  for (const ProcessInfo& p : processes_) pids.push_back(p.id);
  for (uint32_t pid : pids) {
    if (!process(pid)) continue;  // ended by an earlier one's message
    auto r = send_message(pid, kRefreshCode, 1);
    if (!r) return Error{r.error()};
  }
  std::vector<TaskEntry> out;
  for (const ProcessInfo& p : processes_) {
    Result<std::u16string> name = display_name(p.id);
    if (!name) return Error{name.error()};
    out.push_back({p.id, *name, utf16_to_utf8(*name), p.image});
  }
  return out;
}

std::string Simulator::status_report() const {
  std::string out;
  out += "heap: " + std::to_string(heap_.live_count()) + " blocks, " + std::to_string(heap_.live_bytes()) +
         " bytes live, " + std::to_string(heap_.free_bytes()) + " bytes free\n";
  out += "processes:";
  if (processes_.empty()) out += " none";
  for (const ProcessInfo& p : processes_) out += " " + std::to_string(p.id);
  out += "\n";
  for (const auto& a : areas_) a->status(out);
  return out;
}

std::vector<Resource> Simulator::resources() const {
  std::vector<Resource> out;
  for (const ProcessInfo& p : processes_) {
    Result<std::u16string> name = display_name(p.id);
    Resource r{.kind = &resource::process, .id = p.id, .image = p.image, .process = p.id};
    // Display names come from the applet: shown cut and escaped.
    if (name) r.name = utf16_to_utf8(*name);
    r.description = std::to_string(p.id) + " " +
                    (name ? "\"" + shown_text(r.name) + "\"" : "(name unreadable: " + name.error() + ")");
    out.push_back(std::move(r));
  }
  for (const LoadedImage& img : images_)
    if (!img.released)
      out.push_back({.kind = &resource::image, .id = uint32_t(img.id), .name = img.name,
                     .description = img.name + " at " + hex(img.block), .image = img.id});
  for (const HeapBlock& b : heap_.live(kListedBlocks))
    out.push_back({.kind = &resource::heap_block, .id = b.address, .description = describe_block(b), .image = b.image});
  if (const size_t more = heap_.live_count() - std::min(heap_.live_count(), kListedBlocks))
    out.push_back({.kind = &resource::heap_block, .description = "and " + std::to_string(more) + " more", .count = more});
  for (const auto& a : areas_) a->resources(*this, out);
  return out;
}

void Simulator::warn(std::string text) {
  if (warnings_.size() > kMaxWarnings) return;
  warnings_.push_back(warnings_.size() == kMaxWarnings ? "more warnings follow; they are not kept"
                                                       : shown_text(text, kKeptNoteBytes));
}

uint32_t Simulator::free_ram() const { return free_ram_override_ ? *free_ram_override_ : heap_.free_bytes(); }

uint32_t Simulator::current_process_word() const {
  return cpu_->read32(layout::kProcessQueue + 4).value_or(0);
}

uint32_t Simulator::first_process_word() const {
  return cpu_->read32(layout::kProcessQueue + 8).value_or(0);
}

}  // namespace phonesim
