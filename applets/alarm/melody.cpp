// Melody playback: a sound file by its full path, or the alarm melody that the firmware's
// profile settings name.
#include "wakebell.h"

namespace {

constexpr char kProfileFile[] = "0:\\system\\hmi\\profile.pd";
constexpr char kAlarmKey[] = "Alarm_Clock_3=";
constexpr uint32_t kAlarmKeyLength = sizeof(kAlarmKey) - 1;
constexpr uint32_t kOpenRead = kFwOpenRead | kFwOpenBinary;
constexpr uint32_t kModeRead = 0x80;
// The folder's work buffer: at most 127 characters and the zero.
constexpr int kFolderBytes = 128;

}  // namespace

extern "C" {

int32_t tmp;

int32_t get_file_size(const char* path) {
  FileStat stat;
  uint32_t error;
  if (fw_file_stat(path, &stat, &error) == -1) return -1;
  return int32_t(stat.size);
}

void Play(const char* path) {
  FileStat stat;
  uint32_t error;
  if (fw_file_stat(path, &stat, &error) == -1) return;

  WideString* folder = fw_alloc_ws(kWideCapacity);
  WideString* name = fw_alloc_ws(kWideCapacity);
  // Without both strings there is nothing to hand the firmware; what was got goes back.
  if (folder && name) {
    // No backslash: the firmware found the file by the whole path, so the whole path is the
    // name and the folder stays empty.
    const char* slash = fw_strrchr(path, '\\');
    const char* name_start = slash ? slash + 1 : path;
    const int folder_length = int(name_start - path);
    // A longer folder cannot pass through the work buffer whole, and a cut one would name
    // another folder: such a path plays nothing.
    if (folder_length < kFolderBytes) {
      char folder_text[kFolderBytes];
      fw_str_to_ws(name, name_start, kWideCapacity);
      fw_strncpy(folder_text, path, folder_length);
      folder_text[folder_length] = 0;
      fw_str_to_ws(folder, folder_text, kWideCapacity);

      PlayOptions options;
      fw_zero(&options, sizeof options);
      options.one = 1;
      options.volume = cfg.sndVolume;
      options.high_bit = 0x80000000u;
      options.one2 = 1;
      const int process = fw_current_process(1);
      tmp = fw_play_file(0xC, folder, name, 0, process, 0x174, &options);
    }
  }
  if (folder) fw_free_ws(folder);
  if (name) fw_free_ws(name);
}

void play_standart_melody() {
  const int32_t size = get_file_size(kProfileFile);
  if (size == -1) return;
  uint32_t error;
  const int handle = fw_open(kProfileFile, kOpenRead, kModeRead, &error);
  if (handle == -1) return;
  // A size near the top of the range would wrap size + 1; such a file is no profile file.
  char* text = size >= 0 ? static_cast<char*>(fw_alloc(uint32_t(size) + 1)) : nullptr;
  if (!text) {
    fw_close(handle, &error);
    return;
  }
  const int got = fw_read(handle, text, size, &error);
  fw_close(handle, &error);
  // The text ends where the file's bytes end: a file that shrank since it was sized leaves
  // the rest of the buffer unwritten, and that must not be searched.
  text[got >= 0 && got < size ? got : size] = 0;

  char* key = fw_strstr(text, kAlarmKey);
  if (key) {
    char* value = key + kAlarmKeyLength;
    char* end = value;
    while (*end && *end != '\r' && *end != '\n') ++end;
    *end = 0;
    Play(value);
  }
  fw_free(text);
}

}  // extern "C"
