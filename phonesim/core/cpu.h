// The ARM CPU of the simulated phone, over the unicorn engine. It runs guest code on behalf of
// the firmware (host-to-guest calls, nested inside service handlers when the firmware calls back
// into an applet), hands every SWI to the firmware, and turns memory faults, CPU exceptions and
// handlers that never return into one recorded Fault.
#pragma once

#include <array>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fault.h"
#include "result.h"

struct uc_struct;
struct uc_context;

namespace phonesim {

class Cpu {
 public:
  struct Hooks {
    // A SWI in ARM state: the 24-bit number and the instruction's address.
    std::function<void(uint32_t number, uint32_t pc)> swi;
    // Turns a fault into its report: fills `where`, may reclassify (released image) and
    // attaches the last service calls.
    std::function<void(Fault&, uint32_t address)> annotate;
  };

  static Result<std::unique_ptr<Cpu>> open(Hooks hooks);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  enum Prot : uint32_t { kNone = 0, kRead = 1, kWrite = 2, kExec = 4, kAll = 7 };
  // Maps a range onto one host buffer of the Cpu's, which the host reads and writes directly.
  // unicorn changes the protection of part of a mapping by splitting it; a range mapped in
  // pieces of `piece` bytes (a multiple of the page size) splits one piece at a time.
  Status map(uint32_t address, uint32_t size, uint32_t prot, uint32_t piece = 0);
  // Maps a read-write range that never holds code, such as the stack, whose guest loads and
  // stores the Cpu answers from its host buffer. unicorn 2.0.1 sends every guest store to
  // ordinary memory down a path that looks for translated code to drop and allocates on the way
  // (about 100 ns a store); answered accesses cost about 35 ns a store and 28 ns a load (against
  // next to nothing for a load from ordinary memory), which pays where the guest stores about
  // as often as it loads. Host reads and writes go to the buffer as for map().
  Status map_data(uint32_t address, uint32_t size);
  // Maps a range that the guest and the host see as unmapped memory: every access faults as
  // it would there. unicorn, after each run, looks up the address just before the run's stop
  // address to drop code translated there; an unmapped page is looked up anew every time (about
  // a thousand instructions a run), a mapped one once. The page below the firmware's return
  // trap is such a range.
  Status map_guard(uint32_t address, uint32_t size);
  Status protect(uint32_t address, uint32_t size, uint32_t prot);
  // Gives [address, address + size), a range protect() changed, its area's protection back. Each
  // protect() split a piece of the area, and unicorn keeps every split as a region of its own
  // until the region count overflows its tables: the pieces the range touches are mapped anew,
  // whole, and the other ranges still protected in them protected again.
  Status unprotect(uint32_t address, uint32_t size);
  // Regions unicorn holds for the areas and guards now, for the tests of many loads.
  size_t region_count() const;
  // Drops translated code for a range whose bytes the host rewrote.
  void forget_code(uint32_t begin, uint32_t end);

  bool read(uint32_t address, void* out, size_t n) const;
  bool write(uint32_t address, const void* data, size_t n);
  std::optional<uint32_t> read32(uint32_t address) const {
    uint32_t v;
    if (const Area* a = area_of(address, 4)) {
      std::memcpy(&v, a->host + (address - a->address), 4);
      return v;
    }
    if (!read(address, &v, 4)) return std::nullopt;
    return v;
  }
  bool write32(uint32_t address, uint32_t v) { return write(address, &v, 4); }

  uint32_t reg(int unicorn_reg) const;
  void set_reg(int unicorn_reg, uint32_t v);
  uint32_t sp() const;
  uint32_t lr() const;
  uint32_t pc() const;

  // Argument i of the procedure call in progress at a SWI: r0-r3, then the caller's stack.
  std::optional<uint32_t> arg(unsigned i) const;
  // The registers a service call reads, in one go: r0-r3, sp and lr. At a SWI they come from the
  // read that found the SWI, since unicorn's register reads cost about 12 ns each.
  struct CallRegisters {
    uint32_t r[4];
    uint32_t sp, lr;
  };
  CallRegisters call_registers() const;
  void set_result(uint32_t v);

  // Brings the CPU back to its state after open() and the maps: registers, zeroed memory, every
  // mapping's first protection, no translated code, no fault, no instructions counted. Refused
  // while guest code runs. A debugger stays attached.
  Status reset();

  // Calls guest code at `address` (bit 0 set: Thumb) with the given arguments, the fifth and
  // later on the stack, and a return address in firmware code. Runs nested when called from a
  // service handler; the CPU state of the interrupted code is restored afterwards. Returns r0,
  // or nothing when the run stopped on a fault.
  std::optional<uint32_t> call(uint32_t address, std::span<const uint32_t> args);
  unsigned depth() const { return depth_; }

  // Records the first fault and stops the emulation at every nesting level.
  void raise(Fault f);
  void raise(FaultKind kind, std::string what);
  const std::optional<Fault>& fault() const { return fault_; }
  bool halted() const { return fault_.has_value(); }

  // A debugger sees each instruction before it runs, each return of a call to the firmware's
  // return trap (as an instruction there, with the result still in r0) and the first fault as it
  // is raised, all with the guest's registers in place. It may hold the emulation inside these
  // callbacks while it serves its client, so a stop keeps every nested call as it is.
  struct DebugHooks {
    std::function<void(uint32_t pc)> instruction;
    std::function<void(const Fault&)> fault;
  };
  Status attach_debugger(DebugHooks hooks);
  void detach_debugger();

