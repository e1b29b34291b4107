// The arguments of the stub's packets, read through one schema per packet kind instead of being
// split by hand in every command. A schema is a short string, as in the packet's own notation:
//
//   letters  one argument each, of the kind below
//   , : ; =  a separator that must be there, between the arguments it stands between
//   [ ... ]  an optional tail: absent when the packet ends where it starts (only at the end)
//   *        the rest of the packet, whatever it holds (for tails the stub ignores)
//
// Kinds, and the answer a packet gets when the argument does not fit:
//   x  a hex number of at most 32 bits                          E01
//   g  a signal number: one or two hex digits                   E01
//   r  a register number of the target description              E02
//   w  one 32-bit word as 8 hex digits, target byte order       E01
//   h  bytes as hex digit pairs                                 E01
//   b  bytes with the protocol's binary escapes                 E01
//   s  text up to the next separator                            never
//   k  a breakpoint type: '0' or '1' (one character);           E01, "" for any other type
//   a  the name of a feature document: "target.xml"             E00
//   t  a thread id: ours or another                             never
//   p  an address to resume at; empty for where the guest is   E01
//
// An argument runs up to the first following occurrence of the separator after it in the
// schema (or to the end of the packet when nothing follows), and is read before the next one is
// looked for, so the packet's first fault decides the answer. A missing separator, or anything
// left over after the schema, is E01.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace phonesim::debug {

// What a packet whose arguments do not fit its schema gets back.
enum class ArgFault : uint8_t {
  None,
  Malformed,      // E01
  BadRegister,    // E02
  UnknownAnnex,   // E00
  Unsupported,    // "": a form of the packet the stub does not offer
};

struct PacketArg {
  bool present = false;   // false for an optional tail the packet left out, and an empty p
  uint32_t number = 0;    // x g r w k p, and t (1: our thread)
  std::string bytes;      // h b
  std::string_view text;  // s a *, and the argument's own text for every kind
};

constexpr size_t kMaxPacketArgs = 4;

struct PacketArgs {
  std::array<PacketArg, kMaxPacketArgs> arg;
  size_t count = 0;
  ArgFault fault = ArgFault::None;

  const PacketArg& operator[](size_t i) const { return arg[i]; }
  explicit operator bool() const { return fault == ArgFault::None; }
};

// Whether `schema` is well formed: known letters, one separator between two arguments, at most
// one optional tail and only at the end (after an argument it starts with its separator), '*'
// only last, and no more than kMaxPacketArgs arguments. Checked at compile time for every row of
// the stub's tables.
constexpr bool valid_schema(std::string_view schema) {
  constexpr std::string_view kinds = "xgrwhbskatp*";
  constexpr std::string_view separators = ",:;=";
  size_t args = 0, args_before_tail = 0;
  bool want_arg = true, in_tail = false, tail_done = false, rest_taken = false;
  for (const char c : schema) {
    if (tail_done || (rest_taken && c != ']')) return false;
    if (kinds.find(c) != std::string_view::npos) {
      if (!want_arg) return false;
      ++args;
      want_arg = false;
      rest_taken = c == '*';
    } else if (separators.find(c) != std::string_view::npos) {
      if (want_arg) return false;
      want_arg = true;
    } else if (c == '[') {
      if (in_tail || (want_arg && args > 0)) return false;
      in_tail = true;
      args_before_tail = args;
    } else if (c == ']') {
      if (!in_tail || want_arg || args == args_before_tail) return false;
      tail_done = true;
    } else {
      return false;
    }
  }
  return (!want_arg || args == 0) && in_tail == tail_done && args <= kMaxPacketArgs;
}

PacketArgs parse_packet_args(std::string_view schema, std::string_view text);

}  // namespace phonesim::debug
