// The firmware's screen size, lights, vibration, profiles, postponement, the firmware's alarm and
// shortcuts, current process, day of week.
#include "phone_state.h"

#include <algorithm>
#include <cstring>

#include "service_decl.h"
#include "timeline.h"

namespace phonesim {

namespace {

// Indexed by profile number. profile_ starts at 0, and each setter checks a number against
// kProfileCount before it is looked up here.
constexpr std::array<const char*, PhoneState::kProfileCount> kProfileNames = {
    "Normal", "Silent", "Meeting", "Outdoor", "Pager", "Car", "Headset", "Night"};

// Position i names the shortcut whose routine is service svc::kShortcutBase + i and whose counter
// is shortcut_runs_[i]. The lookup by name and fw_shortcut_function both compare against these
// strings exactly, case included.
constexpr std::array<const char*, PhoneState::kShortcutCount> kShortcutNames = {
    "ELSE_COUNT_DOWN", "ELSE_STOPWATCH", "ELSE_ALARM_CLOCK", "ELSE_CALCULATOR",
    "ELSE_CALENDAR",   "VOICE_RECORDER", "MEDIA_PLAYER",     "FM_RADIO"};

// Division rounded toward negative infinity, where C++ '/' truncates toward zero: floor_div(-1,
// 12) is 0 - 1 = -1, and floor_div(13, 12) is 1. Without it, months and years below zero would
// land in the wrong year or era.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (month 1..12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Counts the year from March, so February's leap day falls at the end of the counted year.
  // January and February therefore belong to the year before.
  y -= m <= 2;
  // A 400-year era always has the same leap pattern and 146097 days. Flooring keeps a negative
  // year in the era that precedes it.
  const int64_t era = floor_div(y, 400);
  // Year of era, 0..399.
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, 0..365. The (153·m+2)/5 term gives the days before each month:
  // March gives 0 and April 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // Day of era: 365 per year, plus one per fourth year, less one per hundredth; the four-hundredth
  // year is covered by the era itself.
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Shifts the count so the epoch maps to 0. Traced for 1970-01-01: y 1969, era 4, yoe 369, doy
  // 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
  return era * 146097 + doe - 719468;
}

std::string level_text(uint32_t v) { return std::to_string(v); }

}  // namespace

unsigned day_of_week(int64_t year, int64_t month, int64_t day) {
  // A month outside 1..12 moves the year; the day is then counted from the month's first.
  const int64_t m0 = month - 1;
  // Carries whole years out of the zero-based month. Month 13 of 2023 gives m0 12, y 2024 and m 1.
  // Month 0 gives m0 −1 and floor_div −1, so the result is December of the year before.
  const int64_t y = year + floor_div(m0, 12);
  const int64_t m = m0 - floor_div(m0, 12) * 12 + 1;
  // The day is added as an offset from the month's first, so its range needs no check. Day 0 is
  // the last day of the previous month, and day 32 of a 31-day month is the next month's first.
  const int64_t days = days_from_civil(y, m, 1) + (day - 1);
  // 1970-01-01 was a Thursday: index 3 when Monday is 0.
  const int64_t w = (days + 3) % 7;
  // C++ '%' keeps the dividend's sign, so dates before the epoch give −6..−1 and adding 7 maps
  // them into 0..6. For example, 1969-12-28 is day −4, (−4+3)%7 is −1, and the result is index 6,
  // Sunday.
  return unsigned(w < 0 ? w + 7 : w);
}

// True when month is 1..12 and day lies between 1 and the month's length. The length is the
// distance in days to the next month's first, so leap years need no rule of their own: February
// 2024 gives 29.
bool calendar_date(int64_t year, unsigned month, unsigned day) {
  if (month < 1 || month > 12 || day < 1) return false;
  const int64_t first = days_from_civil(year, month, 1);
  // December's next month is January of the following year.
  const int64_t next = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, month + 1, 1);
  return day <= next - first;
}

// Any number past the table reads as "?".
const char* PhoneState::profile_name(uint32_t number) {
  return number < kProfileCount ? kProfileNames[number] : "?";
}

const std::array<const char*, PhoneState::kShortcutCount>& PhoneState::shortcut_names() { return kShortcutNames; }

