#include "audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "chrome.h"
#include "files.h"
#include "sound.h"
#include "windows1251.h"

namespace phonesim::window {

namespace {

constexpr int kBufferFrames = 2048;  // about 46 ms of latency at 44100 Hz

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
  std::unique_ptr<Audio> audio(new Audio());
  SDL_AudioSpec want{};
  want.freq = audio->format_.rate;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(audio->format_.channels);
  want.samples = kBufferFrames;
  want.callback = &Audio::fill;
  want.userdata = audio.get();
  // No changes allowed: SDL converts to whatever the device takes.
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (audio->device_ == 0) return Error{std::string("no sound: ") + SDL_GetError()};  // ~Audio quits the subsystem
  audio->mixing_.reserve(Sound::kMaxPlaying);
  audio->samples_.resize(size_t(kBufferFrames) * size_t(audio->format_.channels));
  SDL_PauseAudioDevice(audio->device_, 0);
  return audio;
}

// An Audio exists only once the audio subsystem is up, so it always quits it.
Audio::~Audio() {
  if (device_) SDL_CloseAudioDevice(device_);  // waits for the device's thread to finish its call
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Result<std::shared_ptr<Audio::Voice>> Audio::open_voice(const Simulator& sim, const Resource& p) const {
  const FileSystem* files = sim.area<FileSystem>();
  if (!files) return Error{"the phone has no file system"};
  std::optional<std::string> path = to_cp1251(p.name);
  if (!path) return Error{"the name holds characters the phone's file names cannot"};
  Drives::Outcome found = files->drives().resolve(*path, false);
  if (!found.path) return Error{"not found on the phone's drives (" + found.why + ")"};
  Result<std::unique_ptr<SoundStream>> stream = SoundStream::open(found.path->host, format_);
  if (!stream) return Error{stream.error()};
  auto voice = std::make_shared<Voice>();
  voice->stream = std::move(*stream);
  voice->volume = mixer_volume(p.level);
  return voice;
}

void Audio::publish() {
  std::vector<std::shared_ptr<Voice>> voices;
  for (const auto& [handle, v] : playing_)
    if (v) voices.push_back(v);
  std::lock_guard<std::mutex> lock(handover_);
  published_.swap(voices);
  // The voices no longer published are released here or, if the device's thread is mixing
  // them now, when it is done.
}

void SDLCALL Audio::fill(void* self, Uint8* out, int bytes) {
  Audio& a = *static_cast<Audio*>(self);
  a.mix(reinterpret_cast<int16_t*>(out), size_t(bytes) / (sizeof(int16_t) * size_t(a.format_.channels)));
}

void Audio::mix(int16_t* out, size_t frames) {
  const size_t bytes = frames * sizeof(int16_t) * size_t(format_.channels);
  std::memset(out, 0, bytes);
  if (paused_) return;  // every playback stays where it is
  {
    std::lock_guard<std::mutex> lock(handover_);
    mixing_ = published_;
  }
  if (samples_.size() * sizeof(int16_t) < bytes) samples_.resize(bytes / sizeof(int16_t));
  for (const std::shared_ptr<Voice>& v : mixing_) {
    v->stream->read(samples_.data(), frames);
    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out), reinterpret_cast<const Uint8*>(samples_.data()), AUDIO_S16SYS,
                       Uint32(bytes), v->volume);
  }
  mixing_.clear();
}

std::vector<std::string> Audio::follow(const Simulator& sim) {
  std::vector<std::string> notes;
  const std::vector<Resource> now = of_kind(sim.resources(), resource::playback);
  bool changed = false;
  for (auto it = playing_.begin(); it != playing_.end();) {
    const uint32_t h = it->first;
    if (std::none_of(now.begin(), now.end(), [h](const Resource& p) { return p.id == h; })) {
      it = playing_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  for (const Resource& p : now) {
    if (playing_.count(p.id)) continue;
    Result<std::shared_ptr<Voice>> voice = open_voice(sim, p);
    playing_[p.id] = voice ? *voice : nullptr;
    changed = true;
    if (!voice) notes.push_back(heard_text(p) + " is silent: the file " + voice.error());
  }
  if (changed) publish();
  return notes;
}

void Audio::set_paused(bool paused) { paused_ = paused; }

int Audio::volume(uint32_t handle) const {
  auto it = playing_.find(handle);
  return it == playing_.end() || !it->second ? -1 : it->second->volume;
}

std::vector<uint32_t> Audio::heard() const {
  std::vector<uint32_t> out;
  for (const auto& [handle, v] : playing_)
    if (v) out.push_back(handle);
  return out;
}

}  // namespace phonesim::window
