// Fault injection for the allocating services, fw_alloc and fw_alloc_ws, counted together in
// the order of the calls: a test makes one chosen call, or every call, find no memory, to try
// an applet's handling of a phone that has run out. Counting starts when the area is created,
// with the simulator; the heap itself is not touched.
#pragma once

#include <cstdint>
#include <optional>

#include "simulator.h"

namespace phonesim {

class AllocFaults : public FirmwareArea {
 public:
  // The n-th allocating call counted from now (1: the next one) returns 0; nullopt: none.
  void fail_call(std::optional<uint64_t> n) { fail_at_ = n ? std::optional(calls_ + *n) : std::nullopt; }
  void fail_every_call(bool on) { fail_all_ = on; }
  uint64_t calls() const { return calls_; }
  unsigned refused() const { return refused_; }

  // Counts the call; true when it is to fail.
  bool next_call_fails() {
    ++calls_;
    const bool fail = fail_all_ || (fail_at_ && *fail_at_ == calls_);
    if (fail) ++refused_;
    return fail;
  }

 private:
  uint64_t calls_ = 0;
  unsigned refused_ = 0;
  std::optional<uint64_t> fail_at_;
  bool fail_all_ = false;
};

}  // namespace phonesim
