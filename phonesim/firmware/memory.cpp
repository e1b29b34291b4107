// Heap services: fw_alloc, fw_free (and the free routine its value form hands out), fw_free_ram.
#include "memory.h"

#include <memory>

#include "service_decl.h"

namespace phonesim {

Status register_memory_services(Simulator& sim) {
  AllocFaults& faults = sim.add_area(std::make_unique<AllocFaults>());
  Status s;
  if (s) s = sim.add_service(declare(svc::fw_alloc, Returns::Value, {"the byte count"}, [&faults](ServiceCall& c, U32 size) {
             if (faults.next_call_fails()) {
               c.note = "refused: fault injection";
               return 0u;
             }
             const int image = c.caller_image();
             const std::string owner = image >= 0 ? c.caller_name() : "firmware caller";
             const uint32_t block = c.heap().alloc(size, owner + " (fw_alloc)", image, BlockKind::Data, c.site());
             if (!block) c.note = "out of memory";
             return block;
           }));
  // The value form (fw_free_address) hands out the routine behind fw_free, which the applets
  // call with their own image block to unload themselves.
  if (s) s = sim.add_service(declare(svc::fw_free, Returns::Nothing, {"the block"}, [&sim](ServiceCall& c, Buffer block) {
             sim.release_block(c, block.at);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_free_ram, Returns::Value, [&sim](ServiceCall&) { return sim.free_ram(); }));
  return s;
}

}  // namespace phonesim
