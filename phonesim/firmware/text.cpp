// Wide-string services: fw_wsprintf.
//
// A wide string's body holds its length in unit 0 and the characters in units 1..n; the header's
// maximum length bounds n, so a body of max_len + 1 units always suffices.
#include "service_decl.h"
#include "simulator.h"
#include "wide_text.h"

namespace phonesim {

namespace {
constexpr size_t kMaxFormatBytes = 4096;
}

Status register_text_services(Simulator& sim) {
  Status s;
  if (s) s = sim.add_service(declare(svc::fw_wsprintf, Returns::Value, {"the wide string header", "the format text", "the values"},
                                     [](ServiceCall& c, WideDest ws, CText<kMaxFormatBytes> format, Variadic values) {
             unsigned next = values.first;
             FormatSource src;
             src.next_value = [&]() -> Result<uint32_t> {
               const uint32_t v = c.arg(next++);
               if (c.failed()) return Error{"bad value"};
               return v;
             };
             src.read_text = [&](uint32_t at, size_t limit) -> Result<std::string> {
               std::optional<std::string> t = c.read_text(at, limit, "the %t text");
               if (!t) return Error{"bad text"};
               return *t;
             };
             // The body: the length in unit 0, then the text.
             std::u16string& body = c.scratch().wide;
             body.assign(1, u'\0');
             Result<Formatted> f = format_wide(body, format.text, ws.header.max_length, src);
             if (!f) return 0u;
             const size_t length = body.size() - 1;
             body[0] = char16_t(length);
             if (!c.write(ws.header.body, body.data(), 2 * body.size(), "the wide string body")) return 0u;
             if (c.tracing()) c.note_wide(std::u16string_view(body).substr(1), f->truncated);
             return uint32_t(length);
           }));
  return s;
}

}  // namespace phonesim
