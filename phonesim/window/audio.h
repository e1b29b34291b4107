// Sound in a window run: what the phone plays is heard. Every frame the window hands over the
// playbacks the simulated firmware has running (sound.h), and this part makes the speakers
// match: a new playback's file is looked up on its drive as the file services look files up
// (confined to the drive's folder, names case-insensitive) and streamed (sound_stream.h: mp3,
// ogg, wav, flac, ... decoded a piece at a time as the device needs it, in a loop, since a
// playback plays until it is stopped); the device's thread mixes the playbacks. A stopped
// playback falls silent at once.
//
// Budget: a playback holds its decoder and a piece of samples, whatever its file decodes to, so
// the 32 playbacks the phone mixes at most cost a few megabytes together; a frame only opens the
// new playbacks' files and reads their headers, and never waits for the device's thread.
//
// Volume: the PlayOptions record's volume word (the settings' 0..50) is taken linearly,
//   mixer volume = 128 * min(word, 50) / 50, rounded
// so 0 is silent, 50 and above full, the alarm's default 10 a fifth.
//
// A file that is missing, refused, too large or not decodable gives one note and silence for
// that playback; the run goes on. No audio device (a machine without a sound card) gives one
// note and a silent window. Nothing here is touched by a run without a window.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "result.h"
#include "simulator.h"
#include "sound.h"
#include "sound_stream.h"

namespace phonesim::window {

inline constexpr uint32_t kFullVolumeWord = 50;
inline constexpr int kMixerMaxVolume = SDL_MIX_MAXVOLUME;

int mixer_volume(uint32_t volume_word);

class Audio {
 public:
  static constexpr uintmax_t kMaxFileBytes = SoundStream::kMaxFileBytes;

  // Opens the default audio device (SDL_AUDIODRIVER chooses the driver).
  static Result<std::unique_ptr<Audio>> open();
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Matches what is heard to the playbacks playing now. Returns a note for each playback that
  // cannot be heard, once for each.
  std::vector<std::string> follow(const Simulator& sim);
  // Holds every playback still (the phone's clock is paused or the phone has stopped).
  void set_paused(bool paused);
  // Handles of the playbacks being heard now.
  std::vector<uint32_t> heard() const;
  // The mixer volume (0..128) a playback is heard at; -1 when it is not heard.
  int volume(uint32_t handle) const;

 private:
  // A playback the device mixes. Its stream is read only by the device's thread once handed
  // over; the voice lives as long as either side holds it.
  struct Voice {
    std::unique_ptr<SoundStream> stream;
    int volume = 0;
  };

  Audio() = default;
  // A new playback's voice: its file found on the phone's drives and opened.
  Result<std::shared_ptr<Voice>> open_voice(const Simulator& sim, const Resource& p) const;
  // Hands the voices of playing_ to the device's thread.
  void publish();
  static void SDLCALL fill(void* self, Uint8* out, int bytes);
  void mix(int16_t* out, size_t frames);

  SDL_AudioDeviceID device_ = 0;
  DeviceFormat format_;
  std::map<uint32_t, std::shared_ptr<Voice>> playing_;  // by playback handle; null: silent
  std::atomic<bool> paused_{false};

  // Between the window's thread and the device's: the voices to mix, swapped under the lock,
  // which is held for a copy of pointers only, never while decoding.
  std::mutex handover_;
  std::vector<std::shared_ptr<Voice>> published_;
  // The device's thread's own.
  std::vector<std::shared_ptr<Voice>> mixing_;
  std::vector<int16_t> samples_;
};

}  // namespace phonesim::window
