// 8-bit text and memory services: fw_memcpy, fw_zero, fw_strstr, fw_strrchr, fw_strncpy.
//
// Every range is checked whole before the first byte moves (guest_range.h), so a bad count
// stops the run with nothing half done, and bytes move in bounded chunks whatever the count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "guest_range.h"
#include "simulator.h"

namespace phonesim {

namespace {

// Texts the firmware searches end within this many bytes; a longer one is taken as missing
// its terminator rather than read on through the whole heap.
constexpr size_t kMaxTextBytes = 1024 * 1024;

std::optional<std::string> read_terminated(ServiceCall& c, uint32_t at, const char* what) {
  std::optional<std::string> t = c.sim.read_text(c, at, kMaxTextBytes, what);
  if (t && t->size() >= kMaxTextBytes) {
    c.fail(FaultKind::Service, std::string(what) + " has no terminator within " + std::to_string(kMaxTextBytes) + " bytes");
    return std::nullopt;
  }
  return t;
}

bool zero_guest(ServiceCall& c, uint32_t at, uint32_t n, const char* what) {
  static const std::vector<uint8_t> zeros(kGuestChunk, 0);
  for (uint32_t done = 0; done < n;) {
    const uint32_t k = std::min(n - done, kGuestChunk);
    if (!c.sim.write_guest(c, at + done, zeros.data(), k, what)) return false;
    done += k;
  }
  return true;
}

}  // namespace

Status register_string_services(Simulator& sim) {
  Status s;
  // Overlapping ranges are copied as if through a buffer, the only outcome an applet could
  // mean; chunks run backwards when the destination lies above the source.
  if (s) s = sim.add_service(routine_entry(0x11E, "fw_memcpy", 3, Returns::Value, [](ServiceCall& c) {
             const uint32_t dest = c.arg(0), src = c.arg(1), n = c.arg(2);
             if (c.failed()) return 0u;
             if (!check_guest_range(c, src, n, false, "the source") ||
                 !check_guest_range(c, dest, n, true, "the destination"))
               return 0u;
             std::vector<uint8_t> buf(std::min(n, kGuestChunk));
             const bool backwards = dest > src && dest - src < n;
             for (uint32_t done = 0; done < n;) {
               const uint32_t k = std::min(n - done, kGuestChunk);
               const uint32_t off = backwards ? n - done - k : done;
               if (!c.sim.read_guest(c, src + off, buf.data(), k, "the source") ||
                   !c.sim.write_guest(c, dest + off, buf.data(), k, "the destination"))
                 return 0u;
               done += k;
             }
             return dest;
           }));
  if (s) s = sim.add_service(routine_entry(0x11D, "fw_zero", 2, Returns::Nothing, [](ServiceCall& c) {
             const uint32_t at = c.arg(0), n = c.arg(1);
             if (c.failed() || !check_guest_range(c, at, n, true, "the range to clear")) return 0u;
             zero_guest(c, at, n, "the range to clear");
             return 0u;
           }));
  if (s) s = sim.add_service(routine_entry(0x118, "fw_strstr", 2, Returns::Value, [](ServiceCall& c) {
             const uint32_t text_at = c.arg(0), key_at = c.arg(1);
             if (c.failed()) return 0u;
             std::optional<std::string> text = read_terminated(c, text_at, "the text");
             if (!text) return 0u;
             std::optional<std::string> key = read_terminated(c, key_at, "the key");
             if (!key) return 0u;
             const size_t at = text->find(*key);
             if (at == std::string::npos) {
               c.note = "not found";
               return 0u;
             }
             c.note = "at offset " + std::to_string(at);
             return text_at + uint32_t(at);
           }));
  // As C's strrchr: the character is taken as 8 bits, and 0 finds the terminator.
  if (s) s = sim.add_service(routine_entry(0x117, "fw_strrchr", 2, Returns::Value, [](ServiceCall& c) {
             const uint32_t text_at = c.arg(0);
             const char ch = char(uint8_t(c.arg(1)));
             if (c.failed()) return 0u;
             std::optional<std::string> text = read_terminated(c, text_at, "the text");
             if (!text) return 0u;
             const size_t at = ch ? text->rfind(ch) : text->size();
             if (at == std::string::npos) {
               c.note = "not found";
               return 0u;
             }
             c.note = "at offset " + std::to_string(at);
             return text_at + uint32_t(at);
           }));
  // As C's strncpy: at most `count` bytes of the source, then zeros up to `count`; no
  // terminator when the source is that long. The source is read no further than it is used,
  // so it need not be terminated within `count` bytes.
  if (s) s = sim.add_service(routine_entry(0x116, "fw_strncpy", 3, Returns::Value, [](ServiceCall& c) {
             const uint32_t dest = c.arg(0), src = c.arg(1), count = c.arg(2);
             if (c.failed() || !check_guest_range(c, dest, count, true, "the destination")) return 0u;
             uint32_t done = 0;
             while (done < count) {
               const uint32_t want = std::min<uint32_t>(count - done, 256);
               std::optional<std::string> part = c.sim.read_text(c, src + done, want, "the source text");
               if (!part) return 0u;
               if (!c.sim.write_guest(c, dest + done, part->data(), part->size(), "the destination")) return 0u;
               done += uint32_t(part->size());
               if (part->size() < want) break;  // the terminator
             }
             c.note = std::to_string(done) + " characters";
             if (!zero_guest(c, dest + done, count - done, "the destination")) return 0u;
             return dest;
           }));
  return s;
}

}  // namespace phonesim
