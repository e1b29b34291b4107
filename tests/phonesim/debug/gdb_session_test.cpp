// The stub's answers to single packets, on a simulated phone running the real clock plugin:
// hostile and malformed packets get the protocol's error or empty answer and touch nothing
// outside guest memory; well-formed ones read and write what they name.
#include <gtest/gtest.h>

#include <unicorn/unicorn.h>

#include <filesystem>
#include <memory>

#include "gdb_session.h"
#include "gdb_stub.h"
#include "rsp_packet.h"
#include "simulator.h"
#include "target_description.h"

namespace phonesim::debug {
namespace {

// Fixture for the session tests: gtest builds a fresh one per test, so each test gets a newly
// created simulator, the clock applet loaded into it, and a session wrapped around that simulator.
class SessionTest : public ::testing::Test {
 protected:
  // An ASSERT failure or GTEST_SKIP here returns before `session` is made, and gtest then does not
  // run the test body. Because of that, no body ever sees a null session.
  void SetUp() override {
    auto s = Simulator::create();
    ASSERT_TRUE(s) << s.error();
    sim = std::move(*s);
    const std::string image = std::string(KIT_APPLET_DIR) + "/nimbrel_clock.elf";
    // The clang build with the fuzzers has no ARM applets.
    if (!std::filesystem::exists(image)) GTEST_SKIP() << "no applet images in this build";
    // load_file returns an index into images(). That entry's block is the address the image was
    // placed at, and the tests below write to it and set breakpoints in it.
    auto id = sim->load_file(image);
    ASSERT_TRUE(id) << id.error();
    block = sim->images()[*id].block;
    session = std::make_unique<GdbSession>(*sim);
  }
  // Keeps only the reply text and drops its action and send flag, for tests where only the answer
  // matters.
  std::string ask(std::string_view packet) { return session->handle(packet).text; }

