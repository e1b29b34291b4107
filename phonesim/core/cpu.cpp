#include "cpu.h"

#include <sys/mman.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "memory_map.h"

// unicorn 2.0.1 keeps a bitmap of the code on a page that the guest writes to, and does not
// free it when the page's region is unmapped (as a handed-back image block's heap piece is
// remapped): its own memory, lost at exit. Every program that runs guest code links this file.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast\n"; }
#endif
#elif defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast\n"; }
#endif

namespace phonesim {

namespace {

constexpr unsigned kMaxDepth = 32;
constexpr uint32_t kThumbBit = 1u << 5;
constexpr uint32_t kModeBits = 0x1F;

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llX", (unsigned long long)v);
  return buf;
}

const char* exception_name(uint32_t intno) {
  switch (intno) {
    case 1: return "undefined instruction";
    case 3: return "prefetch abort";
    case 4: return "data abort";
    case 5: return "interrupt request";
    case 6: return "fast interrupt request";
    case 7: return "breakpoint (BKPT)";
    default: return "exception";
  }
}

}  // namespace

struct CpuCallbacks {
  static void interrupt(uc_engine* uc, uint32_t intno, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    if (cpu.halted() || cpu.probing_) {
      uc_emu_stop(uc);
      return;
    }
    if (intno != 2) {
      cpu.raise(FaultKind::Cpu, std::string(exception_name(intno)) + " (exception " +
                                    std::to_string(intno) + ")");
      return;
    }
    uint32_t pc = 0;
    Cpu::CallRegisters& c = cpu.at_swi_;
    int regs[7] = {UC_ARM_REG_PC, UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,
                   UC_ARM_REG_R3, UC_ARM_REG_SP, UC_ARM_REG_LR};
    void* values[7] = {&pc, &c.r[0], &c.r[1], &c.r[2], &c.r[3], &c.sp, &c.lr};
    uc_reg_read_batch(uc, regs, values, 7);
    // The state register costs more to read than the other seven together, and only tells a
    // Thumb SWI: that one's halfword 0xDFnn leaves 0xD in the top of the word before the
    // return address, where an ARM SWI has its condition, which is 0xE (always) in applets.
    auto insn = cpu.read32(pc - 4);
    if (!insn || *insn >> 28 != 0xE) {
      if (cpu.reg(UC_ARM_REG_CPSR) & kThumbBit) {
        cpu.raise(FaultKind::Cpu, "SWI in Thumb state at " + hex(pc - 2) +
                                      ": firmware services are called by the ARM SWI instruction");
        return;
      }
    }
    if (!insn) {
      cpu.raise(FaultKind::Memory, "cannot read the SWI instruction at " + hex(pc - 4));
      return;
    }
    cpu.at_swi_valid_ = true;
    cpu.hooks_.swi(*insn & 0x00FFFFFF, pc - 4);
    cpu.at_swi_valid_ = false;
    if (cpu.halted()) uc_emu_stop(uc);
  }

  static void block(uc_engine* uc, uint64_t address, uint32_t size, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    if (cpu.probing_) return;
    cpu.last_block_ = {uint32_t(address), size};
    cpu.executed_ += Cpu::instructions_in(size);
    if (cpu.observer_) cpu.observer_(cpu.observer_context_, uint32_t(address), size);
    if (cpu.profiler_) cpu.profiler_(cpu.profiler_context_, uint32_t(address), size);
    cpu.note_code(uint32_t(address), size);
    if (cpu.halted()) {
      uc_emu_stop(uc);
      return;
    }
    if (!cpu.frame_start_.empty() && cpu.executed_ - cpu.frame_start_.back() > cpu.limit_)
      cpu.raise(FaultKind::Runaway, "the guest call did not return within " +
                                        std::to_string(cpu.limit_) + " instructions");
  }

  static void code(uc_engine*, uint64_t address, uint32_t, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    if (cpu.debug_.instruction && !cpu.halted() && !cpu.probing_) cpu.debug_.instruction(uint32_t(address));
  }

