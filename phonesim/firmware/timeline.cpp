/*
 * Keeps a bounded log of simulated events, each with its tick, kind, a value, a text and the
 * caller that caused it. Services append through Timeline::record, which drops the oldest entry
 * when full and counts the drops. `of` filters the log by kind, and format_timeline_event turns
 * one event into a line showing both ticks and seconds. timeline_of creates the Timeline area the
 * first time it is asked for, so a service can record without registering the area first.
 */
#include "timeline.h"

#include <cstdio>

#include "guest_text.h"

namespace phonesim {

// Names used when events are listed. A value outside the enum falls through to "?".
const char* timeline_kind_name(TimelineKind k) {
  switch (k) {
    case TimelineKind::DisplayLight: return "display light";
    case TimelineKind::KeyboardLight: return "keyboard light";
    case TimelineKind::LightSettings: return "light settings";
    case TimelineKind::Vibration: return "vibration";
    case TimelineKind::Profile: return "profile";
    case TimelineKind::AlarmClockRing: return "alarm clock";
    case TimelineKind::Shortcut: return "shortcut";
    case TimelineKind::PlaybackStart: return "playback start";
    case TimelineKind::PlaybackStop: return "playback stop";
    case TimelineKind::GuiPageOpen: return "GUI page open";
    case TimelineKind::GuiPageClose: return "GUI page close";
    case TimelineKind::KeyPress: return "key";
    case TimelineKind::Plugin: return "plugin";
  }
  return "?";
}

std::string format_timeline_event(const TimelineEvent& e) {
  char head[64];
  // Seconds are the tick divided by Clock::kTicksPerSecond. The tick is padded to 8 digits and the
  // seconds to 9 characters, so the columns line up.
  std::snprintf(head, sizeof head, "tick %8llu  %9.2f s  ", static_cast<unsigned long long>(e.tick),
                double(e.tick) / Clock::kTicksPerSecond);
  return head + e.text + (e.source.empty() ? "" : "  (" + e.source + ")");
}

void Timeline::record(uint64_t tick, TimelineKind kind, uint32_t value, std::string text, std::string source) {
  // The oldest event is removed before the new one is pushed, so the size never goes above
  // kCapacity. dropped_ counts how many events have been lost this way.
  if (events_.size() == kCapacity) {
    events_.pop_front();
    ++dropped_;
  }
  // The texts quote what applets named (a playback's path): kept cut and escaped, so that the
  // latest kCapacity events stay a bounded number of bytes.
  events_.push_back({tick, kind, value, shown_text(text), shown_text(source)});
}

// Returns copies in record order, so the caller may keep them after later records push the
// originals out.
std::vector<TimelineEvent> Timeline::of(TimelineKind kind) const {
  std::vector<TimelineEvent> out;
  for (const TimelineEvent& e : events_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

// The first call adds the area and later calls find it, so every caller shares one Timeline.
Timeline& timeline_of(Simulator& sim) {
  if (Timeline* t = sim.area<Timeline>()) return *t;
  return sim.add_area(std::make_unique<Timeline>());
}

std::string caller_name(const ServiceCall& call) { return call.caller_name(); }

}  // namespace phonesim
