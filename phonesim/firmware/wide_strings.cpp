#include "wide_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "memory.h"
#include "wide_text.h"
#include "hex_text.h"

namespace phonesim {

namespace {

struct Header {
  uint32_t body = 0;
  uint16_t max_len = 0;
};

Header parse_header(const uint8_t (&h)[WideStrings::kHeaderBytes]) {
  Header out;
  std::memcpy(&out.body, h, 4);
  std::memcpy(&out.max_len, h + 16, 2);
  return out;
}

}  // namespace

void WideStrings::status(std::string& out) const {
  out += "wide strings: " + std::to_string(live_.size()) + " from fw_alloc_ws live";
  for (const auto& [header, w] : live_) out += " " + hex(header);
  out += "\n";
}

Result<std::string> wide_string_utf8(Simulator& sim, uint32_t header) {
  uint8_t h[WideStrings::kHeaderBytes];
  if (!sim.cpu().read(header, h, sizeof h)) return Error{"cannot read the wide string header at " + hex(header)};
  const Header hd = parse_header(h);
  uint16_t len = 0;
  if (!sim.cpu().read(hd.body, &len, 2)) return Error{"cannot read the wide string body at " + hex(hd.body)};
  len = std::min(len, hd.max_len);
  std::u16string text(len, u'\0');
  if (len && !sim.cpu().read(hd.body + 2, text.data(), 2 * size_t(len)))
    return Error{"cannot read the wide string body at " + hex(hd.body)};
  return utf16_to_utf8(text);
}

Status register_wide_string_services(Simulator& sim) {
  WideStrings& area = sim.add_area(std::make_unique<WideStrings>());
  Status s;
  // Returns 0 when the heap cannot hold header and body, as fw_alloc does.
  if (s) s = sim.add_service(routine_entry(0x125, "fw_alloc_ws", 1, Returns::Value, [&area](ServiceCall& c) {
             const uint32_t capacity = c.arg(0);
             if (c.failed()) return 0u;
             if (capacity > WideStrings::kMaxCapacity) {
               c.fail(FaultKind::Service, "asks for " + std::to_string(capacity) + " characters; a wide string holds at most " +
                                              std::to_string(WideStrings::kMaxCapacity));
               return 0u;
             }
             if (AllocFaults* faults = c.sim.area<AllocFaults>(); faults && faults->next_call_fails()) {
               c.note = "refused: fault injection";
               return 0u;
             }
             const int image = c.sim.image_of_caller(c);
             const std::string owner = (image >= 0 ? c.sim.images()[image].name : std::string("firmware caller")) + " (fw_alloc_ws)";
             Heap& heap = c.sim.heap();
             const uint32_t header = heap.alloc(WideStrings::kHeaderBytes, owner, image);
             const uint32_t body = header ? heap.alloc(2 * (capacity + 1), owner + " body", image) : 0;
             if (!body) {
               if (header) (void)heap.free(header);
               c.note = "out of memory";
               return 0u;
             }
             uint8_t h[WideStrings::kHeaderBytes] = {};
             std::memcpy(h, &body, 4);
             std::memcpy(h + 4, &WideStrings::kMarker1, 4);
             std::memcpy(h + 8, &WideStrings::kMarker2, 4);
             const uint16_t max_len = uint16_t(capacity);
             std::memcpy(h + 16, &max_len, 2);
             const uint16_t empty = 0;
             if (!c.sim.write_guest(c, header, h, sizeof h, "the new header") ||
                 !c.sim.write_guest(c, body, &empty, 2, "the new body"))
               return 0u;
             area.live_[header] = {body, heap.find_live(header)->serial, capacity};
             c.note = "body " + hex(body);
             return header;
           }));
  // Converts at most `count` characters (taken unsigned) and never more than the header's
  // maximum, so the body is never written past its end; the text need not be terminated
  // within that many bytes.
  if (s) s = sim.add_service(routine_entry(0x16C, "fw_str_to_ws", 3, Returns::Value, [](ServiceCall& c) {
             const uint32_t ws = c.arg(0), text_at = c.arg(1), count = c.arg(2);
             if (c.failed()) return 0u;
             uint8_t h[WideStrings::kHeaderBytes];
             if (!c.sim.read_guest(c, ws, h, sizeof h, "the wide string header")) return 0u;
             const Header hd = parse_header(h);
             const uint32_t limit = std::min<uint32_t>(count, hd.max_len);
             std::optional<std::string> text = c.sim.read_text(c, text_at, limit, "the text");
             if (!text) return 0u;
             std::u16string units;
             units.reserve(text->size() + 1);
             units.push_back(char16_t(text->size()));
             for (unsigned char ch : *text) units.push_back(cp1251_to_unicode(ch));
             if (!c.sim.write_guest(c, hd.body, units.data(), 2 * units.size(), "the wide string body")) return 0u;
             c.note = "\"" + utf16_to_utf8(units.substr(1)) + "\"";
             return uint32_t(text->size());
           }));
  // Releasing 0 does nothing, as fw_free(0) does; anything else must be a live string from
  // fw_alloc_ws, or the run stops as on a double free.
  if (s) s = sim.add_service(routine_entry(0x129, "fw_free_ws", 1, Returns::Nothing, [&area](ServiceCall& c) {
             const uint32_t ws = c.arg(0);
             if (c.failed()) return 0u;
             if (ws == 0) {
               c.note = "free of 0 ignored";
               return 0u;
             }
             auto it = area.live_.find(ws);
             const HeapBlock* block = c.sim.heap().find_live(ws);
             if (it == area.live_.end() || !block || block->serial != it->second.header_serial) {
               c.fail(FaultKind::Heap, hex(ws) + " is not a live wide string from fw_alloc_ws" +
                                           (block ? " (it is " + describe_block(*block) + ")" : " (already released, or never one)"));
               return 0u;
             }
             const uint32_t body = it->second.body;
             area.live_.erase(it);
             if (Result<HeapBlock> b = c.sim.heap().free(body); !b) {
               c.fail(FaultKind::Heap, "the body of the wide string at " + hex(ws) + ": " + b.error());
               return 0u;
             }
             if (Result<HeapBlock> b = c.sim.heap().free(ws); !b) c.fail(FaultKind::Heap, b.error());
             return 0u;
           }));
  return s;
}

}  // namespace phonesim