  // Guest accesses to a map_data() range. unicorn hands each access over within the range,
  // 1 to 8 bytes; the check keeps a bad offset from reaching past the buffer all the same.
  // Each size is a fixed copy, which the compiler makes one move: a call of memcpy for a
  // length known only at run time costs more than the rest of the callback.
  static uint64_t load(uc_engine*, uint64_t offset, unsigned size, void* user) {
    const auto& w = *static_cast<const Cpu::Window*>(user);
    if (offset > w.size || size > w.size - offset) return 0;
    const uint8_t* p = w.host + offset;
    switch (size) {
      case 1: return *p;
      case 2: return fixed_load<uint16_t>(p);
      case 4: return fixed_load<uint32_t>(p);
      case 8: return fixed_load<uint64_t>(p);
      default: {
        uint64_t v = 0;
        if (size <= sizeof v) std::memcpy(&v, p, size);
        return v;
      }
    }
  }

  static void store(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    const auto& w = *static_cast<const Cpu::Window*>(user);
    if (offset > w.size || size > w.size - offset || *w.probing) return;
    uint8_t* p = w.host + offset;
    switch (size) {
      case 1: *p = uint8_t(value); break;
      case 2: fixed_store(p, uint16_t(value)); break;
      case 4: fixed_store(p, uint32_t(value)); break;
      case 8: fixed_store(p, value); break;
      default:
        if (size <= sizeof value) std::memcpy(p, &value, size);
    }
  }

  template <class T>
  static uint64_t fixed_load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  template <class T>
  static void fixed_store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
  }

  static void watched(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* user) {
    const auto& w = *static_cast<const Cpu::Watch*>(user);
    w.check(w.user, uint32_t(address), unsigned(size), type == UC_MEM_WRITE);
  }

  static bool bad_memory(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    // A guard range is mapped without access, which unicorn reports as protected: it is
    // unmapped memory to everyone else, and so it is reported.
    if (cpu.in_guard(uint32_t(address), size_t(std::max(size, 1)))) {
      if (type == UC_MEM_READ_PROT) type = UC_MEM_READ_UNMAPPED;
      if (type == UC_MEM_WRITE_PROT) type = UC_MEM_WRITE_UNMAPPED;
      if (type == UC_MEM_FETCH_PROT) type = UC_MEM_FETCH_UNMAPPED;
    }
    std::string what;
    switch (type) {
      case UC_MEM_READ_UNMAPPED: what = "read of unmapped address "; break;
      case UC_MEM_WRITE_UNMAPPED: what = "write of unmapped address "; break;
      case UC_MEM_FETCH_UNMAPPED: what = "execution at unmapped address "; break;
      case UC_MEM_READ_PROT: what = "read of protected address "; break;
      case UC_MEM_WRITE_PROT: what = "write of read-only address "; break;
      case UC_MEM_FETCH_PROT: what = "execution at non-executable address "; break;
      default: what = "bad access at "; break;
    }
    if (cpu.probing_) {
      cpu.probe_hit_ = {type, uint32_t(address)};
      return false;
    }
    what += hex(address) + " (" + std::to_string(size) + " bytes)";
    // unicorn leaves the pc at the start of the translated block (the registers are those
    // before the faulting instruction): call() finds the instruction once the run has stopped.
    Fault f;
    f.kind = FaultKind::Memory;
    f.what = what;
    f.pc = cpu.pc();
    cpu.pending_ = Cpu::PendingFault{std::move(f), type, uint32_t(address)};
    uc_emu_stop(uc);
    return false;
  }

  // A probe's store to ordinary memory: its bytes are put back once the probe is over.
  static void probe_store(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user) {
    Cpu& cpu = *static_cast<Cpu*>(user);
    if (size <= 0 || size > 64) return;
    Cpu::SavedBytes saved{uint32_t(address), std::vector<uint8_t>(size_t(size))};
    if (cpu.read(uint32_t(address), saved.bytes.data(), saved.bytes.size())) cpu.probe_saved_.push_back(std::move(saved));
  }
};

