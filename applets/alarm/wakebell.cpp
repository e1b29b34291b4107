// wakebell, the alarm: start-up, the ring by the configured mode, the alarm process with its
// page and its light and vibration pulse, and the close that undoes it all.
#include "wakebell.h"

namespace {

constexpr uint32_t kPostponeTicks = 64800;
constexpr uint32_t kPulseTicks = 100;
constexpr uint32_t kPulseLight = 100;
constexpr int16_t kMsgGuiClosed = 152;
constexpr int kFirstProfile = 0;

// A loaded settings file need not hold a zero in a text field, so the text is copied into a
// buffer one byte longer and terminated there: nothing reads past the field. The copy is a
// plain loop in the applet, so a ring makes no firmware call beyond those of its mode.
template <uint32_t Bytes>
void copy_field(char (&out)[Bytes + 1], const char (&field)[Bytes]) {
  uint32_t i = 0;
  for (; i < Bytes && field[i]; ++i) out[i] = field[i];
  out[i] = 0;
}

}  // namespace

CSM_SELF_UNLOAD_ROUTINE(ElfKiller)

extern "C" {

MAIN_CSM(sizeof(AlarmCsmRecord));

uint32_t old_light_d;
uint32_t old_light_kb;
uint32_t old_profile;
// Set while the alarm process lives with its page: the melody starts only then, so that a
// process that could not put up its page, and so ended at once, leaves nothing ringing.
static bool ringing;

static void LightOff(FwTimer*);

static void LightOn(FwTimer*) {
  if (cfg.vibra_power) fw_set_vibration(cfg.vibra_power);
  fw_set_light(0, 1, kPulseLight, 0);
  fw_set_light(1, 1, kPulseLight, 0);
  fw_start_timer(&mytmr, kPulseTicks, LightOff);
}

static void LightOff(FwTimer*) {
  fw_set_vibration(0);
  fw_start_timer(&mytmr, kPulseTicks, LightOn);
}

static void restore_profile() {
  if (cfg.profile) fw_set_profile(old_profile & 0xFF);
}

void maincsm_oncreate(CsmRecord* record) {
  AlarmCsmRecord* alarm = reinterpret_cast<AlarmCsmRecord*>(record);
  GuiRecord* gui = static_cast<GuiRecord*>(fw_alloc(sizeof(GuiRecord)));
  if (!gui) {
    // No page means no key to dismiss the alarm with: the process ends straight away, and
    // its close restores everything and unloads the image.
    record->state = kCsmStateEnd;
    return;
  }
  fw_zero(gui, sizeof(GuiRecord));
  gui->canvas = &Canvas;
  gui->methods = &gui_methods;
  gui->free_routine = fw_free_address();
  gui->flags = kGuiFlags;
  record->state = 0;
  record->firmware_word = 0;
  alarm->gui_id = fw_create_gui(gui);
  ringing = true;
  LightOn(&mytmr);
}

int maincsm_onmessage(CsmRecord* record, const FwMessage* msg) {
  const AlarmCsmRecord* alarm = reinterpret_cast<const AlarmCsmRecord*>(record);
  if (msg->code == kMsgGuiClosed && int32_t(msg->data) == alarm->gui_id) record->state = kCsmStateEnd;
  return 1;
}

void maincsm_onclose(CsmRecord*) {
  ringing = false;
  csm_close(ElfKiller, [] {
    fw_set_vibration(0);
    fw_set_light(0, 1, uint16_t(old_light_d), 0);
    fw_set_light(1, 1, uint16_t(old_light_kb), 0);
    restore_profile();
    fw_stop_playback(tmp);
  });
}

static void UpdateCSMname() { fw_wsprintf(csm_name(MAINCSM), "wakebell"); }

// With no alarm process nothing of the image can run any more, so it unloads now. The
// firmware's ring (mode 2) and a shortcut that was found (mode 3) ring on in the active
// profile, which stays the first one when asked for: the firmware's own alarm would leave it
// so too, and restoring now would let them ring in a silent profile. When nothing rings at
// all, the saved profile comes back at once.
static void hand_over(bool rings_on) {
  if (!rings_on) restore_profile();
  fw_run_later(ElfKiller);
}

static void play_sound(FwTimer*) {
  const int32_t mode = cfg.play_;
  if (mode == kRingFile || mode == kRingStandard) {
    create_process_plain<sizeof(AlarmCsmRecord)>(MAINCSM, UpdateCSMname);
    if (!ringing) return;
    if (mode == kRingFile) {
      char path[kMelodyBytes + 1];
      copy_field(path, cfg.melody);
      Play(path);
    } else {
      play_standart_melody();
    }
  } else if (mode == kRingFirmwareAlarm) {
    fw_alarm_clock_ring(0);
    hand_over(true);
  } else if (mode == kRingShortcut) {
    char name[kShortcutBytes + 1];
    copy_field(name, cfg.shcut);
    FwRoutine routine = fw_shortcut_function(name);
    if (routine) routine();
    hand_over(routine != nullptr);
  } else {
    hand_over(false);
  }
}

}  // extern "C"

int main() {
  InitConfig();
  scr_w = fw_screen_width() - 1;
  scr_h = fw_screen_height() - 1;
  const LightSettings* lights = fw_light_settings();
  old_light_d = lights->display_level;
  old_light_kb = lights->keyboard_level;
  old_profile = fw_get_profile();
  if (cfg.profile) fw_set_profile(kFirstProfile);
  // mytmr is idle until the pulse, which starts only once the wait is over, so it carries the
  // wait; a record in this frame would be gone long before the timer fires.
  if (fw_postpone_check())
    fw_start_timer(&mytmr, kPostponeTicks, play_sound);
  else
    play_sound(nullptr);
  return 0;
}