// Linear search of the name table with exact comparison. An unknown name counts as zero runs
// rather than an error.
unsigned PhoneState::shortcut_runs(const std::string& name) const {
  for (size_t i = 0; i < kShortcutCount; ++i)
    if (name == kShortcutNames[i]) return shortcut_runs_[i];
  return 0;
}

// Reads the byte from guest memory through the CPU on each call, so it reflects any change an
// applet made to the record since set_light_settings wrote it.
uint8_t PhoneState::settings_display() const {
  uint8_t v = 0;
  sim_.cpu().read(kLightSettings + kDisplayByte, &v, 1);
  return v;
}

uint8_t PhoneState::settings_keyboard() const {
  uint8_t v = 0;
  sim_.cpu().read(kLightSettings + kKeyboardByte, &v, 1);
  return v;
}

// Writes both bytes of the guest record, then moves the current lights to the same levels. The
// timeline value packs display in the high byte and keyboard in the low, so levels 80 and 40
// record 0x5028.
void PhoneState::set_light_settings(uint8_t display, uint8_t keyboard) {
  sim_.cpu().write(kLightSettings + kDisplayByte, &display, 1);
  sim_.cpu().write(kLightSettings + kKeyboardByte, &keyboard, 1);
  display_ = display;
  keyboard_ = keyboard;
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::LightSettings, uint32_t(display) << 8 | keyboard,
                           "light settings: display " + level_text(display) + ", keyboard " + level_text(keyboard),
                           "command line");
}

// The command line's path. An unknown number becomes an error Status, where the guest's
// set_profile leaves only a note and result 0.
Status PhoneState::set_profile_from_outside(uint32_t number) {
  if (number >= kProfileCount)
    return Error{"there is no profile " + std::to_string(number) + " (profiles 0 to " +
                 std::to_string(kProfileCount - 1) + ")"};
  profile_ = number;
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::Profile, number,
                           "profile " + std::to_string(number) + " (" + profile_name(number) + ")", "command line");
  return {};
}

// Changes only the current level of one light and does not write the guest's LightSettings record,
// so settings_display and settings_keyboard keep the user's values.
void PhoneState::set_light(ServiceCall& call, uint32_t channel, uint32_t level_arg) {
  if (channel > 1) {
    call.note = "no light on channel " + std::to_string(channel) + "; ignored";
    return;
  }
  // Only the low 16 bits count, and the result is held at 255: 0x10005 becomes 5 and 300 becomes
  // 255. The note appears whenever the level used differs from the word the caller passed.
  const uint32_t asked = level_arg & 0xFFFF;
  const uint32_t level = std::min<uint32_t>(asked, 255);
  if (level != level_arg) call.note = "level " + std::to_string(level_arg) + " taken as " + std::to_string(level);
  (channel == 0 ? display_ : keyboard_) = level;
  timeline_of(sim_).record(sim_.clock().ticks(), channel == 0 ? TimelineKind::DisplayLight : TimelineKind::KeyboardLight,
                           level, std::string(channel == 0 ? "display" : "keyboard") + " light " + level_text(level),
                           caller_name(call));
}

void PhoneState::set_vibration(ServiceCall& call, uint32_t power) {
  vibration_ = power;
  // Remembers which loaded image switched the vibration on, so on_image_released can warn if that
  // image goes away with it still running. Switching it off resets the image to -1.
  vibration_image_ = power ? sim_.image_of_caller(call) : -1;
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::Vibration, power,
                           power ? "vibration " + std::to_string(power) : std::string("vibration off"),
                           caller_name(call));
}

// Returns the guest-visible result: 1 when the profile changed, 0 when the number is refused. On
// refusal, profile_ and the timeline are left untouched.
uint32_t PhoneState::set_profile(ServiceCall& call, uint32_t number) {
  if (number >= kProfileCount) {
    call.note = "there is no profile " + std::to_string(number) + "; profile " + std::to_string(profile_) + " stays";
    return 0;
  }
  profile_ = number;
  call.note = profile_name(number);
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::Profile, number,
                           "profile " + std::to_string(number) + " (" + profile_name(number) + ")", caller_name(call));
  return 1;
}

void PhoneState::alarm_clock_ring(ServiceCall& call, uint32_t argument) {
  ++alarm_rings_;
  // Every ring is counted, but only the first sets the ringing start; later rings keep the earlier
  // tick.
  if (!alarm_ringing_since_) alarm_ringing_since_ = sim_.clock().ticks();
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::AlarmClockRing, argument,
                           "the firmware's alarm clock rings", caller_name(call));
}