Result<std::unique_ptr<Cpu>> Cpu::open(Hooks hooks) {
  std::unique_ptr<Cpu> cpu(new Cpu(std::move(hooks)));
  uc_err e = uc_open(UC_ARCH_ARM, UC_MODE_ARM, &cpu->uc_);
  if (e != UC_ERR_OK) return Error{std::string("cannot start the ARM emulator: ") + uc_strerror(e)};
  uc_hook h;
  if ((e = uc_hook_add(cpu->uc_, &h, UC_HOOK_INTR, (void*)&CpuCallbacks::interrupt, cpu.get(), 1,
                       0)) != UC_ERR_OK ||
      (e = uc_hook_add(cpu->uc_, &h, UC_HOOK_BLOCK, (void*)&CpuCallbacks::block, cpu.get(), 1,
                       0)) != UC_ERR_OK ||
      (e = uc_hook_add(cpu->uc_, &h, UC_HOOK_MEM_INVALID, (void*)&CpuCallbacks::bad_memory,
                       cpu.get(), 1, 0)) != UC_ERR_OK)
    return Error{std::string("cannot hook the ARM emulator: ") + uc_strerror(e)};
  if ((e = uc_context_alloc(cpu->uc_, &cpu->initial_)) != UC_ERR_OK || (e = uc_context_save(cpu->uc_, cpu->initial_)) != UC_ERR_OK)
    return Error{std::string("cannot save the ARM emulator's state: ") + uc_strerror(e)};
  cpu->initial_mode_ = cpu->mode_ = cpu->reg(UC_ARM_REG_CPSR) & kModeBits;
  return cpu;
}

Result<size_t> Cpu::watch(uint32_t begin, uint32_t end, AccessCheck check, void* user) {
  if (begin >= end) return Error{"an empty range to watch"};
  auto w = std::make_unique<Watch>(Watch{check, user, 0});
  uc_hook h;
  uc_err e = uc_hook_add(uc_, &h, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE, (void*)&CpuCallbacks::watched, w.get(),
                         begin, uint64_t(end) - 1);
  if (e != UC_ERR_OK) return Error{std::string("cannot watch guest memory: ") + uc_strerror(e)};
  w->hook = h;
  watches_.push_back(std::move(w));
  return size_t(h);
}

void Cpu::unwatch(size_t handle) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it)
    if ((*it)->hook == handle) {
      uc_hook_del(uc_, handle);
      watches_.erase(it);
      return;
    }
}

Status Cpu::attach_debugger(DebugHooks hooks) {
  detach_debugger();
  debug_ = std::move(hooks);
  uc_hook h;
  // begin > end: every address. Code translated before now has no call to the hook in it.
  uc_err e = uc_hook_add(uc_, &h, UC_HOOK_CODE, (void*)&CpuCallbacks::code, this, 1, 0);
  if (e != UC_ERR_OK) {
    debug_ = {};
    return Error{std::string("cannot hook the ARM emulator for a debugger: ") + uc_strerror(e)};
  }
  debug_hook_ = h;
  uc_ctl_remove_cache(uc_, 0, 0xFFFFFFFFu);
  return {};
}

void Cpu::detach_debugger() {
  if (debug_hook_) uc_hook_del(uc_, debug_hook_);
  debug_hook_ = 0;
  retired_ = std::move(debug_);
  debug_ = {};
}

Cpu::~Cpu() {
  for (uc_context* c : saved_) uc_context_free(c);
  if (initial_) uc_context_free(initial_);
  if (uc_) uc_close(uc_);
  for (const Area& a : areas_) munmap(a.host, a.size);  // unicorn ran on them until uc_close
}

Status Cpu::map_pieces(const Area& a) {
  if (a.window) {
    if (uc_err e = uc_mmio_map(uc_, a.address, a.size, &CpuCallbacks::load, a.window, &CpuCallbacks::store, a.window);
        e != UC_ERR_OK)
      return Error{"cannot map " + hex(a.address) + ": " + uc_strerror(e)};
    return {};
  }
  for (uint32_t at = 0; at < a.size; at += a.piece) {
    const uint32_t n = std::min(a.piece, a.size - at);
    if (uc_err e = uc_mem_map_ptr(uc_, a.address + at, n, a.prot, a.host + at); e != UC_ERR_OK)
      return Error{"cannot map " + hex(a.address + at) + ": " + uc_strerror(e)};
  }
  return {};
}

Status Cpu::map(uint32_t address, uint32_t size, uint32_t prot, uint32_t piece) {
  if (size == 0 || uint64_t(address) + size > 0x100000000ull) return Error{"cannot map " + hex(address) + ": bad size"};
  Area a;
  a.address = address;
  a.size = size;
  a.prot = prot;
  a.piece = piece && piece < size ? piece : size;
  if (prot & kExec) a.code.assign((size_t(size) + layout::kPageSize - 1) / layout::kPageSize, {0, 0});
  return add_area(std::move(a), false);
}

Status Cpu::map_data(uint32_t address, uint32_t size) {
  if (size == 0 || uint64_t(address) + size > 0x100000000ull) return Error{"cannot map " + hex(address) + ": bad size"};
  Area a;
  a.address = address;
  a.size = size;
  a.prot = kRead | kWrite;
  a.piece = size;
  return add_area(std::move(a), true);
}

