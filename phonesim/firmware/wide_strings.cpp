/*
 * Serves the firmware's three wide-string calls and keeps, in the WideStrings area, a record of
 * each string fw_alloc_ws handed out. fw_alloc_ws takes a header block and a body block from the
 * simulated heap, writes an empty string and records the pair; fw_str_to_ws converts 8-bit text
 * into an existing body; fw_free_ws checks the record against the heap before freeing body, then
 * header. wide_string_utf8 reads a string back for tests and reports.
 */
#include "wide_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "memory.h"
#include "service_decl.h"
#include "wide_text.h"
#include "hex_text.h"

namespace phonesim {



// Headers come out in ascending address order, since live_ is a map keyed by header address.
void WideStrings::status(std::string& out) const {
  out += "wide strings: " + std::to_string(live_.size()) + " from fw_alloc_ws live";
  for (const auto& [header, w] : live_) out += " " + hex(header);
  out += "\n";
}

Result<std::string> wide_string_utf8(Simulator& sim, uint32_t header) {
  std::string error;
  // The reader lambda stores in `error` which part, header or body, failed and at what address, so
  // an empty result can be reported precisely.
  std::optional<std::u16string> text = read_wide_string(header, [&](uint32_t at, void* out, size_t n, WidePart part) {
    if (sim.cpu().read(at, out, n)) return true;
    error = std::string("cannot read the wide string ") + (part == WidePart::Header ? "header" : "body") + " at " + hex(at);
    return false;
  });
  if (!text) return Error{error};
  return utf16_to_utf8(*text);
}

Status register_wide_string_services(Simulator& sim) {
  // The fw_alloc_ws and fw_free_ws lambdas keep this reference, so both read and change the same
  // live_ map.
  WideStrings& area = sim.add_area(std::make_unique<WideStrings>());
  // Each registration runs only while the earlier ones succeeded, and s carries the first failure
  // out.
  Status s;
  // Returns 0 when the heap cannot hold header and body, as fw_alloc does.
  if (s) s = sim.add_service(declare(svc::fw_alloc_ws, Returns::Value, {"the capacity"}, [&area](ServiceCall& c, U32 capacity) {
             // The header keeps max_length in 16 bits, so a request of 0x10000 would be stored as
             // 0; anything above the limit fails the call instead.
             if (capacity > WideStrings::kMaxCapacity) {
               c.fail(FaultKind::Service, "asks for " + std::to_string(capacity) + " characters; a wide string holds at most " +
                                              std::to_string(WideStrings::kMaxCapacity));
               return 0u;
             }
             // An armed injected failure makes the call return 0, as a full heap would, before any
             // block is taken.
             if (AllocFaults* faults = c.area<AllocFaults>(); faults && faults->next_call_fails()) {
               c.note = "refused: fault injection";
               return 0u;
             }
             const int image = c.caller_image();
             // Blocks are charged to the calling image so that an unfreed string counts against
             // it; a call with no image (index below 0) is labelled as a firmware caller.
             const std::string owner = (image >= 0 ? c.caller_name() : std::string("firmware caller")) + " (fw_alloc_ws)";
             Heap& heap = c.heap();
             const uint32_t header = heap.alloc(WideStrings::kHeaderBytes, owner, image, BlockKind::Data, c.site());
             // The body holds capacity + 1 16-bit units, unit 0 being the length, so capacity 10
             // takes 22 bytes. If it cannot be had, the header is given back so a refused call
             // keeps no block.
             const uint32_t body = header ? heap.alloc(2 * (capacity + 1), owner + " body", image, BlockKind::Data, c.site()) : 0;
             if (!body) {
               if (header) (void)heap.free(header);
               c.note = "out of memory";
               return 0u;
             }
             WideHeader h{};
             h.body = body;
             h.marker1 = WideStrings::kMarker1;
             h.marker2 = WideStrings::kMarker2;
             h.max_length = uint16_t(capacity);
             // Writing 0 into unit 0 makes the new string empty.
             const uint16_t empty = 0;
             if (!c.write_record(header, h, "the new header") || !c.write(body, &empty, 2, "the new body")) return 0u;
             // Recorded only after both writes succeed, so a failed write adds no entry to live_.
             area.live_[header] = {body, heap.find_live(header)->serial, capacity};
             c.note = "body " + hex(body);
             return header;
           }));
  // Converts at most `count` characters (taken unsigned) and never more than the header's
  // maximum, so the body is never written past its end; the text need not be terminated
  // within that many bytes.
  if (s) s = sim.add_service(declare(svc::fw_str_to_ws, Returns::Value, {"the wide string header", "the text", "the count"},
                                     [](ServiceCall& c, WideDest ws, Buffer text_at, U32 count) {
             // For example, count 300 against max_length 20 reads at most 20 bytes.
             const uint32_t limit = std::min<uint32_t>(count, ws.header.max_length);
             std::optional<std::string> text = c.read_text(text_at.at, limit, "the text");
             if (!text) return 0u;
             std::u16string units;
             units.reserve(text->size() + 1);
             // Unit 0 is the length, followed by one code-page-1251 byte mapped per unit, so "Hi"
             // becomes the three units 2, 'H', 'i', with no terminator unit.
             units.push_back(char16_t(text->size()));
             for (unsigned char ch : *text) units.push_back(cp1251_to_unicode(ch));
             if (!c.write(ws.header.body, units.data(), 2 * units.size(), "the wide string body")) return 0u;
             c.note = "\"" + utf16_to_utf8(units.substr(1)) + "\"";
             // The result is the number of characters stored; a failed read or write also gives 0,
             // the same as an empty text.
             return uint32_t(text->size());
           }));
  // Releasing 0 does nothing, as fw_free(0) does; anything else must be a live string from
  // fw_alloc_ws, or the run stops as on a double free.
  if (s) s = sim.add_service(declare(svc::fw_free_ws, Returns::Nothing, {"the wide string"}, [&area](ServiceCall& c, Ref<WideHeader> string) {
             const uint32_t ws = string.at;
             if (ws == 0) {
               c.note = "free of 0 ignored";
               return 0u;
             }
             auto it = area.live_.find(ws);
             const std::optional<HeapBlock> block = c.heap().find_live(ws);
             // Live means live_ has the address, the heap has a live block there, and that block's
             // serial matches the one recorded at allocation.
             if (it == area.live_.end() || !block || block->serial != it->second.header_serial) {
               std::string what = block ? " (it is " + describe_block(*block) + c.heap().describe_sites(*block) + ")"
                                        : " (already released, or never one)";
               // When nothing is live at the address but the heap's nearest block starts exactly
               // there and is no longer live, the message calls it a double free of that block.
               if (const std::optional<HeapBlock> old = c.heap().nearest(ws);
                   !block && old && old->address == ws && old->state != BlockState::Live)
                 what = " (a double free of " + describe_block(*old) + c.heap().describe_sites(*old) + ")";
               c.fail(FaultKind::Heap, hex(ws) + " is not a live wide string from fw_alloc_ws" + what);
               return 0u;
             }
             const uint32_t body = it->second.body;
             // The record goes before the heap frees run, so a failure below still leaves the
             // string no longer counted as live.
             area.live_.erase(it);
             // The body is freed first; if that fails, the run stops and the header block is not
             // freed.
             if (Result<HeapBlock> b = c.heap().free(body, {}, c.site()); !b) {
               c.fail(FaultKind::Heap, "the body of the wide string at " + hex(ws) + ": " + b.error());
               return 0u;
             }
             if (Result<HeapBlock> b = c.heap().free(ws, {}, c.site()); !b) c.fail(FaultKind::Heap, b.error());
             return 0u;
           }));
  return s;
}

}  // namespace phonesim
