/*
 * Checks guest heap accesses. watch_heap asks the CPU to call on_access for each load or store in
 * the heap's range. Usable bytes and halted runs pass at once. Otherwise check_heap_access builds
 * a report from the nearest block and a MemoryCheck fault is raised. Services can call
 * check_heap_access directly for the ranges they touch.
 */
#include "memcheck.h"

#include "hex_text.h"
#include "simulator.h"

namespace phonesim {

namespace {

std::string bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

void on_access(void* user, uint32_t address, unsigned size, bool write) {
  Simulator& sim = *static_cast<Simulator*>(user);
  if (sim.heap().usable(address, size) || sim.halted()) return;
  std::string what = check_heap_access(sim, address, size, (write ? "write of " : "read of ") + bytes(size));
  // An empty report, as for a released image, raises nothing here.
  if (!what.empty()) sim.cpu().raise(FaultKind::MemoryCheck, std::move(what));
}

}  // namespace

Status watch_heap(Simulator& sim) {
  const Heap& heap = sim.heap();
  // A heap of size 0 installs no watch and still succeeds.
  if (!heap.size()) return {};
  Result<size_t> w = sim.cpu().watch(heap.base(), heap.base() + heap.size(), &on_access, &sim);
  if (!w) return Error{w.error()};
  return {};
}

// Worked example for a 64-byte live block at 0x100C30, which ends at 0x100C70. A 4-byte write at
// 0x100C74 is "4 bytes past the end". A 4-byte write at 0x100C6E straddles the end and is "running
// 2 bytes past the end".
std::string check_heap_access(const Simulator& sim, uint32_t address, uint32_t n, const std::string& access) {
  const Heap& heap = sim.heap();
  if (n == 0 || heap.usable(address, n)) return {};
  const std::string at = access + " at " + hex(address);
  const std::optional<HeapBlock> b = heap.nearest(address);
  if (!b) return "wild heap access: " + at + ", in memory no block holds";
  // A released image's pages are revoked: the CPU's own fault names the image.
  if (b->state == BlockState::ImageReleased) return {};
  const std::string block = "the " + std::to_string(b->size) + "-byte block at " + hex(b->address) + heap.describe_sites(*b);
  // Any state other than live or an image release counts as freed, measured from the block's
  // start.
  if (b->state != BlockState::Live)
    return "use after free: " + at + ", " + bytes(address - b->address) + " into " + block;
  const uint64_t end = uint64_t(b->address) + b->size;
  if (address < b->address) return "heap overflow: " + at + ", " + bytes(b->address - address) + " before the start of " + block;
  if (address >= end) return "heap overflow: " + at + ", " + bytes(address - end) + " past the end of " + block;
  return "heap overflow: " + at + ", running " + bytes(address + uint64_t(n) - end) + " past the end of " + block;
}

}  // namespace phonesim
