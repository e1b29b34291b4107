// What the phone did that a person would notice: light levels, vibration, profile switches, the
// firmware's own alarm ringing, shortcuts run, sound playbacks, GUI pages opening and closing,
// and the keys the user pressed, each with the clock tick at which it happened. The phone-state,
// sound and GUI areas write it; tests and the `timeline` and `plot` steps read it.
//
// Every request is kept, not only the ones that change something: an applet that forces the
// lights to the level they already have every 200 ticks shows each of those calls, which is what
// a test of its pulse wants to see. The timeline keeps the latest kCapacity events so that a
// long run with a busy pulse cannot grow without bound; `dropped()` tells how many went.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "simulator.h"

namespace phonesim {

enum class TimelineKind {
  DisplayLight,    // value: the display light's level now
  KeyboardLight,   // value: the keyboard light's level now
  LightSettings,   // the user's settings changed; value: display level << 8 | keyboard level
  Vibration,       // value: power, 0 off
  Profile,         // value: the active profile's number
  AlarmClockRing,  // the firmware's own alarm clock starts ringing; value: its argument
  Shortcut,        // a shortcut's routine ran; value: its index in the shortcut table
  PlaybackStart,   // value: the playback's handle
  PlaybackStop,    // value: the playback's handle
  GuiPageOpen,     // value: the page's id
  GuiPageClose,    // value: the page's id
  KeyPress,        // a key pressed from outside; value: the key code
  Plugin,          // what a plugin's service did; value: as the plugin gives it
};

const char* timeline_kind_name(TimelineKind k);

struct TimelineEvent {
  uint64_t tick = 0;
  TimelineKind kind = TimelineKind::DisplayLight;
  uint32_t value = 0;
  std::string text;    // what happened, in words: "display light 100"
  std::string source;  // who asked: an image's name, or "command line"
};

// One line: the tick, the seconds since the run began, what happened and who asked.
std::string format_timeline_event(const TimelineEvent& e);

class Timeline : public FirmwareArea {
 public:
  static constexpr size_t kCapacity = 100'000;

  void record(uint64_t tick, TimelineKind kind, uint32_t value, std::string text, std::string source);

  const std::deque<TimelineEvent>& events() const { return events_; }
  std::vector<TimelineEvent> of(TimelineKind kind) const;
  uint64_t dropped() const { return dropped_; }

 private:
  std::deque<TimelineEvent> events_;
  uint64_t dropped_ = 0;
};

// The simulator's timeline; the first area to need it adds it.
Timeline& timeline_of(Simulator& sim);

// Who is asking for a service, as the timeline names it: the calling image, or "firmware".
std::string caller_name(const ServiceCall& call);

}  // namespace phonesim