  std::unique_ptr<Simulator> sim;
  std::unique_ptr<GdbSession> session;
  // Stays 0 until SetUp has loaded the image.
  uint32_t block = 0;
};

// One table row: a bare payload without '$' and checksum, and the exact reply text it must get.
struct BadPacket {
  const char* packet;
  const char* reply;
};

// Parameterised form of the fixture, so every row runs against its own freshly loaded simulator.
class HostilePacket : public SessionTest, public ::testing::WithParamInterface<BadPacket> {};

TEST_P(HostilePacket, GetsTheProtocolsAnswer) {
  // Calls handle directly, bypassing framing, so the payload reaches the command parser byte for
  // byte.
  const Reply r = session->handle(GetParam().packet);
  EXPECT_EQ(r.text, GetParam().reply);
  // Actions are compared as ints so that a failure prints a readable value.
  EXPECT_EQ(int(r.action), int(Reply::Action::None)) << "a bad packet resumes nothing";
  // The simulator must still be running after the packet; if it halted, its fault report is
  // printed as the reason.
  EXPECT_FALSE(sim->halted()) << sim->fault_report();
}

// E01 malformed, E02 no such register, E0e memory not there, E00 unknown annex, "" unsupported.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePacket,
    ::testing::Values(BadPacket{"m0,4", "E0e"},             // the null page
                      BadPacket{"mffffffff,10", "E0e"},     // runs off the address space
                      BadPacket{"m9000000,4", "E0e"},       // between mapped areas
                      BadPacket{"m100000", "E01"}, BadPacket{"mzz,4", "E01"}, BadPacket{"m1,", "E01"},
                      BadPacket{"m123456789,4", "E01"},     // past 32 bits
                      BadPacket{"M100000,4:0011", "E01"},   // fewer bytes than said
                      BadPacket{"M100000,2:zz11", "E01"}, BadPacket{"M100000,2", "E01"},
                      BadPacket{"M0,4:00000000", "E0e"},    // write to the null page
                      BadPacket{"X100000,2:}", "E01"},      // escape of nothing
                      BadPacket{"X100000,5:ab", "E01"},
                      BadPacket{"G00", "E01"}, BadPacket{"g1", "E01"},
                      BadPacket{"p10", "E02"}, BadPacket{"p18", "E02"}, BadPacket{"pzz", "E02"},
                      BadPacket{"p", "E02"},
                      BadPacket{"P0=1234", "E01"}, BadPacket{"P0", "E01"}, BadPacket{"P40=00000000", "E02"},
                      BadPacket{"Z0,100000,5", "E01"}, BadPacket{"Z0,zz,4", "E01"}, BadPacket{"Z0", "E01"},
                      BadPacket{"Z0,100000", "E01"},
                      BadPacket{"Z2,100000,4", ""},         // watchpoints are not offered
                      BadPacket{"qXfer:features:read:other.xml:0,100", "E00"},
                      BadPacket{"qXfer:features:read:target.xml:zz", "E01"},
                      BadPacket{"qXfer:features:read", ""},
                      BadPacket{"vCont;r100000,100004", "E01"},  // range stepping is not offered
                      BadPacket{"vCont;x", "E01"}, BadPacket{"vCont;", "E01"}, BadPacket{"vCont;Czz", "E01"},
                      BadPacket{"vCont;s:2", "E01"},              // no such thread
                      BadPacket{"Czz", "E01"}, BadPacket{"c12zz", "E01"}, BadPacket{"S05;xyz", "E01"},
                      // The first fault in a packet decides its answer.
                      BadPacket{"Z2,zz", ""}, BadPacket{"Zx,1,4", ""}, BadPacket{"Z22,1,4", "E01"},
                      BadPacket{"z0,100000,5", "E01"}, BadPacket{"Pzz", "E01"}, BadPacket{"Pzz=00000000", "E02"},
                      BadPacket{"qXfer:features:read:other.xml:zz", "E00"},
                      BadPacket{"qXfer:features:read:target.xml", "E01"},
                      BadPacket{"vCont;;c", "E01"},               // an empty action
                      BadPacket{"vCont;c:", "E01"},               // for no thread of ours
                      BadPacket{"vCont;cx", "E01"}, BadPacket{"vCont;C005", "E01"}, BadPacket{"vCont;C", "E01"},
                      BadPacket{"vCont", ""}, BadPacket{"qOffsetsX", ""}, BadPacket{"qC1", ""},
                      BadPacket{"qNoSuchQuery", ""}, BadPacket{"!", ""},
                      BadPacket{"\x01\xff", ""}, BadPacket{"", ""}),
    [](const auto& info) { return "packet_" + std::to_string(info.index); });

TEST_F(SessionTest, MemoryReadsAreCutAtThePacketSizeAndAtTheEndOfMappedMemory) {
  // The reply is hex, two characters per byte, so a reply of kMaxPacket characters means at most
  // kMaxPacket/2 bytes came back from a request for nearly 4 GiB.
  EXPECT_EQ(ask("m100000,ffffffff").size(), kMaxPacket) << "at most half a packet of bytes";
  // First address past the heap.
  const uint32_t heap_end = layout::kHeapBase + sim->options().heap_size;
  char packet[32];
  // Asks for 8 bytes starting 2 bytes below the heap's end. Only 2 of them are mapped, so the read
  // is cut to those 2 bytes instead of failing, giving 4 hex characters.
  std::snprintf(packet, sizeof packet, "m%x,8", heap_end - 2);
  EXPECT_EQ(ask(packet).size(), 4u) << "the two bytes before the unmapped page";
}

TEST_F(SessionTest, WritesReachGuestMemoryEscapedOrNot) {
  char packet[64];
  // M sends bytes in address order, 11 22 33 44. read32 on the little-endian guest therefore sees
  // 0x44332211.
  std::snprintf(packet, sizeof packet, "M%x,4:11223344", block + 0x200);
  EXPECT_EQ(ask(packet), "OK");
  EXPECT_EQ(sim->cpu().read32(block + 0x200), 0x44332211u);

  // '$', '#', '}' and '*' are the bytes the escaping rules single out, and the NUL would end a C
  // string. The length argument keeps the NUL and the byte after it.
  const std::string data("$#}*\x00\x01", 6);
  std::snprintf(packet, sizeof packet, "X%x,6:", block + 0x210);
  // char* plus std::string gives a std::string, so the escaped data is appended after the header.
  EXPECT_EQ(ask(packet + escape_binary(data)), "OK");
  std::snprintf(packet, sizeof packet, "m%x,6", block + 0x210);
  // Reads back the same six bytes as hex, showing that the unescaped values landed rather than the
  // escape sequences.
  EXPECT_EQ(ask(packet), "24237d2a0001");
  std::snprintf(packet, sizeof packet, "X%x,0:", block);
  // A zero-length X writes nothing but must still answer OK.
  EXPECT_EQ(ask(packet), "OK") << "GDB's probe for X";
}

TEST_F(SessionTest, RegistersRoundTripInTheDescriptionsOrder) {
  std::string g;
  // Builds all 17 registers, r0 to r15 then cpsr. Register i holds i+1 repeated in every byte; for
  // example, i = 2 gives 0x03030303.
  for (uint32_t i = 0; i < 17; ++i) {
    const uint32_t v = 0x01010101u * (i + 1);
    // Each value is written as its bytes in memory order.
    g += to_hex(&v, 4);
  }
  // cpsr last: keep the mode and the ARM state, change only the flags.
  const uint32_t cpsr = 0x600001D3;
  // cpsr is the 17th slot, characters 128 to 135. The top nibble 6 sets the Z and C flags.
  g.replace(16 * 8, 8, to_hex(&cpsr, 4));
  EXPECT_EQ(ask("G" + g), "OK");
  // Reading all registers back must give the identical string, proving both the order and the byte
  // order.
  EXPECT_EQ(ask("g"), g);
  // 0x19 is 25, the regnum the target description gives cpsr.
  EXPECT_EQ(ask("p19"), to_hex(&cpsr, 4)) << "cpsr is register 25";
  // The bytes 78 56 34 12 are little-endian, so r0 becomes 0x12345678, as the next lines check.
  EXPECT_EQ(ask("P0=78563412"), "OK");
  EXPECT_EQ(ask("p0"), "78563412");
  EXPECT_EQ(sim->cpu().reg(UC_ARM_REG_R0), 0x12345678u);
}

TEST_F(SessionTest, TargetDescriptionComesInChunksThatReassemble) {
  std::string xml;
  // The guard caps the loop at 1000 chunks, so a reply stream that never sends 'l' ends the loop
  // and the comparison below fails instead of hanging.
  for (int guard = 0; guard < 1000; ++guard) {
    char packet[64];
    // The offset is the number of bytes gathered so far and each chunk asks for 0x40 bytes. A
    // reply starting with 'm' means more follows, 'l' marks the last chunk, and the rest is
    // binary-escaped.
    std::snprintf(packet, sizeof packet, "qXfer:features:read:target.xml:%zx,40", xml.size());
    const std::string r = ask(packet);
    ASSERT_FALSE(r.empty());
    ASSERT_TRUE(r[0] == 'm' || r[0] == 'l') << r;
    auto chunk = unescape_binary(r.substr(1));
    ASSERT_TRUE(chunk);
    xml += *chunk;
    if (r[0] == 'l') break;
  }
  EXPECT_EQ(xml, target_xml());
  EXPECT_NE(xml.find("name=\"cpsr\" bitsize=\"32\" regnum=\"25\""), std::string::npos);
  // The stub must also advertise qXfer reads in its qSupported answer.
  EXPECT_NE(ask("qSupported:multiprocess+").find("qXfer:features:read+"), std::string::npos);
}

TEST_F(SessionTest, OffsetsNameTheImageBlock) {
  char expected[32];
  // TextSeg is the image's block address in lowercase hex, with no 0x prefix.
  std::snprintf(expected, sizeof expected, "TextSeg=%x", block);
  EXPECT_EQ(ask("qOffsets"), expected);
}

TEST_F(SessionTest, BreakpointsAreBoundedAndRemovable) {
  // Fills every breakpoint slot with distinct addresses 4 bytes apart, starting at block.
  for (uint32_t i = 0; i < kMaxBreakpoints; ++i) {
    char packet[32];
    std::snprintf(packet, sizeof packet, "Z0,%x,4", block + 4 * i);
    ASSERT_EQ(ask(packet), "OK");
  }
  EXPECT_EQ(ask("Z0,1,4"), "E1c") << "one more than the limit";
  char packet[32];
  // A type-1 breakpoint at an address that already holds one still answers OK while every slot is
  // full, so it takes no new slot.
  std::snprintf(packet, sizeof packet, "Z1,%x,4", block);
  EXPECT_EQ(ask(packet), "OK") << "the same address again is no new breakpoint";
  std::snprintf(packet, sizeof packet, "z0,%x,4", block);
  // Removing the breakpoint at block frees one slot, which lets the Z0 at address 1 succeed
  // afterwards.
  EXPECT_EQ(ask(packet), "OK");
  EXPECT_FALSE(session->breakpoint_at(block));
  EXPECT_EQ(ask("Z0,1,4"), "OK");
  EXPECT_TRUE(session->breakpoint_at(1));
}

TEST_F(SessionTest, ResumePacketsAskForTheirActionAndMayMoveThePc) {
  EXPECT_EQ(int(session->handle("c").action), int(Reply::Action::Continue));
  EXPECT_EQ(int(session->handle("s").action), int(Reply::Action::Step));
  char packet[32];
  // The address after ';' moves the pc before the step, as the next line checks.
  std::snprintf(packet, sizeof packet, "S05;%x", block + 8);
  EXPECT_EQ(int(session->handle(packet).action), int(Reply::Action::Step));
  EXPECT_EQ(sim->cpu().pc(), block + 8);
  // The first action that applies to thread 1 decides, so this packet steps even though a plain c
  // follows.
  EXPECT_EQ(int(session->handle("vCont;s:1;c").action), int(Reply::Action::Step));
  EXPECT_EQ(int(session->handle("vCont;c").action), int(Reply::Action::Continue));
  // p1.-1 names every thread of process 1, which includes ours.
  EXPECT_EQ(int(session->handle("vCont;S05:p1.-1").action), int(Reply::Action::Step));
  // The x action is refused on its own in the hostile table, yet here it is skipped because it
  // names thread 2.
  EXPECT_EQ(int(session->handle("vCont;x:2;c").action), int(Reply::Action::Continue))
      << "another thread's action is skipped unread";
  EXPECT_EQ(int(session->handle("C05;").action), int(Reply::Action::Continue));
  EXPECT_EQ(sim->cpu().pc(), block + 8) << "an empty address leaves the pc";
  // A breakpoint packet with a condition list after ';' still sets the breakpoint and resumes
  // nothing.
  EXPECT_EQ(int(session->handle("Z0,100000,4;X1,ff").action), int(Reply::Action::None));
  EXPECT_TRUE(session->breakpoint_at(0x100000)) << "conditions are ignored";
  EXPECT_EQ(int(session->handle("D").action), int(Reply::Action::Detach));
  const Reply k = session->handle("k");
  EXPECT_EQ(int(k.action), int(Reply::Action::Kill));
  // The send flag tells the caller not to answer k at all.
  EXPECT_FALSE(k.send) << "'k' has no answer";
}

// Port is -1 for addresses that must be refused.
struct ListenCase {
  const char* text;
  int port;  // -1: refused
};

class ListenAddress : public ::testing::TestWithParam<ListenCase> {};

TEST_P(ListenAddress, LoopbackOnly) {
  Result<uint16_t> r = parse_listen_address(GetParam().text);
  if (GetParam().port < 0) {
    // On a wrong acceptance, prints the port that was returned.
    EXPECT_FALSE(r) << "port " << (r ? *r : 0);
  } else {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, GetParam().port);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ListenAddress,
                         ::testing::Values(ListenCase{"1234", 1234}, ListenCase{":0", 0},
                                           ListenCase{"127.0.0.1:5000", 5000}, ListenCase{"localhost:7", 7},
                                           ListenCase{"0.0.0.0:1234", -1}, ListenCase{"192.168.1.1:1234", -1},
                                           ListenCase{"::1:1234", -1}, ListenCase{"example.org:1", -1},
                                           ListenCase{"65536", -1}, ListenCase{"-1", -1}, ListenCase{"", -1},
                                           ListenCase{"12ab", -1}, ListenCase{"127.0.0.1:", -1}),
                         [](const auto& info) { return "address_" + std::to_string(info.index); });

}  // namespace
}  // namespace phonesim::debug
