// The alarm's settings block: six self-describing items, 600 bytes, kept as a load segment of
// its own whose file data are the defaults and written out byte for byte as the settings file.
// Whatever edits that file reads the item headers; the ringer reads only the values.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "config_items.h"

constexpr uint32_t kMelodyBytes = 128;
constexpr uint32_t kShortcutBytes = 64;
constexpr uint32_t kChoiceBytes = kCfgChoiceBytes;
constexpr uint32_t kChoiceCount = 4;

// Ring modes: the index of a choice text.
enum RingMode : int32_t {
  kRingFile = 0,
  kRingStandard = 1,
  kRingFirmwareAlarm = 2,
  kRingShortcut = 3,
};

struct AlarmSettings {
  CfgItemHeader cfghdr0;
  int32_t play_;
  char cfgcbox0[kChoiceCount][kChoiceBytes];
  CfgItemHeader cfghdr1;
  char melody[kMelodyBytes];
  CfgItemHeader cfghdr2;
  char shcut[kShortcutBytes];
  CfgItemHeader cfghdr3;
  uint32_t vibra_power;
  CfgItemHeader cfghdr4;
  uint32_t sndVolume;
  CfgItemHeader cfghdr5;
  uint32_t profile;
};
static_assert(offsetof(AlarmSettings, cfghdr0) == 0);
static_assert(offsetof(AlarmSettings, play_) == 44);
static_assert(offsetof(AlarmSettings, cfgcbox0) == 48);
static_assert(offsetof(AlarmSettings, cfghdr1) == 176);
static_assert(offsetof(AlarmSettings, melody) == 220);
static_assert(offsetof(AlarmSettings, cfghdr2) == 348);
static_assert(offsetof(AlarmSettings, shcut) == 392);
static_assert(offsetof(AlarmSettings, cfghdr3) == 456);
static_assert(offsetof(AlarmSettings, vibra_power) == 500);
static_assert(offsetof(AlarmSettings, cfghdr4) == 504);
static_assert(offsetof(AlarmSettings, sndVolume) == 548);
static_assert(offsetof(AlarmSettings, cfghdr5) == 552);
static_assert(offsetof(AlarmSettings, profile) == 596);
static_assert(sizeof(AlarmSettings) == 600);
static_assert(alignof(AlarmSettings) == 4);

extern "C" {
// The block itself, mutable: InitConfig replaces it with the file's first 600 bytes.
extern AlarmSettings cfg;

// Loads the settings file from drive 4, else drive 0; where no whole file is found, the
// block's defaults are written out as that file. 0 when a file was loaded or written.
int InitConfig();
int LoadConfigData(const char* path);
}
