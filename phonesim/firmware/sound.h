// Sound playback: fw_play_file starts a playback and hands out its handle, fw_stop_playback
// stops it. The phone makes no sound; each playback is a record of what was asked for (folder,
// file name, the options, who asked) and when it started and stopped, for tests, the `status`
// step and the timeline.
//
// The firmware copies what it needs from the caller's wide strings and options record before it
// returns, so the caller may free them at once. It does not look for the file: a playback of a
// file that is not there is recorded like any other (callers check with fw_file_stat first).
// Handles count up from 1 and are never reused. The phone mixes at most kMaxPlaying playbacks at
// once: a further fw_play_file plays nothing and returns 0, a handle that stopping ignores. Of
// the stopped playbacks the latest kKeptStopped stay on record, so that an applet starting and
// stopping sounds in a loop cannot fill the host's memory. Stopping handle 0 does nothing; stopping an
// unknown handle or one already stopped is ignored with a note in the trace. A playback runs
// until it is stopped, also after the image that started it has gone, which is reported as a
// warning when the image is unloaded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest_records.h"
#include "simulator.h"

namespace phonesim {

struct Playback {
  uint32_t handle = 0;
  std::string folder;  // UTF-8, as the wide strings held them, escaped and cut (guest_text.h)
  std::string name;
  std::array<uint32_t, 8> options{};  // the PlayOptions record's words
  uint32_t volume() const { return options[3]; }
  uint32_t kind = 0, reserved = 0, process = 0, flags = 0;  // arguments 1, 4, 5 and 6 of fw_play_file
  int image = -1;                                           // the image that asked, -1 the firmware
  uint32_t site = 0;                                        // the author's call that started it
  uint64_t start = 0;
  std::optional<uint64_t> stop;  // empty while it plays

  std::string path() const { return folder + name; }
  bool playing() const { return !stop.has_value(); }
};

class Sound : public FirmwareArea {
 public:
  static constexpr size_t kMaxPlaying = 32;
  static constexpr size_t kKeptStopped = 1024;

  const std::vector<Playback>& playbacks() const { return playbacks_; }
  std::vector<Playback> playing() const;
  const Playback* find(uint32_t handle) const;

  // The new playback's handle, or 0 when kMaxPlaying are already playing.
  uint32_t start(Playback p);
  void stop(ServiceCall& call, uint32_t handle);

  void on_image_released(Simulator& sim, const LoadedImage& img) override;
  void resources(const Simulator& sim, std::vector<Resource>& out) const override;
  void status(std::string& out) const override;

 private:
  void forget_old_stopped();

  std::vector<Playback> playbacks_;
  uint32_t next_handle_ = 1;
};

}  // namespace phonesim
