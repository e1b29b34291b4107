// Sound in a window run: what the phone plays is heard. Every frame the window hands over the
// playbacks the simulated firmware has running (sound.h), and this part makes the speakers
// match: a new playback's file is looked up on its drive as the file services look files up
// (confined to the drive's folder, names case-insensitive), decoded by SDL_mixer (mp3, ogg,
// wav, flac, ...) and played in a loop on a channel of its own, since a playback plays until it
// is stopped; several playbacks are mixed. A stopped playback falls silent at once.
//
// Volume: the PlayOptions record's volume word (the settings' 0..50) is taken linearly,
//   mixer volume = 128 * min(word, 50) / 50, rounded
// so 0 is silent, 50 and above full, the alarm's default 10 a fifth.
//
// A file that is missing, refused, too large or not decodable gives one note and silence for
// that playback; the run goes on. No audio device (a machine without a sound card) gives one
// note and a silent window. Nothing here is touched by a run without a window.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "result.h"
#include "simulator.h"

struct Mix_Chunk;

namespace phonesim::window {

inline constexpr uint32_t kFullVolumeWord = 50;
inline constexpr int kMixerMaxVolume = 128;  // SDL_mixer's MIX_MAX_VOLUME

int mixer_volume(uint32_t volume_word);

class Audio {
 public:
  // A whole file is held decoded in memory (about ten times its size as mp3): files larger than
  // kMaxFileBytes are not decoded, nor is a file whose samples would take the playbacks heard at
  // once past kMaxDecodedBytes, so that an applet cannot make the host hold gigabytes.
  static constexpr uintmax_t kMaxFileBytes = 16u << 20;
  static constexpr uintmax_t kMaxDecodedBytes = 512u << 20;

  // Opens the default audio device (SDL_AUDIODRIVER chooses the driver).
  static Result<std::unique_ptr<Audio>> open();
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Matches what is heard to the playbacks playing now. Returns a note for each playback that
  // cannot be heard, once for each.
  std::vector<std::string> follow(const Simulator& sim);
  // Holds every channel still (the phone's clock is paused or the phone has stopped).
  void set_paused(bool paused);
  // Handles of the playbacks being heard now.
  std::vector<uint32_t> heard() const;
  // The mixer volume (0..128) a playback is heard at; -1 when it is not heard.
  int volume(uint32_t handle) const;

 private:
  Audio() = default;
  // Decoded anew for each playback: a file rebuilt during the run is heard as it is now.
  Result<Mix_Chunk*> decode(const Simulator& sim, const std::string& phone_path);
  void silence(uint32_t handle);

  struct Channel {
    int channel = -1;  // -1: silent (the file could not be played)
    Mix_Chunk* chunk = nullptr;
  };
  std::map<uint32_t, Channel> playing_;  // by playback handle
  uintmax_t decoded_bytes_ = 0;          // held by the chunks of playing_
  bool paused_ = false;
};

}  // namespace phonesim::window
