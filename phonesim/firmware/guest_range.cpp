/*
 * Checks a guest range before a service moves its bytes, failing the call with a fault that names
 * the range and returning false. The range must end within 4 GiB, must not overlap a quarantined
 * released image block, must not lie over firmware code when written, and must be readable page by
 * page. A zero length passes every check.
 */
#include "guest_range.h"

#include <cstdio>
#include <string>

#include "simulator.h"
#include "hex_text.h"

namespace phonesim {

bool check_guest_range(ServiceCall& call, uint32_t address, uint32_t n, bool for_write, const char* what) {
  if (n == 0) return true;
  const std::string range = std::string(what) + " (" + std::to_string(n) + " bytes at " + hex(address) + ")";
  // The sum is taken in 64 bits: 0xFFFFFFF0 plus 0x20 gives 0x100000010, past 2^32, instead of
  // wrapping to 0x10.
  if (uint64_t(address) + n > (uint64_t(1) << 32)) {
    call.fail(FaultKind::Memory, range + " runs past the end of the address space");
    return false;
  }
  Simulator& sim = call.sim;
  if (const HeapBlock* q = sim.heap().quarantined_overlapping(address, n)) {
    call.fail(FaultKind::ReleasedImage, range + " reaches into the released image block " + describe_block(*q));
    return false;
  }
  const uint64_t end = uint64_t(address) + n;
  if (for_write && address < layout::kFwCodeBase + uint64_t(layout::kFwCodeSize) && end > layout::kFwCodeBase) {
    call.fail(FaultKind::Memory, range + " lies over firmware code, which is read-only");
    return false;
  }
  // One byte is probed per page: the first at address, then the start of each following page below
  // end; a write range is probed by reading too.
  for (uint64_t a = address; a < end; a = (a / layout::kPageSize + 1) * layout::kPageSize) {
    uint8_t b;
    if (!sim.cpu().read(uint32_t(a), &b, 1)) {
      call.fail(FaultKind::Memory, range + " runs into unmapped memory at " + hex(uint32_t(a)));
      return false;
    }
  }
  return true;
}

}  // namespace phonesim