  // Calls `check` before every guest load and store that touches [begin, end), never for
  // instruction fetches or the host's own reads and writes. unicorn then takes the slow path
  // for guest memory accesses, so a watch costs time wherever the guest touches memory.
  // A check that finds a fault raises it. Returns the watch's handle for unwatch().
  using AccessCheck = void (*)(void* user, uint32_t address, unsigned size, bool write);
  Result<size_t> watch(uint32_t begin, uint32_t end, AccessCheck check, void* user);
  void unwatch(size_t handle);
  // Called with each translated block the guest runs (address, size in bytes): line coverage.
  using BlockObserver = void (*)(void* context, uint32_t address, uint32_t size);
  void observe_blocks(BlockObserver observer, void* context) { observer_ = observer, observer_context_ = context; }
  // The same for the instruction profile, which may run beside the coverage.
  void profile_blocks(BlockObserver observer, void* context) { profiler_ = observer, profiler_context_ = context; }
  // What instructions() counts for a block of `size` bytes: the ARM instructions it spans.
  static constexpr uint64_t instructions_in(uint32_t size) { return (size + 3) / 4; }

  void set_instruction_limit(uint64_t n) { limit_ = n; }
  uint64_t instruction_limit() const { return limit_; }
  uint64_t instructions() const { return executed_; }

 private:
  explicit Cpu(Hooks hooks) : hooks_(std::move(hooks)) {}
  friend struct CpuCallbacks;

  // What the access callbacks of a map_data() range see, kept apart from the areas, which move.
  struct Window {
    uint8_t* host;
    uint32_t size;
    const bool* probing;  // the Cpu's probing_: a probe's stores are dropped
  };

  // A mapped range and the host buffer behind it.
  struct Area {
    uint32_t address = 0, size = 0, prot = 0, piece = 0;
    uint8_t* host = nullptr;
    bool reprotected = false;  // protect() changed part of it since it was mapped
    Window* window = nullptr;  // map_data(): the guest's accesses come to the Cpu
    uint32_t splits = 0;       // protect() calls since then, each splitting a piece at most twice
    // Executable areas: per page, the span [first, end) of the bytes the guest ran code from
    // (page offsets; first == end: none), so that host writes beside the code skip unicorn.
    std::vector<std::pair<uint16_t, uint16_t>> code;
  };
  // The area holding [address, address + n), if one holds all of it. Reads come in runs on one
  // area (a record, a text, the stacked arguments): the last one found is looked at first.
  const Area* area_of(uint32_t address, size_t n) const {
    if (last_area_ < areas_.size() && holds(areas_[last_area_], address, n)) return &areas_[last_area_];
    for (size_t i = 0; i < areas_.size(); ++i)
      if (holds(areas_[i], address, n)) {
        last_area_ = i;
        return &areas_[i];
      }
    return nullptr;
  }
  static bool holds(const Area& a, uint32_t address, size_t n) {
    return address - a.address < a.size && n <= a.size - (address - a.address);
  }
  void note_code(uint32_t address, uint32_t size);
  bool touches_code(const Area& a, uint32_t address, size_t n) const;
  Status map_pieces(const Area& a);
  Status add_area(Area a, bool answered);

  // Finds the instruction behind a memory fault of `type` (unicorn's uc_mem_type) at `address`
  // and leaves the pc on it.
  uint32_t faulting_instruction(int type, uint32_t address);
  struct PendingFault {
    Fault fault;
    int type;
    uint32_t address;
  };
  struct SavedBytes {
    uint32_t address;
    std::vector<uint8_t> bytes;
  };
  std::optional<PendingFault> pending_;  // a memory fault, raised when its run has stopped
  bool probing_ = false;
  std::optional<std::pair<int, uint32_t>> probe_hit_;  // the access a probe faulted on
  std::vector<SavedBytes> probe_saved_;
  std::pair<uint32_t, uint32_t> last_block_{0, 0};  // the block entered last: address, size

  uc_struct* uc_ = nullptr;
  std::vector<Area> areas_;
  std::vector<std::pair<uint32_t, uint32_t>> guards_;  // map_guard() ranges: address, size
  bool in_guard(uint32_t address, size_t n) const {
    for (const auto& [at, size] : guards_)
      if (address < uint64_t(at) + size && at < uint64_t(address) + n) return true;
    return false;
  }
  mutable size_t last_area_ = 0;  // where area_of() found the last range
  std::vector<std::unique_ptr<Window>> windows_;
  std::array<std::pair<uint32_t, uint32_t>, 64> noted_{};  // blocks (address, size) in the spans
  uc_context* initial_ = nullptr;  // the registers before the first call
  uint32_t initial_mode_ = 0;
  uint32_t mode_ = 0;  // the processor mode the last call from the top level left
  // The registers at the SWI being served, until a register is written or guest code runs.
  CallRegisters at_swi_{};
  bool at_swi_valid_ = false;
  Hooks hooks_;
  std::optional<Fault> fault_;
  unsigned depth_ = 0;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> protected_;  // address -> size, protection
  std::vector<uc_context*> saved_;      // the interrupted state of each nested call
  std::vector<uint64_t> frame_start_;   // executed_ when each nested call began
  uint64_t executed_ = 0;
  uint64_t limit_ = 20'000'000;
  struct Watch {
    AccessCheck check;
    void* user;
    size_t hook;
  };
  std::vector<std::unique_ptr<Watch>> watches_;
  BlockObserver observer_ = nullptr;
  void* observer_context_ = nullptr;
  BlockObserver profiler_ = nullptr;
  void* profiler_context_ = nullptr;
  DebugHooks debug_;
  DebugHooks retired_;     // a debugger detaches from inside its own callbacks: keep them alive
  size_t debug_hook_ = 0;  // unicorn's handle of the per-instruction hook; 0 = none
};

}  // namespace phonesim
