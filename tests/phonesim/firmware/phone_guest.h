// The phone guest (guest/phone.S) loaded into a simulated phone, with the phone-state, sound and
// timeline areas at hand and helpers that lay texts and wide strings into the guest's scratch.
#pragma once

#include "guest_fixture.h"
#include "phone_blob.h"
#include "phone_state.h"
#include "phone_symbols.h"
#include "sound.h"
#include "timeline.h"

namespace pg = phone_guest;

class PhoneGuestTest : public GuestTest {
 protected:
  void SetUp() override {
    GuestTest::SetUp();
    blob = kPhoneBlob;
    load(pg::main_nothing);
  }

  phonesim::PhoneState& phone() { return *sim->area<phonesim::PhoneState>(); }
  phonesim::Sound& sound() { return *sim->area<phonesim::Sound>(); }
  phonesim::Timeline& timeline() { return *sim->area<phonesim::Timeline>(); }

  phonesim::Result<uint32_t> svc(pg::Symbol routine, std::vector<uint32_t> args = {}) {
    return sim->call(at(routine), std::move(args));
  }

  // Scratch is 1024 bytes; `offset` places the item in it.
  uint32_t text_at(uint32_t offset, const std::string& s) {
    const uint32_t a = at(pg::scratch) + offset;
    EXPECT_TRUE(sim->cpu().write(a, s.data(), s.size()));
    EXPECT_TRUE(sim->cpu().write(a + uint32_t(s.size()), "", 1));
    return a;
  }

  // A wide string header at `offset` with its body right after it: unit 0 the length.
  uint32_t wide_at(uint32_t offset, const std::u16string& s, uint16_t max_len = 128, int length = -1) {
    const uint32_t header = at(pg::scratch) + offset;
    const uint32_t body = header + 20;
    uint8_t h[20] = {};
    std::memcpy(h, &body, 4);
    std::memcpy(h + 16, &max_len, 2);
    EXPECT_TRUE(sim->cpu().write(header, h, sizeof h));
    const uint16_t len = length < 0 ? uint16_t(s.size()) : uint16_t(length);
    EXPECT_TRUE(sim->cpu().write(body, &len, 2));
    EXPECT_TRUE(sim->cpu().write(body + 2, s.data(), 2 * s.size()));
    return header;
  }

  // A PlayOptions record as a ring's player fills it, with the given volume.
  uint32_t options_at(uint32_t offset, uint32_t volume) {
    const uint32_t a = at(pg::scratch) + offset;
    const uint32_t words[8] = {1, 0, 0, volume, 0x80000000u, 1, 0, 0};
    EXPECT_TRUE(sim->cpu().write(a, words, sizeof words));
    return a;
  }

  // The fault of a failed call: it names the service and the phone stays halted.
  static void expect_fault(const phonesim::Result<uint32_t>& r, const std::string& service, const std::string& what) {
    ASSERT_FALSE(r) << service << " should have faulted";
    EXPECT_NE(r.error().find(service + ": "), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(what), std::string::npos) << r.error();
  }
};
