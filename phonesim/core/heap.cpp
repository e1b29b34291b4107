/*
 * Keeps the books of a guest heap whose free ranges live in a FreeMap of 8-byte granules. alloc
 * takes a first-fit range, fills a 1-based record slot from a chunked store and writes that slot
 * into owner_of_ for every granule of the reservation, so slot_at finds any address's record in
 * one step. free checks the record, then sends image blocks to image_quarantine_ until
 * reclaim_image, and data blocks either to the quarantine FIFO (red zones on) or straight back to
 * the FreeMap. Released records go to the remembered list, whose oldest are dropped. Owner texts
 * are interned with use counts.
 */
#include "heap.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include <sys/mman.h>

#include "hex_text.h"
#include "memory_map.h"

namespace phonesim {

namespace {

// slot_at, usable and first_granule divide by shifting right by 3, so this must stay 8.
constexpr uint32_t kGranule = 8;

// round_up(13, 8) = 16; round_up(16, 8) = 16.
uint64_t round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

std::string describe_block(const HeapBlock& b) {
  return hex(b.address) + " (" + std::to_string(b.size) + " bytes, " + b.owner +
         (b.released_by.empty() ? "" : ", released by " + b.released_by) + ")";
}

// alloc aligns image blocks to layout::kPageSize while released_pages_ counts pages of kPage
// (1024), so the two must agree.
static_assert(layout::kPageSize == 1024, "released blocks are tracked in pages of the CPU's size");

// A size that is not a multiple of 8 loses its last bytes from the granules; released_pages_
// rounds up to whole pages.
Heap::Heap(uint32_t base, uint32_t size, bool red_zones)
    : base_(base),
      size_(size),
      granules_(size / kGranule),
      red_zones_(red_zones),
      free_bytes_(size),
      free_map_(size / kGranule),
      released_pages_((uint64_t(size) + kPage - 1) / kPage) {
  // At least one entry, so mmap is never asked for zero bytes. An anonymous mapping starts
  // zero-filled, and 0 is the "no slot" value.
  const size_t bytes = std::max<size_t>(granules_, 1) * sizeof(uint32_t);
  void* table = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (table == MAP_FAILED) throw std::bad_alloc();  // as a vector of the same size would
  // The deleter carries the length munmap needs.
  owner_of_ = std::unique_ptr<uint32_t[], UnmapTable>(static_cast<uint32_t*>(table), UnmapTable{bytes});
}

void UnmapTable::operator()(uint32_t* p) const {
  if (p) munmap(p, bytes);
}

std::string Heap::describe_sites(const HeapBlock& b) const {
  auto name = [&](uint32_t a) { return site_namer_ ? site_namer_(a) : hex(a); };
  std::string out;
  if (b.site) out += ", allocated at " + name(b.site);
  // The release site is shown only for a block that is no longer live.
  if (b.state != BlockState::Live && b.free_site) out += ", released at " + name(b.free_site);
  return out;
}

// Slots start at 1, so 0 can mean "none" in owner_of_. Dropped slots are reused first. Otherwise a
// chunk is added whenever slots_used_ is a multiple of kChunk: at 0 the first chunk is added and
// slot 1 returned; at 4096 a second chunk is added and slot 4097 maps to its index 0.
uint32_t Heap::new_slot() {
  if (!spare_slots_.empty()) {
    const uint32_t s = spare_slots_.back();
    spare_slots_.pop_back();
    return s;
  }
  if (slots_used_ % kChunk == 0) chunks_.push_back(std::make_unique<Record[]>(kChunk));
  return ++slots_used_;
}

// The cleared record has serial 0, which collect skips.
void Heap::drop_slot(uint32_t slot) {
  release_owner(record(slot).owner());
  free_sites_.erase(slot);
  record(slot) = Record{};
  spare_slots_.push_back(slot);
}

// The key joins text and image with a NUL, so one text used by two images gives two owners.
uint32_t Heap::intern(std::string_view owner, int image) {
  std::string key(owner);
  key += '\0';
  key += std::to_string(image);
  if (auto it = owner_index_.find(key); it != owner_index_.end()) {
    ++owners_[it->second].uses;
    return it->second;
  }
  uint32_t index;
  // The last index is the shared overflow entry. It is never put in owner_index_, so every later
  // new owner lands here, and release_owner never frees it.
  if (spare_owners_.empty() && owners_.size() >= kMaxOwners - 1) {
    // Millions of distinct owners: the rest share the last entry rather than the books grow.
    owners_.resize(kMaxOwners);
    Owner& rest = owners_[kMaxOwners - 1];
    if (rest.uses++ == 0) rest.text = "one of more owners than the books tell apart";
    return kMaxOwners - 1;
  }
  if (!spare_owners_.empty()) {
    index = spare_owners_.back();
    spare_owners_.pop_back();
  } else {
    index = uint32_t(owners_.size());
    owners_.emplace_back();
  }
  owners_[index] = Owner{std::string(owner), image, 1};
  owner_index_.emplace(std::move(key), index);
  return index;
}

void Heap::release_owner(uint32_t index) {
  Owner& o = owners_[index];
  // A zero count is left alone rather than wrapping.
  if (o.uses == 0 || --o.uses > 0 || index == kMaxOwners - 1) return;
  owner_index_.erase(o.text + '\0' + std::to_string(o.image));
  o = Owner{};
  spare_owners_.push_back(index);
}

// reserved is taken(r): the rounded size, without red zones.
HeapBlock Heap::view(uint32_t slot) const {
  const Record& r = record(slot);
  HeapBlock b;
  b.address = r.address;
  b.size = r.size;
  b.reserved = taken(r);
  b.kind = r.kind();
  b.state = r.state();
  b.owner = owners_[r.owner()].text;
  b.image = owners_[r.owner()].image;
  b.serial = r.serial();
  b.site = r.site;
  if (auto it = free_sites_.find(slot); it != free_sites_.end()) b.free_site = it->second;
  return b;
}

// Below base_ the subtraction wraps, but the address check rejects it before the table is read.
// With base 0x10000, address 0x10013 gives granule 2.
uint32_t Heap::slot_at(uint32_t address) const {
  const uint32_t g = (address - base_) >> 3;
  return address >= base_ && g < granules_ ? owner_of_[g] : 0;
}

// A data block of 13 bytes with red zones: need 16, front 16, whole 48, so 6 granules aligned to
// 1. An image is rounded to 1024 and aligned to 128 granules. A zero size still takes one unit.
// The free_bytes_ check uses need only, since red zones do not count against an applet.
uint32_t Heap::alloc(uint32_t size, std::string_view owner, int image, BlockKind kind, uint32_t site) {
  const bool data = kind == BlockKind::Data;
  const uint64_t align = data ? kGranule : layout::kPageSize;
  const uint64_t need = round_up(size ? size : 1, align);
  const uint64_t front = data && red_zones_ ? kRedZone : 0;
  const uint64_t whole = 2 * front + need;
  if (need > free_bytes_ || whole > uint64_t(granules_) * kGranule) return 0;
  std::optional<uint32_t> g;
  // With no fit, half the quarantine is evicted, oldest first, and the search retried. Ten
  // quarantined blocks go to 5, then 2, 1 and 0; the loop ends on a fit or an empty quarantine.
  for (;;) {
    g = free_map_.first_fit(uint32_t(whole / kGranule), uint32_t(align / kGranule));
    // Under the checker the quarantine gives way, oldest first, before a request is refused.
    if (g || quarantine_fifo_.empty()) break;
    const size_t before = quarantine_fifo_.size();
    while (!quarantine_fifo_.empty() && quarantine_fifo_.size() > before / 2) evict_quarantine();
  }
  if (!g) return 0;
  free_map_.take(*g, uint32_t(whole / kGranule));
  free_bytes_ -= uint32_t(need);

  const uint32_t slot = new_slot();
  Record& r = record(slot);
  r.set_serial(next_serial_);
  ++next_serial_;
  r.address = base_ + *g * kGranule + uint32_t(front);
  r.size = size;
  r.site = site;
  r.set_owner(intern(owner, image));
  r.set_kind(kind);
  r.set_state(BlockState::Live);
  // Red zones are covered too, so an address in them still finds its block for free's report and
  // for nearest.
  std::fill(owner_of_.get() + *g, owner_of_.get() + *g + whole / kGranule, slot);
  ++live_count_;
  live_bytes_ += size;
  return r.address;
}

// The oldest quarantined block's bytes go back to the allocator; its record is remembered.
void Heap::evict_quarantine() {
  // free_bytes_ was already credited when the block was freed; only the granules go back here.
  const uint32_t slot = quarantine_fifo_.front();
  quarantine_fifo_.pop_front();
  Record& r = record(slot);
  quarantine_bytes_ -= taken(r);
  r.set_state(BlockState::Freed);
  free_map_.give(first_granule(r), granule_count(r));
  remember(slot);
}

// Beyond kRememberedFrees the oldest record is dropped. Only granules still pointing at it are
// cleared.
void Heap::remember(uint32_t slot) {
  remembered_.push_back(slot);
  if (remembered_.size() <= kRememberedFrees) return;
  const uint32_t old = remembered_.front();
  remembered_.pop_front();
  const Record& r = record(old);
  // Granules handed out again since belong to their new blocks already.
  for (uint32_t g = first_granule(r), end = g + granule_count(r); g < end; ++g)
    if (owner_of_[g] == old) owner_of_[g] = 0;
  drop_slot(old);
}

// The record at the address decides the error. For a live block, an address before its start wraps
// in address - r.address to a large value, so it fails the inside test and is reported as red
// zone. With no record, the heap never handed it out or has forgotten it.
Result<HeapBlock> Heap::free(uint32_t address, std::string released_by, uint32_t site) {
  const uint32_t slot = slot_at(address);
  if (!slot) return Error{"free of " + hex(address) + ", which the heap never handed out"};
  Record& r = record(slot);
  if (r.state() != BlockState::Live || r.address != address) {
    HeapBlock b = view(slot);
    if (r.state() == BlockState::ImageReleased) b.released_by = image_quarantine_.at(r.address).released_by;
    const std::string where = site ? " at " + (site_namer_ ? site_namer_(site) : hex(site)) : "";
    if (r.address == address && r.state() != BlockState::Live)
      return Error{"double free" + where + " of " + describe_block(b) + describe_sites(b)};
    if (r.state() == BlockState::Live && address - r.address < taken(r))
      return Error{"free" + where + " of " + hex(address) + ", which lies inside block " + describe_block(b) +
                   describe_sites(b)};
    if (r.state() == BlockState::Live)
      return Error{"free" + where + " of " + hex(address) + ", which lies in the red zone of block " +
                   describe_block(b) + describe_sites(b)};
    return Error{"free" + where + " of " + hex(address) + ", which lies inside the released block " +
                 describe_block(b) + describe_sites(b)};
  }
  // Kept until drop_slot erases it.
  if (site) free_sites_[slot] = site;
  --live_count_;
  live_bytes_ -= r.size;
  // An image block stays taken in the FreeMap and free_bytes_ until reclaim_image. Its start is a
  // page multiple from base_, so each step marks one page.
  if (r.kind() == BlockKind::Image) {
    r.set_state(BlockState::ImageReleased);
    HeapBlock b = view(slot);
    b.released_by = std::move(released_by);
    image_quarantine_[b.address] = b;
    for (uint64_t a = r.address; a < uint64_t(r.address) + taken(r); a += kPage)
      released_pages_[(a - base_) / kPage] = true;
    return b;
  }
  // Credited at once, quarantined or not, so free_bytes_ is the same with or without the checker.
  free_bytes_ += taken(r);
  HeapBlock b = view(slot);
  b.state = red_zones_ ? BlockState::Quarantined : BlockState::Freed;
  if (red_zones_) {
    r.set_state(BlockState::Quarantined);
    quarantine_fifo_.push_back(slot);
    quarantine_bytes_ += taken(r);
    while (quarantine_fifo_.size() > kQuarantineBlocks && quarantine_bytes_ > kQuarantineBytes) evict_quarantine();
  } else {
    r.set_state(BlockState::Freed);
    free_map_.give(first_granule(r), granule_count(r));
    remember(slot);
  }
  return b;
}

// Undoes what free did for an image, then finishes it as a data block is freed.
bool Heap::reclaim_image(uint32_t address) {
  auto it = image_quarantine_.find(address);
  if (it == image_quarantine_.end()) return false;
  const uint32_t slot = slot_at(address);
  Record& r = record(slot);
  image_quarantine_.erase(it);
  for (uint64_t a = r.address; a < uint64_t(r.address) + taken(r); a += kPage)
    released_pages_[(a - base_) / kPage] = false;
  r.set_state(BlockState::Freed);
  free_bytes_ += taken(r);
  free_map_.give(first_granule(r), granule_count(r));
  remember(slot);
  return true;
}

// Only the exact start of a live block.
std::optional<HeapBlock> Heap::find_live(uint32_t address) const {
  const uint32_t slot = slot_at(address);
  if (!slot || record(slot).state() != BlockState::Live || record(slot).address != address) return std::nullopt;
  return view(slot);
}

std::optional<HeapBlock> Heap::containing(uint32_t address) const {
  const uint32_t slot = slot_at(address);
  if (!slot) return std::nullopt;
  const Record& r = record(slot);
  // Red-zone addresses wrap or fall past taken(r) and are rejected; unlike usable, the rounded
  // range counts.
  if (r.state() != BlockState::Live || address - r.address >= taken(r)) return std::nullopt;
  return view(slot);
}

// Any record the books still keep, in any state.
std::optional<HeapBlock> Heap::nearest(uint32_t address) const {
  const uint32_t slot = slot_at(address);
  if (!slot) return std::nullopt;
  HeapBlock b = view(slot);
  if (b.state == BlockState::ImageReleased) b.released_by = image_quarantine_.at(b.address).released_by;
  return b;
}

// The last block starting at or before the address is the only candidate; a lower address wraps
// and fails the test.
static const HeapBlock* holding(const std::map<uint32_t, HeapBlock>& m, uint32_t address) {
  auto it = m.upper_bound(address);
  if (it == m.begin()) return nullptr;
  --it;
  const HeapBlock& b = it->second;
  return address - b.address < b.reserved ? &b : nullptr;
}

const HeapBlock* Heap::quarantined_containing(uint32_t address) const {
  return holding(image_quarantine_, address);
}

const HeapBlock* Heap::quarantined_overlapping(uint32_t address, uint32_t n) const {
  if (n == 0) return nullptr;
  if (const HeapBlock* b = holding(image_quarantine_, address)) return b;
  // Otherwise only a block that starts inside the range can overlap it.
  auto it = image_quarantine_.upper_bound(address);
  // The key is above address here, so the difference cannot wrap.
  if (it != image_quarantine_.end() && it->first - address < n) return &it->second;
  return nullptr;
}

// Cleared records (serial 0) and non-live ones are skipped. Past the limit, counting goes on only
// when a total is asked for. The result is sorted by address.
template <class Keep>
std::vector<HeapBlock> Heap::collect(Keep keep, size_t limit, size_t* total) const {
  std::vector<std::pair<uint32_t, uint32_t>> found;  // address, slot
  size_t matched = 0;
  for (uint32_t slot = 1; slot <= slots_used_; ++slot) {
    const Record& r = record(slot);
    if (!r.serial() || r.state() != BlockState::Live || !keep(r)) continue;
    if (++matched <= limit) found.emplace_back(r.address, slot);
    else if (!total) break;
  }
  if (total) *total = matched;
  std::sort(found.begin(), found.end());
  std::vector<HeapBlock> out;
  out.reserve(found.size());
  for (const auto& [a, slot] : found) out.push_back(view(slot));
  return out;
}

std::vector<HeapBlock> Heap::live(size_t limit) const {
  return collect([](const Record&) { return true; }, limit);
}

// mark() is next_serial_, so the next block allocated has exactly that serial.
std::vector<HeapBlock> Heap::live_since(uint64_t mark) const {
  return collect([mark](const Record& r) { return r.serial() >= mark; });
}

std::vector<HeapBlock> Heap::live_owned_by(int image, size_t limit, size_t* total) const {
  // Only data blocks; an image's own block is left out.
  return collect([&](const Record& r) { return r.kind() == BlockKind::Data && owners_[r.owner()].image == image; },
                 limit, total);
}

// An estimate: containers by capacity or size times element size, with fixed guesses per hash-map
// entry.
size_t Heap::host_bytes() const {
  size_t n = sizeof *this + free_map_.host_bytes() + size_t(granules_) * sizeof(uint32_t) +
             chunks_.size() * kChunk * sizeof(Record) + spare_slots_.capacity() * sizeof(uint32_t) +
             (quarantine_fifo_.size() + remembered_.size()) * sizeof(uint32_t) + free_sites_.size() * 40;
  for (const Owner& o : owners_) n += sizeof o + o.text.capacity() + 64;  // and its index entry
  return n;
}

}  // namespace phonesim
