// The settings store: the built-in defaults and their exchange with the settings file.
#include "settings.h"

#include "csm.h"

namespace {

constexpr uint32_t kBlockBytes = sizeof(AlarmSettings);
constexpr uint32_t kOpenRead = kFwOpenRead | kFwOpenBinary;
constexpr uint32_t kOpenWriteCreate = kFwOpenReadWrite | kFwOpenCreate | kFwOpenTruncate;
constexpr uint32_t kModeReadWrite = kFwModeReadWrite;

}  // namespace

extern "C" {

// Its own section, which the linker script makes the last load segment of the image: the
// segment's file data are the defaults, and the file on the phone has the same 600 bytes.
[[gnu::section(".config")]] constinit AlarmSettings cfg = {
    cfg_header(kCfgChoice, "use", 0, kChoiceCount),
    kRingStandard,
    {"file", "standard", "AlarmClockRing", "shortcut"},
    cfg_header(kCfgPath, "melody", 0, kMelodyBytes - 1),
    "0:\\Sounds\\alarm.mp3",
    cfg_header(kCfgText, "shortcut", 0, kShortcutBytes - 1),
    "ELSE_COUNT_DOWN",
    cfg_header(kCfgNumber, "vibra power", 0, 100),
    50,
    cfg_header(kCfgNumber, "sound volume", 0, 50),
    10,
    cfg_header(kCfgOnOff, "Set 1st profile", 0, 2),
    1,
};

int LoadConfigData(const char* path) {
  uint32_t error;  // the firmware's; nobody reads it
  char* buffer = static_cast<char*>(fw_alloc(kBlockBytes));
  if (!buffer) return -1;
  int handle = fw_open(path, kOpenRead, 0, &error);
  if (handle != -1) {
    // The block changes only by one copy of a whole file's worth, never by a partial read.
    const int got = fw_read(handle, buffer, kBlockBytes, &error);
    if (got == int(kBlockBytes)) {
      fw_memcpy(&cfg, buffer, kBlockBytes);
      fw_close(handle, &error);
      fw_free(buffer);
      return 0;
    }
    fw_close(handle, &error);
    // A file that could not be read at all may still hold the user's settings: rewriting it
    // with the defaults would lose them for a passing fault. Leave it and let the caller try
    // the next drive; only a file that delivered too few bytes is replaced.
    if (got < 0) {
      fw_free(buffer);
      return -1;
    }
  }
  handle = fw_open(path, kOpenWriteCreate, kModeReadWrite, &error);
  if (handle == -1) {
    fw_free(buffer);
    return -1;
  }
  const int put = fw_write(handle, &cfg, kBlockBytes, &error);
  fw_close(handle, &error);
  fw_free(buffer);
  return put == int(kBlockBytes) ? 0 : -1;
}

int InitConfig() {
  const int result = LoadConfigData("4:\\VIze\\alarm\\alarm_melody.bcfg");
  if (result >= 0) return result;
  return LoadConfigData("0:\\VIze\\alarm\\alarm_melody.bcfg");
}

}  // extern "C"
