// The firmware's processes: creation from an applet's descriptor, message dispatch, the end of a
// process (asked for by its state word or imposed from outside), display names, and the release
// of an applet's image block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "guest_records.h"
#include "hex_text.h"
#include "service_decl.h"
#include "simulator.h"

namespace phonesim {

namespace {

// The value a process writes into its own state word to ask to be ended. end_asked_processes reads
// that word as a signed number and compares it with this value.
constexpr int32_t kStateEnd = -3;
// The offset of the state word inside a process record. create_process fills offset 8 with the
// descriptor and offset 12 with the id, and zeroes the rest, so a new process starts with state 0.
constexpr uint32_t kStateWord = 16;
// The upper bound for a record size. It also bounds the scratch probe that create_process
// allocates on the host.
constexpr uint32_t kMaxRecordBytes = 64 * 1024;

// The message and close handlers are read from guest memory at these offsets each time they are
// needed, not when the process is created. A descriptor changed after creation therefore takes
// effect.
constexpr uint32_t kOnMessage = offsetof(CsmDescriptor, onmessage);
constexpr uint32_t kOnClose = offsetof(CsmDescriptor, onclose);

}  // namespace

// Process ids only grow (from 1 after a reset) and a process is appended when it is created, so
// the list stays in id order and a process is found by halving it.
std::vector<ProcessInfo>::iterator Simulator::find_process(uint32_t pid) {
  // lower_bound only finds the first id not below pid, so the equality test that follows is
  // needed. For example, with ids 1, 2, 5 and pid 3, it stops at 5, the ids differ, and end() is
  // returned.
  auto it = std::lower_bound(processes_.begin(), processes_.end(), pid,
                             [](const ProcessInfo& p, uint32_t id) { return p.id < id; });
  return it != processes_.end() && it->id == pid ? it : processes_.end();
}

const ProcessInfo* Simulator::process(uint32_t pid) const {
  // The const_cast only reuses the search; nothing in the list is changed.
  auto it = const_cast<Simulator*>(this)->find_process(pid);
  return it == processes_.end() ? nullptr : &*it;
}

uint32_t Simulator::create_process(ServiceCall& call, uint32_t descriptor, const CsmDescriptor& d, uint32_t scratch) {
  const uint32_t size = d.record_size;
  // A size outside the range faults the call; no id is taken and nothing is allocated.
  if (size < kFirmwareRecordBytes || size > kMaxRecordBytes) {
    call.fail(FaultKind::Service, "the descriptor at " + hex(descriptor) + " asks for a " +
                                      std::to_string(size) + "-byte process record; the firmware needs " +
                                      std::to_string(kFirmwareRecordBytes) + " to " +
                                      std::to_string(kMaxRecordBytes) + " bytes");
    return 0;
  }
  // A full table is not a fault: the call returns 0 with a note. Only the first refusal warns
  // while process_table_full_told_ stays set.
  if (processes_.size() >= kMaxProcesses) {
    // The firmware's process table is full: the creation fails as it does without memory.
    call.note = "refused: " + std::to_string(kMaxProcesses) + " processes are running, the most the firmware keeps";
    if (!process_table_full_told_) {
      process_table_full_told_ = true;
      warn("fw_create_process was refused: " + std::to_string(kMaxProcesses) +
           " processes were running, the most the firmware keeps");
    }
    return 0;
  }
  // The caller hands a scratch area of the record's size; it must at least be there.
  std::vector<uint8_t> probe(size);
  // The scratch contents are read and thrown away; the read only checks that the whole area can be
  // reached.
  if (!call.read(scratch, probe.data(), size, "the scratch area")) return 0;

  // The id is taken before the allocation, so a failed allocation skips an id. Ids still only
  // grow, which keeps the list in order.
  const uint32_t pid = next_pid_++;
  const uint32_t record = heap_.alloc(size, "process " + std::to_string(pid) + " record");
  if (!record) {
    call.note = "no memory for the process record";
    return 0;
  }
  std::vector<uint8_t> zero(size, 0);
  cpu_->write(record, zero.data(), size);
  // The firmware's own words: the descriptor and the process id.
  cpu_->write32(record + 8, descriptor);
  cpu_->write32(record + 12, pid);

  ProcessInfo p;
  p.id = pid;
  p.record = record;
  p.descriptor = descriptor;
  // A descriptor that lies in no loaded image gives image -1.
  const LoadedImage* img = image_holding(descriptor);
  p.image = img ? img->id : -1;
  p.current_word_at_creation = current_process_word();
  p.created_under_lock = sched_locked();
  // Appending is enough to keep the list in id order, because pid came from next_pid_.
  processes_.push_back(p);
  call.note = "process " + std::to_string(pid) + ", record " + hex(record);

  const uint32_t arg = record;
  // The id is pushed on running_ for the length of the creation handler, so the services it calls
  // see the new process as the running one.
  running_.push_back(pid);
  handler_call(d.oncreate, std::span<const uint32_t>(&arg, 1));
  running_.pop_back();
  // A process, the new one included, that set its state to end during the creation handler is
  // ended here. The pid is returned even when the new process is already gone.
  if (!halted()) end_asked_processes();
  return pid;
}

std::optional<uint32_t> Simulator::deliver_message(uint32_t pid, int16_t code, uint32_t param, uint32_t data) {
  auto it = find_process(pid);
  // A process already ending gets no more messages: nullopt, just as for an unknown id.
  if (it == processes_.end() || it->ending) return std::nullopt;
  return dispatch_message(*it, code, param, data);
}

std::optional<uint32_t> Simulator::dispatch_message(ProcessInfo& p, int16_t code, uint32_t param,
                                                    uint32_t data) {
  // The depth is both the limit and the slot index. Each nesting level has its own 16-byte message
  // record, so depth 2 writes at kMessageRecords + 32 and an inner message never overwrites an
  // outer one.
  const unsigned depth = cpu_->depth();
  if (depth >= layout::kMaxMessageDepth) {
    cpu_->raise(FaultKind::Runaway, "messages nested deeper than " + std::to_string(depth));
    return std::nullopt;
  }
  // An unreadable handler word reads as 0.
  const uint32_t handler = cpu_->read32(p.descriptor + kOnMessage).value_or(0);
  const uint32_t msg = layout::kMessageRecords + 16 * depth;
  // The layout is bytes 0–1 zero, the code at 2, the param at 4, the data at 8, and bytes 12–15
  // zero.
  uint8_t m[16] = {};
  std::memcpy(m + 2, &code, 2);
  std::memcpy(m + 4, &param, 4);
  std::memcpy(m + 8, &data, 4);
  cpu_->write(msg, m, sizeof m);

  // The current-process word is switched to this record for the handler and restored after it.
  // After a halt it is left as the handler left it.
  const uint32_t saved = current_process_word();
  cpu_->write32(layout::kProcessQueue + 4, p.record);
  const uint32_t args[2] = {p.record, msg};
  running_.push_back(p.id);
  std::optional<uint32_t> r = handler_call(handler, args, GuestCallKind::Message);
  running_.pop_back();
  if (halted()) return std::nullopt;
  cpu_->write32(layout::kProcessQueue + 4, saved);
  end_asked_processes();
  return r;
}

void Simulator::end_asked_processes() {
  // The ids are collected first because end_process_now erases from processes_, which would break
  // the loop over it.
  std::vector<uint32_t> asked;
  for (const ProcessInfo& p : processes_) {
    if (p.ending) continue;
    const int32_t state = int32_t(cpu_->read32(p.record + kStateWord).value_or(0));
    if (state == kStateEnd) asked.push_back(p.id);
  }
  for (uint32_t pid : asked) {
    // The remaining ends stop as soon as one of them halts the CPU.
    if (halted()) return;
    end_process_now(pid);
  }
}

void Simulator::end_process_now(uint32_t pid) {
  auto find = [&] { return find_process(pid); };
  auto it = find();
  // The ending flag stops a second end of the same process, for example from its own close handler
  // or an area, from running it twice.
  if (it == processes_.end() || it->ending) return;
  it->ending = true;
  const ProcessInfo ending = *it;  // the areas may create or end processes: `it` may move
  const uint32_t record = ending.record;
  // The close handler is read before the areas run, so what they change in the descriptor does not
  // affect which handler is called.
  const uint32_t close = cpu_->read32(ending.descriptor + kOnClose).value_or(0);
  // The areas learn of the end before the close handler runs. A halt here leaves the process in
  // the list, marked ending.
  for (const auto& a : areas_) {
    a->on_process_ending(*this, ending);
    if (halted()) return;
  }

  const uint32_t saved = current_process_word();
  cpu_->write32(layout::kProcessQueue + 4, record);
  running_.push_back(pid);
  handler_call(close, std::span<const uint32_t>(&record, 1));
  running_.pop_back();
  if (halted()) return;
  cpu_->write32(layout::kProcessQueue + 4, saved);

  // The record is freed only after the close handler has used it. If the free fails, a heap fault
  // is raised and the entry stays, marked ending.
  Result<HeapBlock> freed = heap_.free(record);
  if (!freed) {
    Fault f;
    f.kind = FaultKind::Heap;
    f.what = "releasing the record of process " + std::to_string(pid) + ": " + freed.error();
    f.pc = cpu_->pc();
    cpu_->raise(std::move(f));
    return;
  }
  // The search is repeated because the areas or the close handler may have created or ended
  // processes, moving the entry.
  processes_.erase(find());
}

Result<std::u16string> Simulator::display_name(uint32_t pid) const {
  const ProcessInfo* p = process(pid);
  if (!p) return Error{"there is no process " + std::to_string(pid)};
  const std::string who = "process " + std::to_string(pid);
  std::string error;
  std::optional<std::u16string> name =
      read_wide_string(p->descriptor + kMainCsmNameOffset, [&](uint32_t at, void* out, size_t n, WidePart part) {
        if (cpu_->read(at, out, n)) return true;
        error = part == WidePart::Header ? who + ": cannot read its name header" : who + ": cannot read its name at " + hex(at);
        return false;
      });
  if (!name) return Error{error};
  return *name;
}

void Simulator::check_release(ServiceCall& call, const HeapBlock& block) {
  const uint32_t end = block.address + block.reserved;
  for (const ProcessInfo& p : processes_)
    if (p.descriptor - block.address < block.reserved && !p.ending) {
      call.fail(FaultKind::ReleasedImage, "releases the image " + describe_block(block) + " while process " +
                                              std::to_string(p.id) + ", whose descriptor lies in it, still runs");
      return;
    }
  // The first armed timer found in the block fails the call; the others are not reported.
  for (const ArmedTimer& t : timers_.armed_within(block.address, end)) {
    call.fail(FaultKind::ReleasedImage, "releases the image " + describe_block(block) +
                                            " while its timer record at " + hex(t.record) + " still runs");
    return;
  }
}

void Simulator::release_block(ServiceCall& call, uint32_t address) {
  if (address == 0) {
    call.note = "free of 0 ignored";
    return;
  }
  const std::optional<HeapBlock> live = heap_.find_live(address);
  // Only image blocks are checked for running processes, and that check happens before anything is
  // freed.
  const bool image = live && live->kind == BlockKind::Image;
  if (image) {
    check_release(call, *live);
    if (call.failed()) return;
  }
  const int releaser = image_of_caller(call);
  const std::string releaser_name = releaser >= 0 ? images_[size_t(releaser)].name : "the firmware";
  // A releaser name is given to the heap only for an image block.
  Result<HeapBlock> freed = heap_.free(address, image ? releaser_name : std::string(), call.site());
  if (!freed) {
    call.fail(FaultKind::Heap, freed.error());
    return;
  }
  // This timer check runs after the free, over the freed block's reserved extent, and applies to
  // every kind of block.
  for (const ArmedTimer& t : timers_.armed_within(address, address + freed->reserved)) {
    call.fail(FaultKind::Heap, "releases " + describe_block(*freed) + " while the timer record at " +
                                   hex(t.record) + " in it still runs");
    return;
  }
  if (!image) return;

  // Every later access to the block, code or data, faults and names the image.
  cpu_->forget_code(freed->address, freed->address + freed->reserved);
  if (Status s = cpu_->protect(freed->address, freed->reserved, Cpu::kNone); !s) {
    call.fail(FaultKind::Service, s.error());
    return;
  }
  LoadedImage& img = images_[freed->image];
  img.released = true;
  img.released_by = releaser;
  // For example, a note reads "image a.elf unloaded by the firmware" when the image did not
  // release itself.
  call.note = "image " + img.name + " unloaded" + (releaser == img.id ? "" : " by " + releaser_name);
  // The areas first: what they release for the image (records of its open pages) is no leak.
  for (const auto& a : areas_) a->on_image_released(*this, img);
  // live_owned_by lists at most kListedBlocks blocks and sets left to the total. One more warning
  // then gives the count beyond the listed ones.
  size_t left = 0;
  for (const HeapBlock& b : heap_.live_owned_by(img.id, kListedBlocks, &left))
    warn(img.name + " was unloaded but left block " + describe_block(b) + " allocated");
  if (left > kListedBlocks)
    warn(img.name + " was unloaded but left " + std::to_string(left - kListedBlocks) + " more blocks allocated");
}

void Simulator::lock_sched(ServiceCall& call) {
  // A lock_frame_ of 0 means unlocked. Otherwise it holds the CPU depth at which the lock was
  // taken.
  if (lock_frame_) {
    call.fail(FaultKind::SchedLock, "the scheduler is already locked (fw_lock_sched at " + hex(lock_pc_) +
                                        "); the lock does not nest");
    return;
  }
  lock_frame_ = cpu_->depth();
  lock_pc_ = call.pc;
}

void Simulator::unlock_sched(ServiceCall& call) {
  if (!lock_frame_) {
    call.fail(FaultKind::SchedLock, "the scheduler is not locked: no fw_lock_sched before it");
    return;
  }
  // An unlock must come at the same call depth as its lock.
  if (lock_frame_ != cpu_->depth()) {
    call.fail(FaultKind::SchedLock, "unlocks in another handler than the one that locked (fw_lock_sched at " +
                                        hex(lock_pc_) + "); lock and unlock belong in one function");
    return;
  }
  lock_frame_ = 0;
}

Status register_process_services(Simulator& sim) {
  Status s;
  // Each registration runs only while the ones before it succeeded, and the first failure is
  // returned.
  if (s) s = sim.add_service(declare(svc::fw_create_process, Returns::Value,
                                     {"the process descriptor", "the scratch area", "the third word (0)"},
                                     [&sim](ServiceCall& c, Ptr<CsmDescriptor> descriptor, Buffer scratch, U32) {
             return sim.create_process(c, descriptor.at, descriptor.value, scratch.at);
           }));
  if (s) s = sim.add_service(declare_value(svc::fw_process_root, [] { return layout::kProcessRoot; }));
  if (s) s = sim.add_service(declare(svc::fw_run_later, Returns::Nothing, {"the routine"}, [&sim](ServiceCall& c, Routine routine) {
             sim.run_later(c, routine.at);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_lock_sched, Returns::Nothing, [&sim](ServiceCall& c) {
             sim.lock_sched(c);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_unlock_sched, Returns::Nothing, [&sim](ServiceCall& c) {
             sim.unlock_sched(c);
             return 0u;
           }));
  return s;
}

}  // namespace phonesim