Status Cpu::add_area(Area a, bool answered) {
  // Fresh anonymous pages read as zeros and take memory only once touched: a run that uses a
  // little of the 2 MiB heap pays for that little.
  void* host = mmap(nullptr, a.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (host == MAP_FAILED) return Error{"cannot map " + hex(a.address) + ": no host memory"};
  a.host = static_cast<uint8_t*>(host);
  if (answered) {
    windows_.push_back(std::make_unique<Window>(Window{a.host, a.size, &probing_}));
    a.window = windows_.back().get();
  }
  areas_.push_back(std::move(a));
  return map_pieces(areas_.back());
}

Status Cpu::map_guard(uint32_t address, uint32_t size) {
  if (size == 0 || uint64_t(address) + size > 0x100000000ull) return Error{"cannot map " + hex(address) + ": bad size"};
  // A range of device memory without a reader or a writer: every access is refused.
  if (uc_err e = uc_mmio_map(uc_, address, size, nullptr, nullptr, nullptr, nullptr); e != UC_ERR_OK)
    return Error{"cannot map " + hex(address) + ": " + uc_strerror(e)};
  guards_.push_back({address, size});
  return {};
}

Status Cpu::protect(uint32_t address, uint32_t size, uint32_t prot) {
  for (const Area& a : areas_)
    if (a.window && address < uint64_t(a.address) + a.size && a.address < uint64_t(address) + size)
      return Error{"cannot protect " + hex(address) + ": the range " + hex(a.address) + " keeps its protection"};
  uc_err e = uc_mem_protect(uc_, address, size, prot);
  if (e != UC_ERR_OK) return Error{"cannot protect " + hex(address) + ": " + uc_strerror(e)};
  for (Area& a : areas_)
    if (address < uint64_t(a.address) + a.size && a.address < uint64_t(address) + size) a.reprotected = true, ++a.splits;
  protected_[address] = {size, prot};
  return {};
}

Status Cpu::unprotect(uint32_t address, uint32_t size) {
  protected_.erase(address);
  const uint64_t end = uint64_t(address) + size;
  for (Area& a : areas_) {
    if (a.window || end <= a.address || address >= uint64_t(a.address) + a.size) continue;
    const uint32_t first = (std::max<uint64_t>(address, a.address) - a.address) / a.piece;
    const uint32_t last = uint32_t((std::min<uint64_t>(end, uint64_t(a.address) + a.size) - 1 - a.address) / a.piece);
    for (uint32_t i = first; i <= last; ++i) {
      const uint32_t at = a.address + i * a.piece;
      const uint32_t n = std::min(a.piece, a.size - i * a.piece);
      if (uc_err e = uc_mem_unmap(uc_, at, n); e != UC_ERR_OK)
        return Error{"cannot unmap " + hex(at) + ": " + uc_strerror(e)};
      if (uc_err e = uc_mem_map_ptr(uc_, at, n, a.prot, a.host + (at - a.address)); e != UC_ERR_OK)
        return Error{"cannot map " + hex(at) + ": " + uc_strerror(e)};
      // The ranges still protected keep their protection where they share the piece.
      for (const auto& [p, sp] : protected_) {
        const uint64_t lo = std::max<uint64_t>(p, at), hi = std::min<uint64_t>(uint64_t(p) + sp.first, uint64_t(at) + n);
        if (lo >= hi) continue;
        if (uc_err e = uc_mem_protect(uc_, uint32_t(lo), uint32_t(hi - lo), sp.second); e != UC_ERR_OK)
          return Error{"cannot protect " + hex(uint32_t(lo)) + ": " + uc_strerror(e)};
      }
    }
  }
  return {};
}

size_t Cpu::region_count() const {
  uc_mem_region* regions = nullptr;
  uint32_t count = 0;
  if (uc_mem_regions(uc_, &regions, &count) != UC_ERR_OK) return 0;
  uc_free(regions);
  return count;
}

void Cpu::note_code(uint32_t address, uint32_t size) {
  // The same few blocks run again and again; one already noted changes nothing.
  auto& seen = noted_[(address >> 2) % noted_.size()];
  if (seen.first == address && seen.second == size && size) return;
  seen = {address, size};
  constexpr uint32_t kPage = layout::kPageSize;
  // A block whose size unicorn does not give counts as the rest of its page and all of the
  // next, as far as a translated block reaches.
  const uint64_t end = size ? uint64_t(address) + size : (uint64_t(address) / kPage + 2) * kPage;
  for (Area& a : areas_) {
    if (a.code.empty() || address - a.address >= a.size) continue;
    for (uint64_t at = address; at < end && at < uint64_t(a.address) + a.size; at = (at / kPage + 1) * kPage) {
      auto& [first, stop] = a.code[(at - a.address) / kPage];
      const uint16_t lo = uint16_t(at % kPage);
      const uint16_t hi = uint16_t(std::min<uint64_t>(end - at / kPage * kPage, kPage));
      if (first == stop) {
        first = lo, stop = hi;
      } else {
        first = std::min(first, lo), stop = std::max(stop, hi);
      }
    }
    return;
  }
}

bool Cpu::touches_code(const Area& a, uint32_t address, size_t n) const {
  constexpr uint32_t kPage = layout::kPageSize;
  const uint64_t end = uint64_t(address) + n;
  for (uint64_t at = address; at < end; at = (at / kPage + 1) * kPage) {
    const auto [first, stop] = a.code[(at - a.address) / kPage];
    const uint64_t page = at / kPage * kPage;
    if (first != stop && at < page + stop && std::min<uint64_t>(end, page + kPage) > page + first) return true;
  }
  return false;
}

Status Cpu::reset() {
  if (depth_) return Error{"the CPU cannot be reset while guest code runs"};
  constexpr uint32_t kMaxSplits = 32;
  for (Area& a : areas_) {
    if (a.reprotected) {
      // Each protection change split a piece. A few splits cost nothing, and unmapping costs
      // more than the reset's other work together; many are dropped by mapping the area anew.
      if (a.splits <= kMaxSplits) {
        if (uc_err e = uc_mem_protect(uc_, a.address, a.size, a.prot); e != UC_ERR_OK)
          return Error{"cannot protect " + hex(a.address) + ": " + uc_strerror(e)};
      } else {
        if (uc_err e = uc_mem_unmap(uc_, a.address, a.size); e != UC_ERR_OK)
          return Error{"cannot unmap " + hex(a.address) + ": " + uc_strerror(e)};
        if (Status s = map_pieces(a); !s) return s;
        a.splits = 0;
      }
      a.reprotected = false;
    }
    std::memset(a.host, 0, a.size);
    // Translated code exists only where the spans say code ran (see write()).
    for (size_t page = 0; page < a.code.size(); ++page) {
      if (a.code[page].first == a.code[page].second) continue;
      size_t end = page + 1;
      while (end < a.code.size() && a.code[end].first != a.code[end].second) ++end;
      forget_code(a.address + uint32_t(page) * layout::kPageSize, a.address + uint32_t(end) * layout::kPageSize);
      page = end;
    }
    std::fill(a.code.begin(), a.code.end(), std::pair<uint16_t, uint16_t>{0, 0});
  }
  noted_.fill({0, 0});
  protected_.clear();
  uc_context_restore(uc_, initial_);
  mode_ = initial_mode_;
  at_swi_valid_ = false;
  fault_.reset();
  pending_.reset();
  frame_start_.clear();
  executed_ = 0;
  return {};
}

void Cpu::forget_code(uint32_t begin, uint32_t end) {
  uc_ctl_remove_cache(uc_, begin, end);
}

// The host reads guest memory straight from the buffers behind it, as unicorn's own reads do,
// past the page protections.
bool Cpu::read(uint32_t address, void* out, size_t n) const {
  if (n == 0) return true;
  if (uint64_t(address) + n > 0x100000000ull || in_guard(address, n)) return false;
  if (const Area* a = area_of(address, n)) {
    std::memcpy(out, a->host + (address - a->address), n);
    return true;
  }
  return uc_mem_read(uc_, address, out, n) == UC_ERR_OK;
}

// Writes over bytes the guest ran code from go through unicorn, which drops the code it
// translated from them; the others (data, and code pages beside their code) straight into the
// buffer. unicorn translates code only to run it, and every block that runs passes the block
// hook first, so the spans hold every byte that has translated code.
bool Cpu::write(uint32_t address, const void* data, size_t n) {
  if (n == 0) return true;
  if (uint64_t(address) + n > 0x100000000ull || in_guard(address, n)) return false;
  if (const Area* a = area_of(address, n); a && (a->code.empty() || !touches_code(*a, address, n))) {
    std::memcpy(a->host + (address - a->address), data, n);
    return true;
  }
  return uc_mem_write(uc_, address, data, n) == UC_ERR_OK;
}

uint32_t Cpu::reg(int r) const {
  uint32_t v = 0;
  uc_reg_read(uc_, r, &v);
  return v;
}

void Cpu::set_reg(int r, uint32_t v) {
  at_swi_valid_ = false;
  uc_reg_write(uc_, r, &v);
  if (r == UC_ARM_REG_CPSR && depth_ == 0) mode_ = reg(UC_ARM_REG_CPSR) & kModeBits;
}
uint32_t Cpu::sp() const { return reg(UC_ARM_REG_SP); }
uint32_t Cpu::lr() const { return reg(UC_ARM_REG_LR); }
uint32_t Cpu::pc() const { return reg(UC_ARM_REG_PC); }

std::optional<uint32_t> Cpu::arg(unsigned i) const {
  if (i < 4) return reg(UC_ARM_REG_R0 + int(i));
  return read32(sp() + 4 * (i - 4));
}

Cpu::CallRegisters Cpu::call_registers() const {
  if (at_swi_valid_) return at_swi_;
  CallRegisters c{};
  int regs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_SP, UC_ARM_REG_LR};
  void* values[6] = {&c.r[0], &c.r[1], &c.r[2], &c.r[3], &c.sp, &c.lr};
  uc_reg_read_batch(uc_, regs, values, 6);
  return c;
}

