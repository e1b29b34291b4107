// The phone's lights, vibration, profiles, postponement, the firmware's own alarm clock, its
// shortcuts and the day of the week.
//
// Lights: the LightSettings record (kLightSettings, 256 bytes, display level at byte 3, keyboard
// level at byte 155) holds the user's settings; the command line's `lights` changes it, and the
// lights follow at once. fw_set_light changes only the light itself (its current level) and
// leaves the record alone, so an applet that saved the record's levels can put the lights back.
// Levels are 0..255 like the record's bytes; fw_set_light takes the low 16 bits of its level
// argument and holds a larger value at 255. A channel other than 0 (display) or 1 (keyboard)
// names no light of this phone: the call is ignored, with a note in the trace.
//
// Profiles: kProfileCount profiles numbered 0..7; fw_set_profile with another number leaves the
// active profile as it is (note in the trace, result 0; 1 when the profile was switched).
//
// Shortcuts: fw_shortcut_function looks the name up in a table of the firmware's shortcuts, case
// sensitive. Each shortcut is a firmware routine of its own (service numbers from
// kShortcutServiceBase), which notes that it ran on the timeline and in a counter. The name is
// read up to kShortcutNameLimit bytes; a name with no terminator within them is no shortcut's
// (result 0), while one that runs into unmapped memory first is a fault of the caller.
//
// Day of week: 0 Monday .. 6 Sunday, proleptic Gregorian, any 32-bit signed year (year 0 is 1 BC).
// A month or day outside the calendar is normalised the way a date counter runs over: month 13
// is January of the next year, month 0 December of the year before, day 0 the last day of the
// month before, day 32 of a 31-day month the first of the next; the trace notes it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "service_numbers.h"
#include "simulator.h"

namespace phonesim {

class PhoneState : public FirmwareArea {
 public:
  static constexpr uint32_t kLightSettings = layout::kPhoneStateRecords;
  static constexpr uint32_t kLightSettingsBytes = 256;
  static constexpr uint32_t kDisplayByte = 3;
  static constexpr uint32_t kKeyboardByte = 155;
  static constexpr uint8_t kDefaultDisplayLevel = 80;
  static constexpr uint8_t kDefaultKeyboardLevel = 40;

  static constexpr uint32_t kProfileCount = 8;
  static constexpr uint32_t kShortcutServiceBase = svc::kShortcutBase;
  static constexpr size_t kShortcutNameLimit = 64;

  // Ids that fw_current_process gives for the firmware's own processes (the queue's first, idle
  // process and the launcher that runs `main`); applet processes are numbered from 1.
  static constexpr uint32_t kIdleId = 0x4000;
  static constexpr uint32_t kLauncherId = 0x4001;

  static const char* profile_name(uint32_t number);
  static constexpr size_t kShortcutCount = 8;
  static const std::array<const char*, kShortcutCount>& shortcut_names();

  explicit PhoneState(Simulator& sim) : sim_(sim) {}

  // --- what the phone does now ---
  uint32_t display_level() const { return display_; }
  uint32_t keyboard_level() const { return keyboard_; }
  uint32_t vibration() const { return vibration_; }
  uint32_t profile() const { return profile_; }
  bool postponed() const { return postpone_; }
  unsigned alarm_clock_rings() const { return alarm_rings_; }
  unsigned shortcut_runs(size_t index) const { return index < kShortcutCount ? shortcut_runs_[index] : 0; }
  unsigned shortcut_runs(const std::string& name) const;

  // --- from outside: the command line and tests ---
  // The user's light settings: written into the record; the lights follow.
  void set_light_settings(uint8_t display, uint8_t keyboard);
  // The record's two levels as the guest memory holds them now (an applet may have written it).
  uint8_t settings_display() const;
  uint8_t settings_keyboard() const;
  Status set_profile_from_outside(uint32_t number);
  void set_postponed(bool on) { postpone_ = on; }
  // Makes fw_day_of_week answer `index` whatever the date, so that a caller's handling of an
  // index outside 0..6 can be tried; nullopt goes back to the calendar.
  void force_day_of_week(std::optional<uint32_t> index) { forced_day_ = index; }

  // --- for the services ---
  void set_light(ServiceCall& call, uint32_t channel, uint32_t level);
  void set_vibration(ServiceCall& call, uint32_t power);
  uint32_t set_profile(ServiceCall& call, uint32_t number);
  void alarm_clock_ring(ServiceCall& call, uint32_t argument);
  void run_shortcut(ServiceCall& call, size_t index);
  std::optional<uint32_t> forced_day_of_week() const { return forced_day_; }

  void on_image_released(Simulator& sim, const LoadedImage& img) override;
  void resources(const Simulator& sim, std::vector<Resource>& out) const override;
  void status(std::string& out) const override;

 private:
  Simulator& sim_;
  uint32_t display_ = kDefaultDisplayLevel;
  uint32_t keyboard_ = kDefaultKeyboardLevel;
  uint32_t vibration_ = 0;
  int vibration_image_ = -1;  // the image that last switched the vibration on
  uint32_t profile_ = 0;
  bool postpone_ = false;
  unsigned alarm_rings_ = 0;
  std::optional<uint64_t> alarm_ringing_since_;
  std::array<unsigned, kShortcutCount> shortcut_runs_{};
  std::optional<uint32_t> forced_day_;
};

// 0 Monday .. 6 Sunday for a date whose month and day may lie outside the calendar (normalised
// as described above).
unsigned day_of_week(int64_t year, int64_t month, int64_t day);
bool calendar_date(int64_t year, unsigned month, unsigned day);

}  // namespace phonesim
