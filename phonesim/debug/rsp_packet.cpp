/*
 * Turns the client's bytes into protocol events with a four-state reader, and frames, escapes and
 * hex-codes what goes back. The reader keeps its checksum over every payload byte, also those past
 * its limit, so an overlong packet is still checked before it is reported. The hex helpers write
 * lowercase digits and read either case.
 */
#include "rsp_packet.h"

namespace phonesim::debug {

namespace {

// The value of one hex digit, or -1, which every caller treats as a reject.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

std::optional<RspEvent> PacketReader::feed(char c) {
  switch (state_) {
    case State::Idle:
      if (c == '$') {
        state_ = State::Payload;
        payload_.clear();
        length_ = 0;
        sum_ = 0;
      } else if (c == '+') {
        return RspEvent{RspEvent::Kind::Ack, {}};
      } else if (c == '-') {
        return RspEvent{RspEvent::Kind::Nak, {}};
      } else if (c == '\x03') {
        return RspEvent{RspEvent::Kind::Interrupt, {}};
      }
      return std::nullopt;
    case State::Payload:
      if (c == '$') {
        payload_.clear();
        length_ = 0;
        sum_ = 0;
      } else if (c == '#') {
        state_ = State::Check1;
      } else {
        // The sum wraps modulo 256 and takes every byte, but only the first max_payload_ bytes are
        // kept, so memory stays bounded while length_ still shows that the packet ran long.
        sum_ = uint8_t(sum_ + uint8_t(c));
        if (++length_ <= max_payload_) payload_ += c;
      }
      return std::nullopt;
    case State::Check1:
      // A non-hex first checksum digit ends the packet at once, without waiting for a second
      // digit.
      check_ = hex_value(c);
      state_ = State::Check2;
      if (check_ < 0) {
        state_ = State::Idle;
        return RspEvent{RspEvent::Kind::BadChecksum, {}};
      }
      return std::nullopt;
    case State::Check2: {
      state_ = State::Idle;
      const int low = hex_value(c);
      // The checksum is tested before the length, so an overlong packet with a wrong checksum is
      // reported as BadChecksum.
      if (low < 0 || ((check_ << 4) | low) != sum_) return RspEvent{RspEvent::Kind::BadChecksum, {}};
      if (length_ > max_payload_) {
        payload_.clear();
        return RspEvent{RspEvent::Kind::Overlong, {}};
      }
      return RspEvent{RspEvent::Kind::Packet, std::move(payload_)};
    }
  }
  return std::nullopt;
}

std::string frame_packet(std::string_view payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = uint8_t(sum + uint8_t(c));
  std::string out;
  // Four more bytes: '$', '#' and two checksum digits. For "OK" the sum is 0x4f + 0x4b = 0x9a,
  // giving "$OK#9a".
  out.reserve(payload.size() + 4);
  out += '$';
  out += payload;
  out += '#';
  out += kDigits[sum >> 4];
  out += kDigits[sum & 15];
  return out;
}

std::string escape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (char c : data) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      out += '}';
      out += char(c ^ 0x20);
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape_binary(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] != '}') {
      out += data[i];
      continue;
    }
    // A '}' as the last byte has nothing left to undo.
    if (++i == data.size()) return std::nullopt;
    out += char(data[i] ^ 0x20);
  }
  return out;
}

std::string to_hex(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kDigits[p[i] >> 4];
    out[2 * i + 1] = kDigits[p[i] & 15];
  }
  return out;
}

std::string text_to_hex(std::string_view text) { return to_hex(text.data(), text.size()); }

std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = char((hi << 4) | lo);
  }
  return out;
}

std::optional<uint32_t> parse_hex32(std::string_view hex) {
  if (hex.empty()) return std::nullopt;
  while (hex.size() > 8 && hex.front() == '0') hex.remove_prefix(1);
  // Leading zeros past eight digits are dropped first, so "000000001" passes; anything still
  // longer would not fit in 32 bits, so the shift below never loses bits.
  if (hex.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : hex) {
    const int d = hex_value(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | uint32_t(d);
  }
  return v;
}

}  // namespace phonesim::debug
