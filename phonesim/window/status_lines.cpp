/*
 * Builds the four status lines from one frame's resource list: the clock and run state, the lights
 * and profile, each playback, and the caller's note, so all of them describe the same moment.
 */
#include "status_lines.h"

namespace phonesim::window {

StatusLines status_lines(const Simulator& sim, const std::vector<Resource>& held, const Pacer& pacer,
                         const std::string& note) {
  StatusLines lines;
  // A halted phone is checked before the pause, so a run that faulted while paused reads STOPPED.
  std::string run = sim.halted()                          ? "STOPPED: the applet faulted"
                    : pacer.paused()                      ? "PAUSED (Space resumes)"
                                                          : "running x" + std::to_string(pacer.speed());
  lines[0] = format_date_time(sim.clock().now()) + "   tick " + std::to_string(sim.clock().ticks()) + "   " + run;

  const std::optional<Resource> display = first_of(held, resource::display_light);
  const std::optional<Resource> keyboard = first_of(held, resource::keyboard_light);
  const std::optional<Resource> vibration = first_of(held, resource::vibration);
  const std::optional<Resource> profile = first_of(held, resource::profile);
  // The lights line is left empty unless the display light, the keyboard light and the profile are
  // all held; only a missing vibration is shown, as off.
  if (display && keyboard && profile)
    lines[1] = "lights: display " + std::to_string(display->level) + ", keyboard " + std::to_string(keyboard->level) +
               "   vibration " + (vibration ? std::to_string(vibration->level) : std::string("off")) + "   profile " +
               profile->description;

  std::string playing;
  // Playbacks are joined with "; " in the order of_kind gives them, e.g. "a (volume 5); b (volume
  // 3)".
  for (const Resource& p : of_kind(held, resource::playback))
    playing += (playing.empty() ? "" : "; ") + p.name + " (volume " + std::to_string(p.level) + ")";
  lines[2] = "playing: " + (playing.empty() ? std::string("nothing") : playing);

  lines[3] = note;
  return lines;
}

}  // namespace phonesim::window
