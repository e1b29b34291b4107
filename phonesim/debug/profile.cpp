#include "profile.h"

#include <optional>

#include "hex_text.h"
#include "memory_map.h"

namespace phonesim::debug {

namespace {

// A guest stack deeper than this (runaway recursion) charges its deeper calls to the frame at
// the limit: the context tree stays bounded whatever the guest does.
constexpr size_t kMaxFrames = 1024;
constexpr size_t kReturnSlots = 1024;

size_t slot(uint32_t ret) { return (ret >> 2) & (kReturnSlots - 1); }

// The return address of a block's last instruction when it is a call, 0 otherwise. The applets
// are ARM code (ARMv5TE): BL, BLX to an immediate or a register, and the older `mov lr, pc`
// just before a jump through a register, a load or a multiple load into the pc.
uint32_t call_return(uint32_t last, uint32_t insn, std::optional<uint32_t> before) {
  const uint32_t cond = insn >> 28;
  const bool bl = cond != 0xF && (insn & 0x0F000000) == 0x0B000000;
  const bool blx_imm = (insn & 0xFE000000) == 0xFA000000;
  const bool blx_reg = cond != 0xF && (insn & 0x0FFFFFF0) == 0x012FFF30;
  if (bl || blx_imm || blx_reg) return last + 4;
  if (before && (*before & 0x0FFFFFFF) == 0x01A0E00F && cond != 0xF) {  // mov lr, pc
    const bool bx = (insn & 0x0FFFFFF0) == 0x012FFF10;
    const bool ldr_pc = (insn & 0x0C10F000) == 0x0410F000;
    const bool mov_pc = (insn & 0x0DEFF000) == 0x01A0F000;
    const bool ldm_pc = (insn & 0x0E108000) == 0x08108000;
    if (bx || ldr_pc || mov_pc || ldm_pc) return last + 4;
  }
  return 0;
}

}  // namespace

Profile::Profile(Simulator& sim) : sim_(sim), returns_(kReturnSlots, 0) {
  observer_.call = &Profile::on_call;
  observer_.returned = &Profile::on_returned;
  observer_.service = &Profile::on_service;
  observer_.service_done = &Profile::on_service_done;
  observer_.context = this;
  cpu_seen_ = sim_.cpu().instructions();
  images_seen_ = sim_.images().size();
  sim_.observe_calls(&observer_);
  sim_.cpu().profile_blocks(&Profile::on_block, this);
}

Profile::~Profile() {
  sim_.cpu().profile_blocks(nullptr, nullptr);
  sim_.observe_calls(nullptr);
}

const LoadedImage* Profile::image_at(uint32_t address) const {
  // A block reused by a later image belongs to the later one.
  const std::vector<LoadedImage>& images = sim_.images();
  for (size_t i = images.size(); i-- > 0;)
    if (address - images[i].block < images[i].size && !images[i].released) return &images[i];
  for (size_t i = images.size(); i-- > 0;)
    if (address - images[i].block < images[i].size) return &images[i];
  return nullptr;
}

uint32_t Profile::function_for(const std::string& object, uint32_t start, const std::string& name,
                               std::shared_ptr<const symbols::ImageSymbols> symbols, uint32_t base,
                               bool service) {
  // Functions are told apart by their image and offset in it, so that a reloaded image, at
  // another address or after a reset of the phone, adds to the same entries.
  auto [it, added] = function_ids_.try_emplace({object, start - base}, uint32_t(functions_.size()));
  if (added) functions_.push_back(Function{name, object, std::move(symbols), base, start, service});
  return it->second;
}

Profile::Block Profile::make_block(uint32_t address, uint32_t size) {
  Cpu& cpu = sim_.cpu();
  Block b;
  b.insns = uint32_t(Cpu::instructions_in(size));
  b.last = size >= 4 ? address + size - 4 : address;
  if (std::optional<uint32_t> insn = cpu.read32(b.last)) {
    std::optional<uint32_t> before;
    if (b.last - address >= 4) before = cpu.read32(b.last - 4);
    b.call_return = call_return(b.last, *insn, before);
  }
  if (layout::in_fw_code(address)) {
    // The firmware's routines (a `swi` and a return each) are guest code the CPU counts.
    uint32_t start = layout::kFwCodeBase;
    if (address >= layout::kStubBase) start = address - (address - layout::kStubBase) % 8;
    b.function = function_for("firmware", start, "[" + sim_.describe_address(start) + "]", nullptr, 0, false);
  } else if (const LoadedImage* img = image_at(address); img && img->symbols) {
    if (const symbols::Function* f = img->symbols->function_at(address - img->block))
      b.function = function_for(img->name, img->block + f->start, f->name, img->symbols, img->block, false);
  }
  return b;
}

Profile::Block& Profile::block_at(uint32_t address, uint32_t size) {
  const uint64_t key = uint64_t(address) << 32 | size;
  auto it = blocks_.find(key);
  if (it == blocks_.end()) it = blocks_.emplace(key, make_block(address, size)).first;
  return it->second;
}

uint32_t Profile::entry_function(uint32_t address, Block& b) {
  if (b.entry != kNone) return b.entry;
  if (b.function != kNone) return b.entry = b.function;
  if (const LoadedImage* img = image_at(address))
    return b.entry = function_for(img->name, address, img->name + "+" + hex_short(address - img->block), img->symbols,
                                  img->block, false);
  return b.entry = function_for("memory", address, hex_short(address), nullptr, 0, false);
}

void Profile::forget_blocks() {
  // Code may have changed under the addresses: what ran keeps its counts for the lines.
  for (const auto& [key, b] : blocks_)
    if (b.runs && b.function != kNone) retired_.push_back({uint32_t(key >> 32), uint32_t(key), b.function, b.runs});
  blocks_.clear();
  images_seen_ = sim_.images().size();
}

uint32_t Profile::child(uint32_t parent, uint32_t function, uint32_t site) {
  auto [it, added] = children_.try_emplace(ChildKey{parent, function, site}, uint32_t(nodes_.size()));
  if (added) nodes_.push_back(Node{parent, function, site, 0, 0, 0});
  return it->second;
}

void Profile::push(uint32_t function, uint32_t site, uint32_t ret) {
  const uint32_t node = child(frames_.empty() ? kNone : frames_.back().node, function, site);
  ++nodes_[node].calls;
  frames_.push_back({node, ret});
  if (ret) ++returns_[slot(ret)];
}

void Profile::pop_to(size_t size) {
  while (frames_.size() > size) {
    if (frames_.back().ret) --returns_[slot(frames_.back().ret)];
    frames_.pop_back();
  }
}

bool Profile::catch_up() {
  const uint64_t now = sim_.cpu().instructions();
  const bool reset = now < cpu_seen_;
  counted_ += reset ? now : now - cpu_seen_;
  cpu_seen_ = now;
  return reset;
}

void Profile::on_call(void* self, uint32_t, GuestCallKind kind) {
  auto& p = *static_cast<Profile*>(self);
  // A reset of the phone starts the CPU's count anew, and its images with it.
  if (p.catch_up() || p.sim_.images().size() != p.images_seen_) p.forget_blocks();
  p.levels_.push_back({p.frames_.size(), p.previous_, kind, p.total_, false});
  p.previous_ = {};
}

void Profile::on_returned(void* self) {
  auto& p = *static_cast<Profile*>(self);
  if (p.levels_.empty()) return;
  const Level l = p.levels_.back();
  p.levels_.pop_back();
  p.pop_to(l.frames);
  p.previous_ = l.previous;
  KindTotals& k = p.kinds_[size_t(l.kind)];
  ++k.calls;
  k.instructions += p.total_ - l.start;
  p.catch_up();
}

void Profile::on_service(void* self, std::string_view name, uint32_t pc) {
  auto& p = *static_cast<Profile*>(self);
  p.levels_.push_back({p.frames_.size(), p.previous_, GuestCallKind::Other, p.total_, true});
  auto [it, added] = p.service_ids_.try_emplace(std::string(name), uint32_t(p.functions_.size()));
  if (added) p.functions_.push_back(Function{std::string(name) + " [service]", "firmware", nullptr, 0, 0, true});
  if (p.frames_.size() < kMaxFrames) p.push(it->second, pc, 0);
  p.previous_ = {};
}

void Profile::on_service_done(void* self) {
  auto& p = *static_cast<Profile*>(self);
  if (p.levels_.empty()) return;
  const Level l = p.levels_.back();
  p.levels_.pop_back();
  p.pop_to(l.frames);
  p.previous_ = l.previous;
}

void Profile::on_block(void* self, uint32_t address, uint32_t size) {
  auto& p = *static_cast<Profile*>(self);
  if (p.sim_.images().size() != p.images_seen_) p.forget_blocks();
  Block& b = p.block_at(address, size);
  ++b.runs;
  p.total_ += b.insns;
  const size_t floor = p.levels_.empty() ? 0 : p.levels_.back().frames;
  const Previous prev = p.previous_;
  p.previous_ = {b.call_return, b.last, true};
  std::vector<Frame>& frames = p.frames_;
  if (frames.size() <= floor) {
    // The first block of a call from the firmware.
    p.push(p.entry_function(address, b), 0, 0);
    p.nodes_[frames.back().node].exclusive += b.insns;
    return;
  }
  const bool room = frames.size() < kMaxFrames;
  if (prev.call_return && address != prev.call_return) {
    const uint32_t callee = p.entry_function(address, b);
    // A BL into the middle of its own function is a far jump, not a call.
    const bool jump = callee == p.nodes_[frames.back().node].function && address != p.functions_[callee].start;
    if (!jump && room) {
      p.push(callee, prev.last, prev.call_return);
      p.nodes_[frames.back().node].exclusive += b.insns;
      return;
    }
  }
  if (address == frames.back().ret) {
    p.pop_to(frames.size() - 1);
  } else if (p.returns_[slot(address)]) {
    // A return past frames that never returned (longjmp): they close with it.
    for (size_t i = frames.size(); i-- > floor + 1;)
      if (frames[i].ret == address) {
        p.pop_to(i);
        break;
      }
  }
  if (b.function != kNone && b.function != p.nodes_[frames.back().node].function) {
    // Into another function without a call: back into one that jumped away on the way
    // here, or a tail call, which closes with the frame it replaces.
    size_t i = frames.size() - 1;
    while (p.nodes_[frames[i].node].function != b.function) {
      if (frames[i].ret != 0 || i == floor) {
        i = SIZE_MAX;
        break;
      }
      --i;
    }
    if (i != SIZE_MAX)
      p.pop_to(i + 1);
    else if (room)
      p.push(b.function, prev.last, 0);
  }
  p.nodes_[frames.back().node].exclusive += b.insns;
}

void Profile::finish() {
  if (finished_) return;
  finished_ = true;
  while (!levels_.empty()) {
    if (levels_.back().service)
      on_service_done(this);
    else
      on_returned(this);
  }
  pop_to(0);
  catch_up();
  // A context is made after its parent's: one pass from the deepest up sums them.
  for (Node& n : nodes_) n.inclusive = n.exclusive;
  for (size_t i = nodes_.size(); i-- > 0;)
    if (nodes_[i].parent != kNone) nodes_[nodes_[i].parent].inclusive += nodes_[i].inclusive;
}

std::vector<Profile::BlockRuns> Profile::block_runs() const {
  std::vector<BlockRuns> runs = retired_;
  for (const auto& [key, b] : blocks_)
    if (b.runs && b.function != kNone) runs.push_back({uint32_t(key >> 32), uint32_t(key), b.function, b.runs});
  return runs;
}

}  // namespace phonesim::debug
