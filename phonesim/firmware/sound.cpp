// The firmware's fw_play_file, fw_stop_playback.
#include "sound.h"

#include <algorithm>
#include <cstring>

#include "guest_text.h"
#include "service_decl.h"
#include "timeline.h"
#include "wide_text.h"

namespace phonesim {

namespace {

// Builds the one-line description shared by trace notes, timeline texts and unload warnings. The
// volume it shows is word 3 of the options record.
std::string playback_text(const Playback& p) {
  return "playback " + std::to_string(p.handle) + " of " + p.path() + " at volume " + std::to_string(p.volume());
}

}  // namespace

// Returns copies, in start order, of the records that have no stop tick yet. start and
// forget_old_stopped count through this, so each of those calls walks the whole record (at most 32
// playing plus 1024 stopped).
std::vector<Playback> Sound::playing() const {
  std::vector<Playback> out;
  for (const Playback& p : playbacks_)
    if (p.playing()) out.push_back(p);
  return out;
}

// Only start appends records, and it gives them handles from 1 upward, so handle 0 never matches.
// The returned pointer is invalidated by the next append or erase on playbacks_.
const Playback* Sound::find(uint32_t handle) const {
  for (const Playback& p : playbacks_)
    if (p.handle == handle) return &p;
  return nullptr;
}

// A refused start returns 0 before next_handle_ moves, so handles stay consecutive. For example,
// with 32 playing, the 33rd request returns 0 and the next accepted playback still gets the
// following number.
uint32_t Sound::start(Playback p) {
  if (playing().size() >= kMaxPlaying) return 0;
  p.handle = next_handle_++;
  playbacks_.push_back(std::move(p));
  return playbacks_.back().handle;
}

// A stopped playback stays in the record with its stop tick. That is why a second stop of the same
// handle can report when it was stopped.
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
    // The stop tick is set first so that forget_old_stopped counts this playback among the stopped
    // ones.
    p.stop = c.clock().ticks();
    c.note = "stopped " + p.path();
    c.timeline().record(*p.stop, TimelineKind::PlaybackStop, handle, "playback " + std::to_string(handle) + " stops",
                        c.caller_name());
    // Returns at once because the erase may have moved or removed the element `p` refers to.
    forget_old_stopped();
    return;
  }
  c.note = "no playback with handle " + std::to_string(handle) + "; ignored";
}

// The count grows by one per stop, so removing one record keeps at most kKeptStopped. For example,
// 1025 stopped drops the stopped record that was started earliest; vector order is start order,
// not stop order.
void Sound::forget_old_stopped() {
  const size_t stopped = playbacks_.size() - playing().size();
  if (stopped <= kKeptStopped) return;
  auto oldest = std::find_if(playbacks_.begin(), playbacks_.end(), [](const Playback& p) { return !p.playing(); });
  playbacks_.erase(oldest);
}

// The function only warns. The playback keeps running and keeps the id of the image that has gone.
void Sound::on_image_released(Simulator& sim, const LoadedImage& img) {
  for (const Playback& p : playbacks_)
    if (p.playing() && p.image == img.id)
      sim.warn(img.name + " was unloaded while its " + playback_text(p) + " still plays" + sim.allocated_at(p.site));
}

void Sound::resources(const Simulator& sim, std::vector<Resource>& out) const {
  for (const Playback& p : playbacks_)
    if (p.playing())
      out.push_back({.kind = &resource::playback, .id = p.handle, .name = p.path(),
                     .description = std::to_string(p.handle) + " " + p.path(), .level = p.volume(), .image = p.image,
                     .origin = sim.site_text(p.site)});
}

// next_handle_ - 1 is the number of playbacks ever started, because refused starts do not use up a
// handle.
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
  if (s) s = sim.add_service(declare(svc::fw_play_file, Returns::Value,
                                     {"the kind", "the folder wide string", "the file name wide string", "the reserved word",
                                      "the process", "the flags", "the play options record"},
                                     [&sound](ServiceCall& c, U32 kind, WideStr folder, WideStr name, U32 reserved,
                                              U32 process, U32 flags, Ptr<PlayOptions> options) {
             Playback p;
             p.kind = kind;
             p.reserved = reserved;
             p.process = process;
             p.flags = flags;
             std::copy(std::begin(options.value.words), std::end(options.value.words), p.options.begin());
             // Only shown, never opened: kept cut, so that a loop of playbacks of 65535-unit
             // names keeps a bounded record.
             p.folder = shown_text(utf16_to_utf8(folder.text));
             p.name = shown_text(utf16_to_utf8(name.text));
             p.image = c.caller_image();
             p.site = c.site();
             p.start = c.clock().ticks();
             // start gets a copy, so the local `p` keeps handle 0. It is used only for its path in
             // the refusal note.
             const uint32_t handle = sound.start(p);
             if (!handle) {
               c.note = std::to_string(Sound::kMaxPlaying) + " playbacks already playing; " + p.path() + " is not played";
               return 0u;
             }
             // start has just appended this record, so find returns it with its assigned handle.
             const Playback& started = *sound.find(handle);
             c.note = playback_text(started);
             c.timeline().record(started.start, TimelineKind::PlaybackStart, handle, playback_text(started) + " starts",
                                 c.caller_name());
             return handle;
           }));
  if (s) s = sim.add_service(declare(svc::fw_stop_playback, Returns::Nothing, {"the handle"}, [&sound](ServiceCall& c, U32 handle) {
             sound.stop(c, handle);
             return 0u;
           }));
  return s;
}

}  // namespace phonesim
