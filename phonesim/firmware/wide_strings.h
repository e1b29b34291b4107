// Wide strings that the firmware hands out: fw_alloc_ws, fw_str_to_ws, fw_free_ws.
//
// A wide string is a 20-byte header (body address, two marker words, a flag word, the maximum
// length in characters) and a body of 16-bit units: unit 0 holds the length n, units 1..n the
// characters, so a body of capacity + 1 units always suffices. Header and body are two blocks
// of the simulated heap owned by the image that asked, so a string it never frees shows as a
// leak when it unloads, and a string it frees with fw_free instead leaves its body behind.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "guest_records.h"
#include "result.h"
#include "simulator.h"

namespace phonesim {

class WideStrings : public FirmwareArea {
 public:
  static constexpr uint32_t kMarker1 = 0x55AACCCC;
  static constexpr uint32_t kMarker2 = 0x3333AA55;
  static constexpr uint32_t kHeaderBytes = sizeof(WideHeader);
  static constexpr uint32_t kMaxCapacity = 0xFFFF;  // the header's length field is 16 bits

  struct Live {
    uint32_t body = 0;
    uint64_t header_serial = 0;  // tells a live string from a new block at the same address
    uint32_t capacity = 0;
  };
  const std::map<uint32_t, Live>& live() const { return live_; }
  void status(std::string& out) const override;

 private:
  friend Status register_wide_string_services(Simulator& sim);
  std::map<uint32_t, Live> live_;  // by header address
};

// The text of the wide string whose header is at `header`, as UTF-8, read the way the firmware
// reads it (length from unit 0, bounded by the header's maximum); for tests and reports.
Result<std::string> wide_string_utf8(Simulator& sim, uint32_t header);

}  // namespace phonesim
