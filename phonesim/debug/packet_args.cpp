#include "packet_args.h"

#include <algorithm>

#include "rsp_packet.h"
#include "target_description.h"

namespace phonesim::debug {

namespace {

constexpr bool is_separator(char c) { return c == ',' || c == ':' || c == ';' || c == '='; }

// Reads one argument's text as its kind says; a fault on what does not fit.
ArgFault convert(char kind, std::string_view text, PacketArg& out) {
  out.present = true;
  out.text = text;
  switch (kind) {
    case 'x':
    case 'g':
    case 'r': {
      auto n = parse_hex32(text);
      if (kind == 'r') {
        if (!n || !(*n < kCoreRegisters || *n == kCpsrNumber)) return ArgFault::BadRegister;
      } else if (!n || (kind == 'g' && text.size() > 2)) {
        return ArgFault::Malformed;
      }
      out.number = *n;
      return ArgFault::None;
    }
    case 'p': {
      if (text.empty()) {
        out.present = false;
        return ArgFault::None;
      }
      auto n = parse_hex32(text);
      if (!n) return ArgFault::Malformed;
      out.number = *n;
      return ArgFault::None;
    }
    case 'w': {
      auto bytes = text.size() == 8 ? from_hex(text) : std::nullopt;
      if (!bytes) return ArgFault::Malformed;
      std::copy_n(bytes->data(), 4, reinterpret_cast<char*>(&out.number));  // little-endian target
      return ArgFault::None;
    }
    case 'h':
    case 'b': {
      auto bytes = kind == 'h' ? from_hex(text) : unescape_binary(text);
      if (!bytes) return ArgFault::Malformed;
      out.bytes = std::move(*bytes);
      return ArgFault::None;
    }
    case 'k':
      // Software and hardware breakpoints; watchpoints (2-4) and anything else are not offered.
      if (text.size() != 1) return ArgFault::Malformed;
      if (text[0] != '0' && text[0] != '1') return ArgFault::Unsupported;
      out.number = uint32_t(text[0] - '0');
      return ArgFault::None;
    case 'a':
      return text == "target.xml" ? ArgFault::None : ArgFault::UnknownAnnex;
    case 't':
      // One process with one thread: GDB names it as 1 or, with multiprocess, as p1.1, and -1
      // means all threads, which is the same one.
      out.number = text == "1" || text == "-1" || text == "p1.1" || text == "p1.-1";
      return ArgFault::None;
    default:  // 's' and '*': any text
      return ArgFault::None;
  }
}

}  // namespace

PacketArgs parse_packet_args(std::string_view schema, std::string_view text) {
  PacketArgs out;
  // Rows are checked at compile time; a schema that slipped past reads as no packet of ours.
  if (!valid_schema(schema)) {
    out.fault = ArgFault::Unsupported;
    return out;
  }
  size_t pos = 0;
  for (size_t i = 0; i < schema.size(); ++i) {
    const char kind = schema[i];
    if (kind == ']') break;
    if (kind == '[') {
      if (pos == text.size()) break;  // the packet left the optional tail out
      continue;
    }
    // The argument runs up to the separator that follows it in the schema; one that opens the
    // optional tail may be missing, and then the argument runs to the end without the tail.
    size_t next = i + 1;
    const bool tail_follows = next < schema.size() && schema[next] == '[';
    if (tail_follows) ++next;
    size_t end = text.size();
    bool tail_left_out = false;
    if (next < schema.size() && is_separator(schema[next])) {
      const size_t found = text.find(schema[next], pos);
      if (found == std::string_view::npos) {
        if (!tail_follows) {
          out.fault = ArgFault::Malformed;
          return out;
        }
        tail_left_out = true;
      } else {
        end = found;
      }
    }
    PacketArg& arg = out.arg[out.count++];
    out.fault = convert(kind, text.substr(pos, end - pos), arg);
    if (out.fault != ArgFault::None) return out;
    pos = end == text.size() ? end : end + 1;
    if (tail_left_out) break;  // the tail's arguments stay not present
    if (next < schema.size() && is_separator(schema[next])) i = next;  // past its separator
  }
  if (pos < text.size()) out.fault = ArgFault::Malformed;  // more than the schema has room for
  return out;
}

}  // namespace phonesim::debug
