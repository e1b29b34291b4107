// The simulated heap: a first-fit allocator over one guest address range, with a ledger of
// live blocks. The ledger is what tells an applet author about leaks, double frees and frees of
// addresses the heap never handed out. It only keeps the books; the guest bytes live in the CPU.
//
// The books are sized for a hostile applet that fills a 64 MiB heap with one-byte blocks: a
// 20-byte record per block (released blocks keep their release site beside it), a 4-byte owner
// entry per 8-byte granule of the heap (so that any address finds its block in one step) and
// one bit per granule for the allocator (free_map.h).
// Owner texts are kept once each, shared by every block they name.
//
// With red zones on (the memory checker), every data block is taken with guard bytes before
// and after it, and a released data block waits in a quarantine before its bytes are handed
// out again, so that an access through a stale pointer still finds the block it meant.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "free_map.h"
#include "result.h"

namespace phonesim {

enum class BlockKind : uint8_t {
  Data,   // fw_alloc blocks and firmware records
  Image,  // an applet image; page-aligned so that its release can revoke every access to it
};

enum class BlockState : uint8_t { Live, Quarantined, Freed, ImageReleased };

// One block as the books tell it; a copy, made on request.
struct HeapBlock {
  uint32_t address = 0;
  uint32_t size = 0;      // as asked for
  uint32_t reserved = 0;  // bytes from `address` taken from the heap (rounded up), red zones apart
  BlockKind kind = BlockKind::Data;
  BlockState state = BlockState::Live;
  std::string owner;      // who asked, for reports: "nimbrel_clock.elf (fw_alloc)", "process 1"
  int image = -1;         // the image that asked for it, or -1 for the firmware
  uint64_t serial = 0;    // allocation order; Heap::mark() compares against it
  uint32_t site = 0;      // guest address of the call that allocated it; 0: the firmware's own
  uint32_t free_site = 0; // guest address of the call that released it; 0: none or the firmware
  std::string released_by;  // for a released image block: who released it
};

// Gives a heap's owner table back to the system.
struct UnmapTable {
  size_t bytes = 0;
  void operator()(uint32_t* p) const;
};

class Heap {
 public:
  // Guard bytes on each side of a data block while red zones are on; a multiple of 8.
  static constexpr uint32_t kRedZone = 16;
  // Released data blocks wait in the quarantine until it holds more than both of these; a
  // request that finds no room takes from the oldest ones first.
  static constexpr uint64_t kQuarantineBytes = 1u << 20;
  static constexpr size_t kQuarantineBlocks = 1000;
  // Released blocks remembered (for double-free reports and for what a stale address meant)
  // once their bytes are back in use or free: the oldest are forgotten first.
  static constexpr size_t kRememberedFrees = 1u << 16;

  Heap(uint32_t base, uint32_t size, bool red_zones = false);

  // Returns 0 when no free range is large enough (as the phone's allocator does). `site` is
  // the guest address of the call that asked.
  uint32_t alloc(uint32_t size, std::string_view owner, int image = -1, BlockKind kind = BlockKind::Data,
                 uint32_t site = 0);

  // Releases a live block and returns its ledger entry. Freeing an address that is not the
  // start of a live block is an error naming what the address is (double free, interior
  // address, never allocated) and the sites that allocated and released it. Image blocks are
  // quarantined until reclaim_image(): their range is not handed out again before that, so
  // that a stale pointer into a released image keeps faulting. `released_by` names who asked, for the reports of later
  // uses of a released image.
  Result<HeapBlock> free(uint32_t address, std::string released_by = {}, uint32_t site = 0);
  // Gives a released image block's range back to the free ranges, once nothing of its image
  // runs or waits any more (the simulator decides when: at the next load). Until then the block
  // stays in the image quarantine and every access to it reports the release; afterwards the
  // books remember it as freed, like a data block whose bytes are back in use. False when
  // `address` is not the start of a released image block.
  bool reclaim_image(uint32_t address);
  // The released image blocks still in the quarantine, by address.
  const std::map<uint32_t, HeapBlock>& released_images() const { return image_quarantine_; }