// The index comes from the service registered for that shortcut, one per position of
// kShortcutNames.
void PhoneState::run_shortcut(ServiceCall& call, size_t index) {
  ++shortcut_runs_[index];
  timeline_of(sim_).record(sim_.clock().ticks(), TimelineKind::Shortcut, uint32_t(index),
                           std::string("shortcut ") + kShortcutNames[index] + " runs", caller_name(call));
}

// Warns only while the vibration is on and the released image is the one that last switched it on.
// A vibration started by another image draws no warning here.
void PhoneState::on_image_released(Simulator& sim, const LoadedImage& img) {
  if (vibration_ && vibration_image_ == img.id)
    sim.warn(img.name + " was unloaded with the vibration it switched on still running (power " +
             std::to_string(vibration_) + ")");
}

// Both lights and the profile are reported on every call. The vibration is reported only while on,
// tagged with the image that started it.
void PhoneState::resources(const Simulator&, std::vector<Resource>& out) const {
  out.push_back({.kind = &resource::display_light, .description = std::to_string(display_), .level = display_});
  out.push_back({.kind = &resource::keyboard_light, .description = std::to_string(keyboard_), .level = keyboard_});
  if (vibration_)
    out.push_back({.kind = &resource::vibration, .description = "at power " + std::to_string(vibration_),
                   .level = vibration_, .image = vibration_image_});
  out.push_back({.kind = &resource::profile, .id = profile_, .name = profile_name(profile_),
                 .description = std::to_string(profile_) + " " + profile_name(profile_), .level = profile_});
}

// The settings part reads the guest record now, so after an applet's fw_set_light the two pairs of
// levels may differ. The alarm line appears only once the firmware's alarm has rung.
void PhoneState::status(std::string& out) const {
  out += "lights: display " + level_text(display_) + ", keyboard " + level_text(keyboard_) +
         " (settings: display " + level_text(settings_display()) + ", keyboard " +
         level_text(settings_keyboard()) + ")\n";
  out += "vibration: " + (vibration_ ? "power " + std::to_string(vibration_) : std::string("off")) + "\n";
  out += "profile: " + std::to_string(profile_) + " (" + profile_name(profile_) + ")\n";
  out += std::string("postponement: ") + (postpone_ ? "on" : "off") + "\n";
  if (alarm_ringing_since_)
    out += "firmware alarm clock: ringing since tick " + std::to_string(*alarm_ringing_since_) + "\n";
}

