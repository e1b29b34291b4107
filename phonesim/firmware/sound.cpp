// The firmware's fw_play_file, fw_stop_playback.
#include "sound.h"

#include <algorithm>
#include <cstring>

#include "guest_text.h"
#include "timeline.h"
#include "wide_text.h"

namespace phonesim {

namespace {

// A wide string's text: the header names the body, whose unit 0 holds the length. A length
// above the header's maximum is cut there, since the body was made for no more.
std::optional<std::u16string> read_wide(ServiceCall& c, uint32_t ws, const char* what) {
  uint8_t h[20];
  if (!c.sim.read_guest(c, ws, h, sizeof h, what)) return std::nullopt;
  uint32_t body;
  uint16_t max_len;
  std::memcpy(&body, h, 4);
  std::memcpy(&max_len, h + 16, 2);
  uint16_t len;
  if (!c.sim.read_guest(c, body, &len, 2, what)) return std::nullopt;
  len = std::min(len, max_len);
  std::u16string text(len, u'\0');
  if (len && !c.sim.read_guest(c, body + 2, text.data(), 2 * size_t(len), what)) return std::nullopt;
  return text;
}

std::string playback_text(const Playback& p) {
  return "playback " + std::to_string(p.handle) + " of " + p.path() + " at volume " + std::to_string(p.volume());
}

}  // namespace

std::vector<Playback> Sound::playing() const {
  std::vector<Playback> out;
  for (const Playback& p : playbacks_)
    if (p.playing()) out.push_back(p);
  return out;
}

const Playback* Sound::find(uint32_t handle) const {
  for (const Playback& p : playbacks_)
    if (p.handle == handle) return &p;
  return nullptr;
}

uint32_t Sound::start(Playback p) {
  if (playing().size() >= kMaxPlaying) return 0;
  p.handle = next_handle_++;
  playbacks_.push_back(std::move(p));
  return playbacks_.back().handle;
}

void Sound::stop(ServiceCall& c, uint32_t handle) {
  if (handle == 0) {
    c.note = "no playback (handle 0)";
    return;
  }
  for (Playback& p : playbacks_) {
    if (p.handle != handle) continue;
    if (!p.playing()) {
      c.note = "playback " + std::to_string(handle) + " already stopped at tick " + std::to_string(*p.stop) + "; ignored";
      return;
    }
    p.stop = c.sim.clock().ticks();
    c.note = "stopped " + p.path();
    timeline_of(c.sim).record(*p.stop, TimelineKind::PlaybackStop, handle, "playback " + std::to_string(handle) + " stops",
                              caller_name(c));
    forget_old_stopped();
    return;
  }
  c.note = "no playback with handle " + std::to_string(handle) + "; ignored";
}

void Sound::forget_old_stopped() {
  const size_t stopped = playbacks_.size() - playing().size();
  if (stopped <= kKeptStopped) return;
  auto oldest = std::find_if(playbacks_.begin(), playbacks_.end(), [](const Playback& p) { return !p.playing(); });
  playbacks_.erase(oldest);
}

void Sound::on_image_released(Simulator& sim, const LoadedImage& img) {
  for (const Playback& p : playbacks_)
    if (p.playing() && p.image == img.id)
      sim.warn(img.name + " was unloaded while its " + playback_text(p) + " still plays");
}

void Sound::status(std::string& out) const {
  const std::vector<Playback> now = playing();
  out += "playbacks: " + (now.empty() ? std::string("none playing") : std::to_string(now.size()) + " playing") + ", " +
         std::to_string(next_handle_ - 1) + " started in all\n";
  for (const Playback& p : now)
    out += "  " + playback_text(p) + ", since tick " + std::to_string(p.start) + "\n";
}

Status register_sound_services(Simulator& sim) {
  Sound& sound = sim.add_area(std::make_unique<Sound>());
  Status s;
  if (s) s = sim.add_service(routine_entry(0x4A, "fw_play_file", 7, Returns::Value, [&sound](ServiceCall& c) {
                           Playback p;
                           p.kind = c.arg(0);
                           const uint32_t folder_ws = c.arg(1), name_ws = c.arg(2);
                           p.reserved = c.arg(3);
                           p.process = c.arg(4);
                           p.flags = c.arg(5);
                           const uint32_t options_at = c.arg(6);
                           if (c.failed()) return 0u;
                           std::optional<std::u16string> folder = read_wide(c, folder_ws, "the folder wide string");
                           if (!folder) return 0u;
                           std::optional<std::u16string> name = read_wide(c, name_ws, "the file name wide string");
                           if (!name) return 0u;
                           if (!c.sim.read_guest(c, options_at, p.options.data(), Sound::kOptionsBytes,
                                                 "the play options record"))
                             return 0u;
                           // Only shown, never opened: kept cut, so that a loop of playbacks of
                           // 65535-unit names keeps a bounded record.
                           p.folder = shown_text(utf16_to_utf8(*folder));
                           p.name = shown_text(utf16_to_utf8(*name));
                           p.image = c.sim.image_of_caller(c);
                           p.start = c.sim.clock().ticks();
                           const uint32_t handle = sound.start(p);
                           if (!handle) {
                             c.note = std::to_string(Sound::kMaxPlaying) + " playbacks already playing; " +
                                      p.path() + " is not played";
                             return 0u;
                           }
                           const Playback& started = *sound.find(handle);
                           c.note = playback_text(started);
                           timeline_of(c.sim).record(started.start, TimelineKind::PlaybackStart, handle,
                                                     playback_text(started) + " starts", caller_name(c));
                           return handle;
                         }));
  if (s) s = sim.add_service(routine_entry(0x226, "fw_stop_playback", 1, Returns::Nothing, [&sound](ServiceCall& c) {
                           const uint32_t handle = c.arg(0);
                           if (!c.failed()) sound.stop(c, handle);
                           return 0u;
                         }));
  return s;
}

}  // namespace phonesim