  std::optional<HeapBlock> find_live(uint32_t address) const;   // block starting at address
  std::optional<HeapBlock> containing(uint32_t address) const;  // live block holding address
  // The block whose books cover `address`, red zones included, live or released, if the
  // books still remember one; what a memory report names.
  std::optional<HeapBlock> nearest(uint32_t address) const;
  const HeapBlock* quarantined_containing(uint32_t address) const;
  // A released image block sharing any byte with [address, address + n).
  const HeapBlock* quarantined_overlapping(uint32_t address, uint32_t n) const;
  // Whether the page holding `address` belongs to a released image block: one table look-up,
  // for checks made page by page along a text or range.
  bool page_released(uint32_t address) const {
    const uint32_t page = (address - base_) / kPage;
    return address >= base_ && page < released_pages_.size() && released_pages_[page];
  }

  // Whether [address, address + n) lies inside the bytes of one live block that its owner may
  // use (the size asked for; an image block's whole range). The memory checker asks this for
  // every guest access to the heap, so it is one table look-up and two compares.
  bool usable(uint32_t address, uint32_t n) const {
    const uint32_t g = (address - base_) >> 3;
    if (address < base_ || g >= granules_) return false;
    const uint32_t slot = owner_of_[g];
    if (!slot) return false;
    const Record& r = record(slot);
    const uint32_t end = r.kind() == BlockKind::Image ? taken(r) : r.size;
    return r.state() == BlockState::Live && address >= r.address && uint64_t(address - r.address) + n <= end;
  }
  bool red_zones() const { return red_zones_; }

  // Turns a site into text for reports; without one, a site is shown as its address.
  void name_sites_with(std::function<std::string(uint32_t)> namer) { site_namer_ = std::move(namer); }
  // ", allocated at X" and ", released at Y" as far as the block has them.
  std::string describe_sites(const HeapBlock& b) const;

  // Live blocks by address. A limit keeps the first `limit` blocks the books find (in the
  // order of their records, so oldest first but for reused records) and stops looking: what a
  // report lists of a heap an applet filled with millions of blocks.
  std::vector<HeapBlock> live(size_t limit = SIZE_MAX) const;
  size_t live_count() const { return live_count_; }
  // A mark is a point in the allocation order; live_since(mark) are the blocks allocated after
  // it that are still live, which is exactly what a run between the two points leaked.
  uint64_t mark() const { return next_serial_; }
  std::vector<HeapBlock> live_since(uint64_t mark) const;
  // An image's data blocks, at most `limit` of them; `total`, when given, gets how many it has.
  std::vector<HeapBlock> live_owned_by(int image, size_t limit = SIZE_MAX, size_t* total = nullptr) const;

  uint32_t base() const { return base_; }
  uint32_t size() const { return size_; }
  // The bytes an applet could still have: what blocks took without their red zones, and the
  // quarantine counted as free, so that the free memory an applet sees does not depend on
  // whether the checker runs.
  uint32_t free_bytes() const { return free_bytes_; }
  uint32_t live_bytes() const { return uint32_t(live_bytes_); }
  // Host memory the books take now, for the benchmarks and the hostile cases.
  size_t host_bytes() const;

 private:
  // Owner texts the books tell apart (21 bits of a record); owners past them share the last.
  static constexpr uint32_t kMaxOwners = 1u << 21;
  struct Record {  // 20 bytes; the red zones and the bytes taken follow from the kind and size
    uint32_t address = 0, size = 0, site = 0;
    uint32_t serial_low = 0;
    // The rest packed in one word: 8 more bits of allocation order (40 in all: more than a run
    // ever makes), the owner's index, the kind and the state.
    uint32_t packed = 0;

