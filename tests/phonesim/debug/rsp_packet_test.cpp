// The packet layer on its own: what a byte stream from a client turns into, including streams
// that no well-behaved client sends.
#include <gtest/gtest.h>

#include "rsp_packet.h"

namespace phonesim::debug {
namespace {

using Kind = RspEvent::Kind;

// One reader event reduced to its kind and payload, so results can be compared with a table by
// value.
struct Expected {
  Kind kind;
  std::string payload;
};

// A named byte stream and the events it must yield, in order.
struct StreamCase {
  const char* name;
  std::string bytes;
  std::vector<Expected> events;
};

// Makes gtest print the case name instead of raw, possibly unprintable bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Feeds the stream one byte at a time into a fresh reader that holds at most `limit` payload
// bytes. feed yields an event only when one completes, so a stream that stops mid-packet yields
// nothing.
std::vector<Expected> read_all(const std::string& bytes, size_t limit) {
  PacketReader reader(limit);
  std::vector<Expected> out;
  for (char c : bytes)
    if (auto e = reader.feed(c)) out.push_back({e->kind, e->payload});
  return out;
}

class PacketStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PacketStream, YieldsTheseEvents) {
  const StreamCase& c = GetParam();
  // 16 is the limit the table's overlong cases are built around.
  const std::vector<Expected> got = read_all(c.bytes, 16);
  // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
  ASSERT_EQ(got.size(), c.events.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(int(got[i].kind), int(c.events[i].kind)) << "event " << i;
    EXPECT_EQ(got[i].payload, c.events[i].payload) << "event " << i;
  }
}

// The limit is 16 payload bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, PacketStream,
    ::testing::Values(
        StreamCase{"good", "$g#67", {{Kind::Packet, "g"}}},
        StreamCase{"empty_payload", "$#00", {{Kind::Packet, ""}}},
        StreamCase{"upper_case_checksum", "$qC#B4", {{Kind::Packet, "qC"}}},
        StreamCase{"wrong_checksum", "$g#68", {{Kind::BadChecksum, ""}}},
        StreamCase{"non_hex_checksum", "$g#6z", {{Kind::BadChecksum, ""}}},
        StreamCase{"non_hex_first_digit", "$g#z7$g#67", {{Kind::BadChecksum, ""}, {Kind::Packet, "g"}}},
        StreamCase{"overlong", "$" + std::string(17, 'a') + "#71", {{Kind::Overlong, ""}}},
        StreamCase{"overlong_bad_checksum", "$" + std::string(17, 'a') + "#00", {{Kind::BadChecksum, ""}}},
        StreamCase{"exactly_at_limit", "$" + std::string(16, 'a') + "#10", {{Kind::Packet, std::string(16, 'a')}}},
        StreamCase{"noise_before", "xyz\n\r$g#67", {{Kind::Packet, "g"}}},
        StreamCase{"acks_and_interrupt", "+-\x03", {{Kind::Ack, ""}, {Kind::Nak, ""}, {Kind::Interrupt, ""}}},
        StreamCase{"interrupt_inside_payload_is_data", "$a\x03#64", {{Kind::Packet, "a\x03"}}},
        StreamCase{"dollar_restarts", "$qSup$g#67", {{Kind::Packet, "g"}}},
        StreamCase{"cut_short_then_good", "$m0,4$m0,4#fd", {{Kind::Packet, "m0,4"}}},
        StreamCase{"escape_kept_raw", "$X0,1:}]#f9", {{Kind::Packet, "X0,1:}]"}}},
        StreamCase{"nul_bytes", std::string("$\0\0#00", 6), {{Kind::Packet, std::string(2, '\0')}}},
        StreamCase{"unterminated", "$g", {}},
        StreamCase{"two_in_a_row", "$g#67$?#3f", {{Kind::Packet, "g"}, {Kind::Packet, "?"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PacketFraming, ChecksumAndRoundTripThroughTheReader) {
  // The checksum is the byte sum of the payload mod 256 in two lowercase hex digits: 'O' (0x4f)
  // plus 'K' (0x4b) is 0x9a, and an empty payload gives 00.
  EXPECT_EQ(frame_packet("OK"), "$OK#9a");
  EXPECT_EQ(frame_packet(""), "$#00");
  const std::string payload = "T05thread:1;";
  // Limit 64 leaves room for the 12-byte payload, so this checks only that framing and reading
  // agree.
  auto events = read_all(frame_packet(payload), 64);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, payload);
}

TEST(BinaryEscaping, EveryByteSurvivesAndSpecialOnesAreEscaped) {
  std::string all;
  // Every byte value from 0 to 255, NUL included.
  for (int c = 0; c < 256; ++c) all += char(c);
  const std::string escaped = escape_binary(all);
  // None of '$', '#' or '*' may appear raw in the escaped output.
  for (char special : std::string("$#*")) EXPECT_EQ(escaped.find(special), std::string::npos) << special;
  EXPECT_EQ(unescape_binary(escaped), all);
  // '}' (0x7d) is sent as '}' followed by the byte XOR 0x20, which is ']' (0x5d).
  EXPECT_EQ(escape_binary("a}b"), "a}]b");
  EXPECT_EQ(unescape_binary("abc}"), std::nullopt) << "a lone '}' at the end escapes nothing";
}

TEST(HexHelpers, RejectMalformedInput) {
  EXPECT_EQ(from_hex("0aFf"), std::string("\x0a\xff", 2));
  // Odd length is refused, as is a non-hex digit on the next line.
  EXPECT_EQ(from_hex("abc"), std::nullopt);
  EXPECT_EQ(from_hex("zz"), std::nullopt);
  EXPECT_EQ(to_hex("\x01\xab", 2), "01ab");
  EXPECT_EQ(parse_hex32("f000000"), 0x0F000000u);
  // Sixteen digits are accepted because the value still fits in 32 bits.
  EXPECT_EQ(parse_hex32("0000000012345678"), 0x12345678u) << "leading zeros are not size";
  // 0x100000000 needs 33 bits.
  EXPECT_EQ(parse_hex32("100000000"), std::nullopt) << "past 32 bits";
  EXPECT_EQ(parse_hex32(""), std::nullopt);
  // Signs and trailing spaces are refused rather than skipped or trimmed.
  EXPECT_EQ(parse_hex32("-1"), std::nullopt);
  EXPECT_EQ(parse_hex32("12 "), std::nullopt);
}

}  // namespace
}  // namespace phonesim::debug