// The area is created before the services because the lambdas below capture the returned
// reference. Each add_service runs only while every earlier one succeeded, and the first failing
// Status is returned.
Status register_phone_state_services(Simulator& sim) {
  PhoneState& ps = sim.add_area(std::make_unique<PhoneState>(sim));
  timeline_of(sim);
  // The guest's LightSettings record starts all zero except the display and keyboard bytes. These
  // get the same defaults that display_ and keyboard_ start with, so record and lights agree until
  // one side changes.
  uint8_t record[PhoneState::kLightSettingsBytes] = {};
  record[PhoneState::kDisplayByte] = PhoneState::kDefaultDisplayLevel;
  record[PhoneState::kKeyboardByte] = PhoneState::kDefaultKeyboardLevel;
  sim.cpu().write(PhoneState::kLightSettings, record, sizeof record);

  Status s;
  if (s) s = sim.add_service(declare_value(svc::fw_screen_width, [&sim] { return sim.options().screen_width; }));
  if (s) s = sim.add_service(declare_value(svc::fw_screen_height, [&sim] { return sim.options().screen_height; }));
  if (s) s = sim.add_service(declare(svc::fw_light_settings, Returns::Value, [](ServiceCall&) {
             return PhoneState::kLightSettings;
           }));
  // The second and fourth words are declared so that the call takes four words, but their values
  // are not used.
  if (s) s = sim.add_service(declare(svc::fw_set_light, Returns::Nothing,
                                     {"the channel", "the second word", "the level", "the fourth word"},
                                     [&ps](ServiceCall& c, U32 channel, U32, U32 level, U32) {
             ps.set_light(c, channel, level);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_set_vibration, Returns::Nothing, {"the power"}, [&ps](ServiceCall& c, U32 power) {
             ps.set_vibration(c, power);
             return 0u;
           }));
  if (s) s = sim.add_service(declare(svc::fw_get_profile, Returns::Value, [&ps](ServiceCall&) { return ps.profile(); }));
  if (s) s = sim.add_service(declare(svc::fw_set_profile, Returns::Value, {"the profile"}, [&ps](ServiceCall& c, U32 number) {
             return ps.set_profile(c, number);
           }));
  // Answers 1 or 0 from the flag that, in this code, only set_postponed writes.
  if (s) s = sim.add_service(declare(svc::fw_postpone_check, Returns::Value, [&ps](ServiceCall&) {
             return uint32_t(ps.postponed());
           }));
  if (s) s = sim.add_service(declare(svc::fw_alarm_clock_ring, Returns::Value, {"the argument"}, [&ps](ServiceCall& c, U32 argument) {
             ps.alarm_clock_ring(c, argument);
             return 0u;
           }));
  // The shortcut routines take kShortcutCount numbers from svc::kShortcutBase. Each becomes its
  // own argument-less service, named after its table entry, with its index captured by value.
  static_assert(PhoneState::kShortcutCount == svc::kShortcutCount);
  for (uint32_t i = 0; s && i < svc::kShortcutCount; ++i)
    s = sim.add_service(declare_named(svc::kShortcutBase + i, std::string("shortcut ") + kShortcutNames[i],
                                      Returns::Nothing, std::array<const char*, 0>{}, [&ps, i](ServiceCall& c) {
                                        ps.run_shortcut(c, i);
                                        return 0u;
                                      }));
  if (s) s = sim.add_service(declare(svc::fw_shortcut_function, Returns::Value, {"the shortcut name"},
                                     [](ServiceCall& c, CText<PhoneState::kShortcutNameLimit> name) {
             // A name not terminated within kShortcutNameLimit bytes is answered 0 without
             // searching, so a truncated prefix can never match a shortcut.
             if (name.reached_limit()) {
               c.note = "name not terminated within " + std::to_string(PhoneState::kShortcutNameLimit) + " bytes: no shortcut";
               return 0u;
             }
             for (uint32_t i = 0; i < svc::kShortcutCount; ++i)
               if (name.text == kShortcutNames[i]) {
                 c.note = name.text;
                 // The result is the guest address of the stub for service kShortcutBase + i, so
                 // the caller can run the shortcut through it. Result 0 means no shortcut.
                 return layout::stub_address(svc::kShortcutBase + i);
               }
             c.note = "\"" + std::string(name.text) + "\": no such shortcut";
             return 0u;
           }));
  // The process whose handler runs stands in the queue's current-process word; outside any
  // handler that is the launcher, and while an applet creates a process at the root of the
  // queue, the idle process.
  if (s) s = sim.add_service(declare(svc::fw_current_process, Returns::Value, {"the first word"}, [&sim](ServiceCall& c, U32) {
             // Applet processes are found by their record address. A word matching no listed
             // record is the idle process when it equals layout::kIdleProcess, and is otherwise
             // taken as the launcher.
             const uint32_t current = sim.current_process_word();
             for (const ProcessInfo& p : sim.processes())
               if (p.record == current) {
                 c.note = "process " + std::to_string(p.id);
                 return p.id;
               }
             if (current == layout::kIdleProcess) {
               c.note = "the idle process";
               return PhoneState::kIdleId;
             }
             c.note = "the launcher";
             return PhoneState::kLauncherId;
           }));
  // The date record is read from guest memory through the Ptr argument. A forced index from the
  // test hook is returned before the date is even checked.
  if (s) s = sim.add_service(declare(svc::fw_day_of_week, Returns::Value, {"the date record"}, [&ps](ServiceCall& c, Ptr<FwDate> date) {
             const int32_t year = date.value.year;
             const unsigned month = date.value.month, day = date.value.day;
             if (std::optional<uint32_t> forced = ps.forced_day_of_week()) {
               c.note = "forced by the test hook";
               return *forced;
             }
             // An out-of-calendar date is not refused; only a note is added, and day_of_week
             // normalises it. So 2023, month 13, day 1 answers the weekday of 2024-01-01.
             if (!calendar_date(year, month, day))
               c.note = "not a calendar date (month " + std::to_string(month) + ", day " + std::to_string(day) +
                        "): counted on from the month's first day";
             return day_of_week(year, month, day);
           }));
  return s;
}

}  // namespace phonesim
