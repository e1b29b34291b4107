// The framing of GDB's remote serial protocol: "$payload#cc" packets with a modulo-256
// checksum, the '+'/'-' acknowledgements, the interrupt byte 0x03, and the escaping of binary
// data ('}' followed by the byte XOR 0x20). No Debian library offers this layer for C++ (the
// only stubs packaged there are whole programs: gdbserver, QEMU), so it is ours and kept small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phonesim::debug {

struct RspEvent {
  enum class Kind {
    Packet,       // a complete packet whose checksum matched; `payload` holds it, unescaped
                  // only where the command says so (see unescape_binary)
    BadChecksum,  // the checksum did not match: the peer is owed a '-'
    Overlong,     // more than the reader's limit before the '#': dropped, the peer gets an error
    Ack,          // '+'
    Nak,          // '-': the peer wants the last reply again
    Interrupt,    // 0x03 outside a packet
  };
  Kind kind = Kind::Packet;
  std::string payload;
};

// Turns the byte stream from the client into events. Bytes outside packets other than '+',
// '-' and 0x03 are line noise and skipped; a '$' inside a packet starts it over, since the
// sender must escape it in data and so a raw one means the earlier packet was cut short.
class PacketReader {
 public:
  explicit PacketReader(size_t max_payload) : max_payload_(max_payload) {}
  std::optional<RspEvent> feed(char c);

 private:
  enum class State { Idle, Payload, Check1, Check2 };
  size_t max_payload_;
  State state_ = State::Idle;
  std::string payload_;
  size_t length_ = 0;  // bytes seen, also past the limit
  uint8_t sum_ = 0;
  int check_ = 0;
};

// "$" + payload + "#" + checksum; the payload must already be escaped where it holds binary.
std::string frame_packet(std::string_view payload);

// Escapes '$', '#', '}' and '*' (the last so that no byte reads as run-length encoding).
std::string escape_binary(std::string_view data);
// Undoes escape_binary; nothing for a trailing lone '}'.
std::optional<std::string> unescape_binary(std::string_view data);

std::string to_hex(const void* data, size_t n);
std::string text_to_hex(std::string_view text);
// Hex digits to bytes; nothing for an odd count or a non-hex character.
std::optional<std::string> from_hex(std::string_view hex);
// A hex number of up to 8 significant digits, the whole view; nothing for empty, too large or
// non-hex.
std::optional<uint32_t> parse_hex32(std::string_view hex);

}  // namespace phonesim::debug