    uint64_t serial() const { return uint64_t(packed >> 24) << 32 | serial_low; }
    uint32_t owner() const { return packed >> 3 & (kMaxOwners - 1); }
    BlockKind kind() const { return BlockKind(packed >> 2 & 1); }
    BlockState state() const { return BlockState(packed & 3); }
    void set_serial(uint64_t v) {
      serial_low = uint32_t(v);
      packed = (packed & 0x00FFFFFF) | uint32_t(v >> 32 & 0xFF) << 24;
    }
    void set_owner(uint32_t o) { packed = (packed & ~((kMaxOwners - 1) << 3)) | (o & (kMaxOwners - 1)) << 3; }
    void set_kind(BlockKind k) { packed = (packed & ~4u) | uint32_t(k) << 2; }
    void set_state(BlockState st) { packed = (packed & ~3u) | uint32_t(st); }
  };
  static_assert(sizeof(Record) == 20);
  struct Owner {
    std::string text;
    int image = -1;
    uint32_t uses = 0;
  };
  static constexpr uint32_t kChunk = 4096;  // records per chunk of the record store

  static constexpr uint32_t kPage = 1024;   // image blocks are whole pages of this size

  const Record& record(uint32_t slot) const { return chunks_[(slot - 1) / kChunk][(slot - 1) % kChunk]; }
  Record& record(uint32_t slot) { return chunks_[(slot - 1) / kChunk][(slot - 1) % kChunk]; }
  uint32_t new_slot();
  void drop_slot(uint32_t slot);
  uint32_t intern(std::string_view owner, int image);
  void release_owner(uint32_t index);
  HeapBlock view(uint32_t slot) const;
  uint32_t slot_at(uint32_t address) const;
  // Bytes from the address on that the block took, and its red zone on each side.
  static uint32_t taken(const Record& r) {
    const uint32_t align = r.kind() == BlockKind::Data ? 8 : kPage;
    return uint32_t((uint64_t(r.size ? r.size : 1) + align - 1) / align * align);
  }
  uint32_t zone(const Record& r) const { return red_zones_ && r.kind() == BlockKind::Data ? kRedZone : 0; }
  // Granules of the record's whole reservation, red zones included.
  uint32_t first_granule(const Record& r) const { return (r.address - zone(r) - base_) >> 3; }
  uint32_t granule_count(const Record& r) const { return (2 * zone(r) + taken(r)) >> 3; }
  void evict_quarantine();
  void remember(uint32_t slot);
  template <class Keep>
  std::vector<HeapBlock> collect(Keep keep, size_t limit = SIZE_MAX, size_t* total = nullptr) const;

  uint32_t base_ = 0;
  uint32_t size_ = 0;
  uint32_t granules_ = 0;
  bool red_zones_ = false;
  uint32_t free_bytes_ = 0;    // as an applet sees it
  uint64_t live_bytes_ = 0;
  size_t live_count_ = 0;
  uint64_t next_serial_ = 1;
  FreeMap free_map_;
  // Per granule: the slot of the record whose reservation last covered it; 0: none. Mapped
  // from the system's zero pages, so that a large heap's table costs nothing until blocks
  // reach its pages, and a reset phone's new table needs no clearing.
  std::unique_ptr<uint32_t[], UnmapTable> owner_of_;
  std::vector<std::unique_ptr<Record[]>> chunks_;
  uint32_t slots_used_ = 0;
  std::vector<uint32_t> spare_slots_;
  std::vector<Owner> owners_;
  std::unordered_map<std::string, uint32_t> owner_index_;
  std::vector<uint32_t> spare_owners_;
  std::deque<uint32_t> quarantine_fifo_;  // slots, oldest first
  uint64_t quarantine_bytes_ = 0;
  std::deque<uint32_t> remembered_;       // slots of released blocks whose bytes are back, oldest first
  std::unordered_map<uint32_t, uint32_t> free_sites_;  // slot -> release site, for released blocks
  std::map<uint32_t, HeapBlock> image_quarantine_;
  std::vector<bool> released_pages_;        // one entry per page of the heap
  std::function<std::string(uint32_t)> site_namer_;
};

std::string describe_block(const HeapBlock& b);

}  // namespace phonesim
