// 8-bit text and memory services: fw_memcpy, fw_zero, fw_strstr, fw_strrchr, fw_strncpy.
//
// Every range is checked whole before the first byte moves (guest_range.h), so a bad count
// stops the run with nothing half done, and bytes move in bounded chunks whatever the count.
#include <algorithm>
#include <cstring>
#include <vector>

#include "guest_range.h"
#include "service_decl.h"
#include "simulator.h"

namespace phonesim {

namespace {

// Texts the firmware searches end within this many bytes; a longer one is taken as missing
// its terminator rather than read on through the whole heap.
constexpr size_t kMaxTextBytes = 1024 * 1024;

using SearchedText = CText<kMaxTextBytes>;

bool terminated(ServiceCall& c, const SearchedText& t, const char* what) {
  if (!t.reached_limit()) return true;
  c.fail(FaultKind::Service, std::string(what) + " has no terminator within " + std::to_string(kMaxTextBytes) + " bytes");
  return false;
}

bool zero_guest(ServiceCall& c, uint32_t at, uint32_t n, const char* what) {
  static const std::vector<uint8_t> zeros(kGuestChunk, 0);
  for (uint32_t done = 0; done < n;) {
    const uint32_t k = std::min(n - done, kGuestChunk);
    if (!c.write(at + done, zeros.data(), k, what)) return false;
    done += k;
  }
  return true;
}

}  // namespace

Status register_string_services(Simulator& sim) {
  Status s;
  // Overlapping ranges are copied as if through a buffer, the only outcome an applet could
  // mean; chunks run backwards when the destination lies above the source.
  if (s) s = sim.add_service(declare(svc::fw_memcpy, Returns::Value, {"the destination", "the source", "the byte count"},
                                     [](ServiceCall& c, Buffer dest_at, Buffer src_at, U32 n) {
             const uint32_t dest = dest_at.at, src = src_at.at;
             if (!c.check_range(src, n, false, "the source") || !c.check_range(dest, n, true, "the destination"))
               return 0u;
             std::vector<uint8_t> buf(std::min(n, kGuestChunk));
             const bool backwards = dest > src && dest - src < n;
             for (uint32_t done = 0; done < n;) {
               const uint32_t k = std::min(n - done, kGuestChunk);
               const uint32_t off = backwards ? n - done - k : done;
               if (!c.read(src + off, buf.data(), k, "the source") || !c.write(dest + off, buf.data(), k, "the destination"))
                 return 0u;
               done += k;
             }
             return dest;
           }));
  if (s) s = sim.add_service(declare(svc::fw_zero, Returns::Nothing, {"the range to clear", "the byte count"},
                                     [](ServiceCall& c, Buffer at, U32 n) {
             if (c.check_range(at.at, n, true, "the range to clear")) zero_guest(c, at.at, n, "the range to clear");
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_strstr, Returns::Value, {"the text", "the key"},
                                     [](ServiceCall& c, SearchedText text, SearchedText key) {
             if (!terminated(c, text, "the text") || !terminated(c, key, "the key")) return 0u;
             const size_t at = text.text.find(key.text);
             if (at == std::string::npos) {
               c.note = "not found";
               return 0u;
             }
             c.note = "at offset " + std::to_string(at);
             return text.at + uint32_t(at);
           }));
  // As C's strrchr: the character is taken as 8 bits, and 0 finds the terminator.
  if (s) s = sim.add_service(declare(svc::fw_strrchr, Returns::Value, {"the text", "the character"},
                                     [](ServiceCall& c, SearchedText text, U32 character) {
             if (!terminated(c, text, "the text")) return 0u;
             const char ch = char(uint8_t(character));
             const size_t at = ch ? text.text.rfind(ch) : text.text.size();
             if (at == std::string::npos) {
               c.note = "not found";
               return 0u;
             }
             c.note = "at offset " + std::to_string(at);
             return text.at + uint32_t(at);
           }));
  // As C's strncpy: at most `count` bytes of the source, then zeros up to `count`; no
  // terminator when the source is that long. The source is read no further than it is used,
  // so it need not be terminated within `count` bytes.
  if (s) s = sim.add_service(declare(svc::fw_strncpy, Returns::Value, {"the destination", "the source text", "the count"},
                                     [](ServiceCall& c, Buffer dest_at, Buffer src_at, U32 count) {
             const uint32_t dest = dest_at.at, src = src_at.at;
             if (!c.check_range(dest, count, true, "the destination")) return 0u;
             uint32_t done = 0;
             while (done < count) {
               const uint32_t want = std::min<uint32_t>(count - done, 256);
               std::optional<std::string> part = c.read_text(src + done, want, "the source text");
               if (!part) return 0u;
               if (!c.write(dest + done, part->data(), part->size(), "the destination")) return 0u;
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
