// A simulated phone running the real wakebell image, full or reduced, with host folders as
// drives 0 and 4. The settings block and the other statics are found by the full image's
// symbols, which the reduced copy shares.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "elf_view.h"
#include "files.h"
#include "settings_bytes.h"
#include "simulator.h"
#include "wide_text.h"

namespace wakebell_test {

namespace fs = std::filesystem;

// The runtime's service numbers, from the very table the applets are built from, so that these
// tests cannot wait for a number the applet does not call.
namespace fw {
#define FW_SERVICE(name, number) inline constexpr uint32_t name = number;
#include FIRMWARE_SERVICES_INC
#undef FW_SERVICE
}  // namespace fw

// Bit 15 of a number asks for the entry's value rather than a call.
constexpr uint32_t kValueForm = 0x8000;

struct Service {
  const char* name;
  uint32_t number;
  bool draws;  // only the alarm page calls it
};
#define WAKEBELL_CALLS(name) Service{#name, fw::name, false}
#define WAKEBELL_DRAWS(name) Service{#name, fw::name, true}

// Every service the alarm calls; a run that reaches one the simulator lacks would stop on an
// unknown service, so the end-to-end tests wait for the whole set.
inline constexpr Service kAlarmServices[] = {
    WAKEBELL_CALLS(fw_alloc),          WAKEBELL_CALLS(fw_free),           WAKEBELL_CALLS(fw_zero),
    WAKEBELL_CALLS(fw_memcpy),         WAKEBELL_CALLS(fw_get_date_time),  WAKEBELL_CALLS(fw_day_of_week),
    WAKEBELL_CALLS(fw_start_timer),    WAKEBELL_CALLS(fw_stop_timer),     WAKEBELL_CALLS(fw_create_process),
    WAKEBELL_CALLS(fw_current_process), WAKEBELL_CALLS(fw_lock_sched),    WAKEBELL_CALLS(fw_unlock_sched),
    WAKEBELL_CALLS(fw_run_later),      WAKEBELL_CALLS(fw_strncpy),        WAKEBELL_CALLS(fw_strrchr),
    WAKEBELL_CALLS(fw_strstr),         WAKEBELL_CALLS(fw_wsprintf),       WAKEBELL_CALLS(fw_alloc_ws),
    WAKEBELL_CALLS(fw_free_ws),        WAKEBELL_CALLS(fw_str_to_ws),      WAKEBELL_CALLS(fw_open),
    WAKEBELL_CALLS(fw_read),           WAKEBELL_CALLS(fw_write),          WAKEBELL_CALLS(fw_close),
    WAKEBELL_CALLS(fw_file_stat),      WAKEBELL_CALLS(fw_set_light),      WAKEBELL_CALLS(fw_alarm_clock_ring),
    WAKEBELL_CALLS(fw_play_file),      WAKEBELL_CALLS(fw_light_settings), WAKEBELL_CALLS(fw_postpone_check),
    WAKEBELL_CALLS(fw_shortcut_function), WAKEBELL_CALLS(fw_set_vibration), WAKEBELL_CALLS(fw_get_profile),
    WAKEBELL_CALLS(fw_set_profile),    WAKEBELL_CALLS(fw_stop_playback),  WAKEBELL_DRAWS(fw_draw_object),
    WAKEBELL_DRAWS(fw_palette_color),  WAKEBELL_DRAWS(fw_rect_from_xywh), WAKEBELL_CALLS(fw_create_gui),
    WAKEBELL_DRAWS(fw_object_colors),  WAKEBELL_DRAWS(fw_draw_string),    WAKEBELL_DRAWS(fw_draw_rect),
    WAKEBELL_DRAWS(fw_image_object),   WAKEBELL_CALLS(fw_focus_hook),     WAKEBELL_CALLS(fw_screen_width),
    WAKEBELL_CALLS(fw_screen_height),
};
#undef WAKEBELL_CALLS
#undef WAKEBELL_DRAWS

inline std::string missing_services(const phonesim::Simulator& sim, bool with_page = true) {
  std::string missing;
  for (const Service& s : kAlarmServices) {
    if (!with_page && s.draws) continue;
    const bool value_form = (s.number & kValueForm) != 0;
    const phonesim::ServiceEntry* e = sim.services().find(s.number & ~kValueForm);
    const bool have = e && (value_form ? bool(e->value) : bool(e->call));
    if (!have) {
      char buf[48];
      std::snprintf(buf, sizeof buf, " %s (0x%X)", s.name, unsigned(s.number));
      missing += buf;
    }
  }
  return missing;
}

// Fails the test at once, naming them, when the simulator lacks a service the alarm calls: the
// run would only stop on the first of them, further from the cause.
#define REQUIRE_ALARM_FIRMWARE()                                                          \
  do {                                                                                    \
    if (std::string m = ::wakebell_test::missing_services(*sim); !m.empty())              \
      GTEST_FAIL() << "firmware services missing from the simulator:" << m;              \
  } while (0)
// The same for a run that puts up no alarm page.
#define REQUIRE_ALARM_FIRMWARE_WITHOUT_PAGE()                                             \
  do {                                                                                    \
    if (std::string m = ::wakebell_test::missing_services(*sim, false); !m.empty())       \
      GTEST_FAIL() << "firmware services missing from the simulator:" << m;              \
  } while (0)

// Offsets inside the settings block.
constexpr uint32_t kPlayAt = 44, kMelodyAt = 220, kShortcutAt = 392, kVibraAt = 500,
                   kVolumeAt = 548, kProfileAt = 596;

struct Settings {
  std::vector<uint8_t> bytes = default_settings_bytes();
  Settings& u32(uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    return *this;
  }
  Settings& text(uint32_t at, uint32_t field, const std::string& s) {
    std::memset(&bytes[at], 0, field);
    std::memcpy(&bytes[at], s.data(), std::min<size_t>(s.size(), field));
    return *this;
  }
  Settings& play(int32_t mode) { return u32(kPlayAt, uint32_t(mode)); }
  Settings& vibra(uint32_t power) { return u32(kVibraAt, power); }
  Settings& volume(uint32_t v) { return u32(kVolumeAt, v); }
  Settings& profile(uint32_t on) { return u32(kProfileAt, on); }
  Settings& melody(const std::string& path) { return text(kMelodyAt, 128, path); }
  Settings& shortcut(const std::string& name) { return text(kShortcutAt, 64, name); }
};

inline std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void write_file(const fs::path& p, const std::string& text) {
  write_file(p, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::string image_file(bool reduced) {
  return std::string(KIT_APPLET_DIR) + (reduced ? "/wakebell_new.elf" : "/wakebell.elf");
}

class WakebellTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    root = fs::path(::testing::TempDir()) /
           ("wakebell_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(root);
    fs::create_directories(root / "drive0" / "VIze" / "alarm");
    fs::create_directories(root / "drive4" / "VIze" / "alarm");
    ElfView full(image_file(false));
    ASSERT_EQ(full.error(), "");
    for (const char* name : {"cfg", "tmp", "ws", "mytmr", "scr_w", "scr_h", "old_profile"}) {
      auto s = full.symbol(name);
      ASSERT_TRUE(s) << name;
      symbols[name] = s->st_value;
    }
    make_sim();
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path drive(unsigned n) const { return root / ("drive" + std::to_string(n)); }
  fs::path settings_file(unsigned n) const { return drive(n) / "VIze" / "alarm" / "alarm_melody.bcfg"; }

  // (Re)creates the phone; drives 0 and 4 exist and are writable unless told otherwise.
  void make_sim(bool drive0 = true, bool drive4 = true, bool drive0_ro = false, bool drive4_ro = false) {
    phonesim::SimulatorOptions o;
    if (drive0) o.drives.push_back({0, drive(0).string(), drive0_ro});
    if (drive4) o.drives.push_back({4, drive(4).string(), drive4_ro});
    auto s = phonesim::Simulator::create(o);
    ASSERT_TRUE(s) << s.error();
    sim = std::move(*s);
  }

  // Loads the image; its main runs at once.
  void start() {
    mark = sim->heap().mark();
    calls_before = sim->trace().total();
    auto id = sim->load_file(image_file(GetParam()));
    ASSERT_TRUE(id) << id.error();
    image = *id;
  }

  uint32_t at(const std::string& symbol) const { return sim->images()[image].block + symbols.at(symbol); }
  std::vector<uint8_t> guest_bytes(uint32_t address, uint32_t n) {
    std::vector<uint8_t> b(n);
    EXPECT_TRUE(sim->cpu().read(address, b.data(), n)) << "read at " << address;
    return b;
  }
  uint32_t guest_word(uint32_t address) { return sim->cpu().read32(address).value_or(0xDEADBEEF); }
  // The settings block as the applet holds it; only while the image is loaded.
  std::vector<uint8_t> block() { return guest_bytes(at("cfg"), 600); }

  // The service calls with this number since the image was loaded.
  std::vector<phonesim::TraceRecord> calls(uint32_t number) const {
    std::vector<phonesim::TraceRecord> out;
    for (const auto& r : sim->trace().since(calls_before))
      if (r.number == number) out.push_back(r);
    return out;
  }
  bool unloaded() const { return sim->images()[image].released; }
  void expect_clean_end() {
    EXPECT_FALSE(sim->halted()) << sim->fault_report();
    EXPECT_TRUE(unloaded()) << "the image unloads itself";
    EXPECT_TRUE(sim->processes().empty());
    EXPECT_TRUE(sim->heap().live_since(mark).empty()) << "the heap ledger is back to where it was";
    EXPECT_TRUE(sim->area<phonesim::FileSystem>()->open_files().empty()) << "no file left open";
    EXPECT_TRUE(sim->warnings().empty()) << (sim->warnings().empty() ? "" : sim->warnings()[0]);
  }

  fs::path root;
  std::map<std::string, uint32_t> symbols;
  std::unique_ptr<phonesim::Simulator> sim;
  int image = -1;
  uint64_t mark = 0;
  uint64_t calls_before = 0;
};

inline std::string image_kind(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "reduced" : "full";
}

}  // namespace wakebell_test