void Cpu::set_result(uint32_t v) { set_reg(UC_ARM_REG_R0, v); }

std::optional<uint32_t> Cpu::call(uint32_t address, std::span<const uint32_t> args) {
  if (halted()) return std::nullopt;
  if (depth_ >= kMaxDepth) {
    raise(FaultKind::Runaway, "firmware and applet calls nested deeper than " +
                                  std::to_string(kMaxDepth) + " levels");
    return std::nullopt;
  }
  at_swi_valid_ = false;
  // Only a nested call interrupts guest code whose state must come back; a call from the top
  // level starts from the state the last one left, unless that left another processor mode.
  if (depth_ > 0) {
    if (saved_.size() < depth_) {
      uc_context* ctx = nullptr;
      if (uc_context_alloc(uc_, &ctx) != UC_ERR_OK) {
        raise(FaultKind::Cpu, "cannot save the CPU state");
        return std::nullopt;
      }
      saved_.push_back(ctx);
    }
    uc_context_save(uc_, saved_[depth_ - 1]);
  } else if (mode_ != initial_mode_) {
    uc_context_restore(uc_, initial_);
    mode_ = initial_mode_;
  }

  // Below the interrupted code's frame, 8-byte aligned as the procedure call standard asks.
  uint32_t sp = depth_ == 0 ? layout::kStackTop : (this->sp() & ~7u);
  if (args.size() > 4) {
    const uint32_t extra = uint32_t(args.size() - 4);
    sp = (sp - 4 * extra) & ~7u;
    if (!write(sp, args.data() + 4, 4 * extra)) {
      raise(FaultKind::Memory, "the guest stack has no room for the call's arguments");
      return std::nullopt;
    }
  }
  uint32_t values[6] = {0, 0, 0, 0, sp, layout::kReturnTrap};
  for (size_t i = 0; i < 4 && i < args.size(); ++i) values[i] = args[i];
  int regs[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_SP, UC_ARM_REG_LR};
  void* pointers[6];
  for (int i = 0; i < 6; ++i) pointers[i] = &values[i];
  uc_reg_write_batch(uc_, regs, pointers, 6);

  frame_start_.push_back(executed_);
  ++depth_;
  uc_err e = uc_emu_start(uc_, address, layout::kReturnTrap, 0, 0);
  // Still at this call's depth: the return belongs to the call that returns.
  if (e == UC_ERR_OK && !halted() && debug_.instruction && pc() == layout::kReturnTrap)
    debug_.instruction(layout::kReturnTrap);
  // A memory fault found at this depth: its pc is found while the registers are still those
  // before the faulting instruction.
  if (pending_ && !halted()) {
    PendingFault p = std::move(*pending_);
    pending_.reset();
    if (p.type != UC_MEM_FETCH_UNMAPPED && p.type != UC_MEM_FETCH_PROT) p.fault.pc = faulting_instruction(p.type, p.address);
    if (hooks_.annotate) hooks_.annotate(p.fault, p.address);
    raise(std::move(p.fault));
  }
  --depth_;
  frame_start_.pop_back();
  uint32_t result = 0, stopped_at = 0, cpsr = 0;
  int out_regs[3] = {UC_ARM_REG_R0, UC_ARM_REG_PC, UC_ARM_REG_CPSR};
  void* out_values[3] = {&result, &stopped_at, &cpsr};
  uc_reg_read_batch(uc_, out_regs, out_values, depth_ > 0 ? 2 : 3);
  if (depth_ > 0) {
    uc_context_restore(uc_, saved_[depth_ - 1]);
  } else {
    mode_ = cpsr & kModeBits;
  }

  if (e != UC_ERR_OK && !halted()) {
    Fault f;
    f.kind = e == UC_ERR_INSN_INVALID ? FaultKind::Cpu : FaultKind::Memory;
    if (e == UC_ERR_INSN_INVALID) {
      auto insn = read32(stopped_at);
      f.what = "undefined instruction" + (insn ? " " + hex(*insn) : std::string()) + " at " + hex(stopped_at);
    } else {
      f.what = std::string(uc_strerror(e));
    }
    f.pc = stopped_at;
    if (hooks_.annotate) hooks_.annotate(f, stopped_at);
    raise(std::move(f));
  }
  if (halted()) return std::nullopt;
  if (stopped_at != layout::kReturnTrap) {
    raise(FaultKind::Cpu, "the guest call stopped at " + hex(stopped_at) + " before returning");
    return std::nullopt;
  }
  return result;
}

