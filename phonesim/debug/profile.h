// The instruction profile of the guest code: every translated block the CPU runs is charged to
// the function running it, in a tree of calling contexts (main -> play_sound -> OnRedraw). The
// calls come from the instruction stream: a block entered from a block that ends in a call
// (BL, BLX, or `mov lr, pc` before a jump) opens a frame, whose return address a shadow stack
// keeps; a block at the return address of a frame on it closes that frame and every frame
// above it, so that longjmp-like unwinding leaves the stack sound. Jumps into another function
// (tail calls) open a frame that closes with the one below it. A call from the firmware opens
// the frames of its own and closes what is left of them when it ends, returned or stopped by a
// fault. Firmware services are entries of their own, called and never charged instructions.
//
// Each block is charged what the CPU's own count charges it, so the calls from the firmware
// (main and the handlers) add up to the run's count of guest instructions exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image_symbols.h"
#include "simulator.h"

namespace phonesim::debug {

class Profile {
 public:
  // Profiles the simulator's guest code from now until it is destroyed.
  explicit Profile(Simulator& sim);
  ~Profile();
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  // One function: a function of an image's symbols, the entry of one an image without symbols
  // names by its address, firmware code, or a service.
  struct Function {
    std::string name;    // "main", "image.elf+0x94", "fw_draw_string [service]"
    std::string object;  // the image's name, or "firmware"
    std::shared_ptr<const symbols::ImageSymbols> symbols;  // with its line table, if any
    uint32_t base = 0;   // the image's block: symbols' addresses are offsets into it
    uint32_t start = 0;  // absolute address of the function's entry; 0 for a service
    bool service = false;
  };
  // One calling context: a function as called from its parent's context at one call site.
  struct Node {
    uint32_t parent = kNone;
    uint32_t function = 0;
    uint32_t site = 0;        // absolute address of the call instruction; 0: none known
    uint64_t calls = 0;
    uint64_t exclusive = 0;   // instructions run in this context's own function
    uint64_t inclusive = 0;   // filled by finish()
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  // What the firmware called guest code for: how many calls, and their instructions (each
  // call's own, nested calls included).
  struct KindTotals {
    uint64_t calls = 0, instructions = 0;
  };

  // Closes what is still open (a run stopped inside a call) and sums the inclusive costs.
  void finish();

  const std::vector<Function>& functions() const { return functions_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  uint64_t total() const { return total_; }
  // The CPU's own count of guest instructions since the profile began, across resets of the
  // phone: what total() must equal.
  uint64_t counted() const { return counted_; }
  const KindTotals& kind(GuestCallKind k) const { return kinds_[size_t(k)]; }
  // Instructions that ran in translated blocks per block start: for the lines of functions.
  struct BlockRuns {
    uint32_t address, size;
    uint32_t function;  // the function the block lies in
    uint64_t runs;
  };
  std::vector<BlockRuns> block_runs() const;

 private:
  static void on_block(void* self, uint32_t address, uint32_t size);
  static void on_call(void* self, uint32_t address, GuestCallKind kind);
  static void on_returned(void* self);
  static void on_service(void* self, std::string_view name, uint32_t pc);
  static void on_service_done(void* self);

  // What the profile knows of a block, worked out the first time it runs.
  struct Block {
    uint32_t insns = 0;
    uint32_t function = kNone;  // the function of the symbols it lies in; kNone: unknown
    uint32_t entry = kNone;     // the function a call to it enters (worked out when one does)
    uint32_t call_return = 0;   // it ends in a call: the return address; 0 otherwise
    uint32_t last = 0;          // address of its last instruction
    uint64_t runs = 0;
  };
  // The block that ran last at the current level, as the next block needs it.
  struct Previous {
    uint32_t call_return = 0;
    uint32_t last = 0;
    bool any = false;
  };
  struct Frame {
    uint32_t node;
    uint32_t ret;  // return address that closes it; 0: closes with the frame below
  };
  // A call from the firmware or a service call in progress.
  struct Level {
    size_t frames;
    Previous previous;
    GuestCallKind kind;
    uint64_t start;
    bool service;
  };

  Block& block_at(uint32_t address, uint32_t size);
  Block make_block(uint32_t address, uint32_t size);
  uint32_t entry_function(uint32_t address, Block& b);
  uint32_t function_for(const std::string& object, uint32_t start, const std::string& name,
                        std::shared_ptr<const symbols::ImageSymbols> symbols, uint32_t base, bool service);
  uint32_t child(uint32_t parent, uint32_t function, uint32_t site);
  void push(uint32_t function, uint32_t site, uint32_t ret);
  void pop_to(size_t size);
  const LoadedImage* image_at(uint32_t address) const;
  void forget_blocks();

  Simulator& sim_;
  CallObserver observer_;
  std::vector<Function> functions_;
  std::map<std::pair<std::string, uint32_t>, uint32_t> function_ids_;  // (object, start or name)
  std::map<std::string, uint32_t> service_ids_;
  std::vector<Node> nodes_;
  struct ChildKey {
    uint32_t parent, function, site;
    bool operator==(const ChildKey&) const = default;
  };
  struct ChildHash {
    size_t operator()(const ChildKey& k) const {
      return std::hash<uint64_t>()((uint64_t(k.parent) << 32 | k.function) * 0x9E3779B97F4A7C15ull ^ k.site);
    }
  };
  std::unordered_map<ChildKey, uint32_t, ChildHash> children_;
  std::unordered_map<uint64_t, Block> blocks_;  // (address << 32 | size)
  std::vector<BlockRuns> retired_;              // blocks of code since replaced, for the lines
  std::vector<Frame> frames_;
  std::vector<Level> levels_;
  std::vector<uint16_t> returns_;  // per hash of a return address: frames on the stack with it
  Previous previous_;
  uint64_t total_ = 0;
  uint64_t cpu_seen_ = 0;  // the CPU's count when last seen: a reset of the phone drops it
  uint64_t counted_ = 0;
  // Adds the CPU's count since it was last seen; true when a reset started it anew.
  bool catch_up();
  size_t images_seen_ = 0;
  KindTotals kinds_[5];
  bool finished_ = false;
};

}  // namespace phonesim::debug
