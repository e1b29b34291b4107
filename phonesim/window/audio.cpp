#include "audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "chrome.h"
#include "files.h"
#include "sound.h"
#include "windows1251.h"

namespace phonesim::window {

namespace {

static_assert(kMixerMaxVolume == MIX_MAX_VOLUME);

constexpr int kRate = 44100, kChannels = 2, kBufferFrames = 2048;  // about 46 ms of latency

// The playback's path came from the applet's wide strings; the drives take the phone's 8-bit
// Windows-1251 form. A character that code page lacks names no file on the phone either.
std::optional<std::string> to_cp1251(const std::string& utf8) {
  std::string out;
  for (char32_t c : utf8_to_utf32(utf8)) {
    const int byte = windows1251::from_unicode(c);
    if (byte < 0) return std::nullopt;
    out.push_back(char(byte));
  }
  return out;
}

std::string heard_text(const Resource& p) { return "sound: playback " + std::to_string(p.id) + " of " + p.name; }

}  // namespace

int mixer_volume(uint32_t volume_word) {
  const uint32_t w = std::min(volume_word, kFullVolumeWord);
  return int((kMixerMaxVolume * w + kFullVolumeWord / 2) / kFullVolumeWord);
}

Result<std::unique_ptr<Audio>> Audio::open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Error{std::string("no sound: ") + SDL_GetError()};
  // Without these decoders a file of theirs is refused later, as undecodable.
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_FLAC);
  if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, kBufferFrames) != 0) {
    const std::string why = Mix_GetError();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Error{"no sound: " + why};
  }
  Mix_AllocateChannels(int(Sound::kMaxPlaying));
  return std::unique_ptr<Audio>(new Audio());
}

Audio::~Audio() {
  Mix_HaltChannel(-1);
  for (auto& [handle, c] : playing_)
    if (c.chunk) Mix_FreeChunk(c.chunk);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Result<Mix_Chunk*> Audio::decode(const Simulator& sim, const std::string& phone_path) {
  const FileSystem* files = sim.area<FileSystem>();
  if (!files) return Error{"the phone has no file system"};
  std::optional<std::string> path = to_cp1251(phone_path);
  if (!path) return Error{"the name holds characters the phone's file names cannot"};
  Drives::Outcome found = files->drives().resolve(*path, false);
  if (!found.path) return Error{"not found on the phone's drives (" + found.why + ")"};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(found.path->host, ec)) return Error{"not a file"};
  const uintmax_t size = std::filesystem::file_size(found.path->host, ec);
  if (ec) return Error{"cannot be read: " + ec.message()};
  if (size > kMaxFileBytes)
    return Error{"larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, too large to decode for the window"};
  Mix_Chunk* chunk = Mix_LoadWAV(found.path->host.c_str());
  if (!chunk) return Error{std::string("cannot be decoded: ") + Mix_GetError()};
  if (decoded_bytes_ + chunk->alen > kMaxDecodedBytes) {
    Mix_FreeChunk(chunk);
    return Error{"would take the sound held at once past " + std::to_string(kMaxDecodedBytes >> 20) + " MiB"};
  }
  decoded_bytes_ += chunk->alen;
  return chunk;
}

void Audio::silence(uint32_t handle) {
  auto it = playing_.find(handle);
  if (it == playing_.end()) return;
  if (it->second.channel >= 0) Mix_HaltChannel(it->second.channel);
  if (it->second.chunk) {
    decoded_bytes_ -= it->second.chunk->alen;
    Mix_FreeChunk(it->second.chunk);
  }
  playing_.erase(it);
}

std::vector<std::string> Audio::follow(const Simulator& sim) {
  std::vector<std::string> notes;
  const std::vector<Resource> now = of_kind(sim.resources(), resource::playback);
  std::vector<uint32_t> gone;
  for (const auto& [handle, c] : playing_)
    if (std::none_of(now.begin(), now.end(), [h = handle](const Resource& p) { return p.id == h; }))
      gone.push_back(handle);
  for (uint32_t handle : gone) silence(handle);

  for (const Resource& p : now) {
    if (playing_.count(p.id)) continue;
    Channel& c = playing_[p.id];
    Result<Mix_Chunk*> chunk = decode(sim, p.name);
    if (!chunk) {
      notes.push_back(heard_text(p) + " is silent: the file " + chunk.error());
      continue;
    }
    c.chunk = *chunk;
    c.channel = Mix_PlayChannel(-1, c.chunk, -1);  // loops until the playback is stopped
    if (c.channel < 0) {
      notes.push_back(heard_text(p) + " is silent: " + Mix_GetError());
      continue;
    }
    Mix_Volume(c.channel, mixer_volume(p.level));
    if (paused_) Mix_Pause(c.channel);
  }
  return notes;
}

void Audio::set_paused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) Mix_Pause(-1);
  else Mix_Resume(-1);
}

int Audio::volume(uint32_t handle) const {
  auto it = playing_.find(handle);
  return it == playing_.end() || it->second.channel < 0 ? -1 : Mix_Volume(it->second.channel, -1);
}

std::vector<uint32_t> Audio::heard() const {
  std::vector<uint32_t> out;
  for (const auto& [handle, c] : playing_)
    if (c.channel >= 0) out.push_back(handle);
  return out;
}

}  // namespace phonesim::window