uint32_t Cpu::faulting_instruction(int type, uint32_t address) {
  const uint32_t start = pc();
  const bool thumb = reg(UC_ARM_REG_CPSR) & kThumbBit;
  // The block that faulted is the last one entered; a block whose size unicorn did not give is
  // searched for as far as a translated block reaches.
  const uint32_t end = last_block_.first == start && last_block_.second ? start + last_block_.second
                                                                         : start + 2 * layout::kPageSize;
  uc_context* before = nullptr;
  if (uc_context_alloc(uc_, &before) != UC_ERR_OK) return start;
  uc_context_save(uc_, before);
  uc_hook stores = 0;
  uc_hook_add(uc_, &stores, UC_HOOK_MEM_WRITE, (void*)&CpuCallbacks::probe_store, this, 1, 0);
  // Each instruction of the block is run alone from the registers before the faulting one: the
  // first that faults with the same access is it. Loads change only registers, which are put
  // back; stores to ordinary memory are undone and stores to answered ranges dropped; a SWI is
  // not served.
  probing_ = true;
  // The block's translation runs whole: a probe counts its one instruction only in code
  // translated anew.
  forget_code(start, end);
  uint32_t found = start;
  for (uint32_t at = start; at < end;) {
    uint32_t size = 4;
    if (thumb) {
      uint16_t half = 0;
      if (!read(at, &half, 2)) break;
      size = (half & 0xF800) >= 0xE800 ? 4 : 2;
    }
    uc_context_restore(uc_, before);
    probe_hit_.reset();
    uc_emu_start(uc_, at | (thumb ? 1u : 0u), layout::kReturnTrap, 0, 1);
    for (auto it = probe_saved_.rbegin(); it != probe_saved_.rend(); ++it) write(it->address, it->bytes.data(), it->bytes.size());
    probe_saved_.clear();
    if (probe_hit_ && probe_hit_->first == type && probe_hit_->second == address) {
      found = at;
      break;
    }
    at += size;
  }
  probing_ = false;
  uc_hook_del(uc_, stores);
  uc_context_restore(uc_, before);
  uc_context_free(before);
  // The guest stands before the faulting instruction: a debugger shown the fault sees it there.
  set_reg(UC_ARM_REG_PC, found | (thumb ? 1u : 0u));
  return found;
}

void Cpu::raise(Fault f) {
  if (!fault_) {
    if (f.where.empty() && hooks_.annotate) hooks_.annotate(f, f.pc);
    fault_ = std::move(f);
    if (debug_.fault) debug_.fault(*fault_);
  }
  uc_emu_stop(uc_);
}

void Cpu::raise(FaultKind kind, std::string what) {
  Fault f;
  f.kind = kind;
  f.what = std::move(what);
  f.pc = pc();
  raise(std::move(f));
}

}  // namespace phonesim
