// The monkey: random actions on an applet (keys of the keypad, time passing, redraws) from a
// seed, so that a run is repeated exactly; at the first fault or warning the list of actions is
// shrunk by delta debugging to a short one that fails the same way, and written as a scenario.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "simulator.h"

namespace phonesim::cli {

struct MonkeyAction {
  enum class Kind : uint8_t { Key, Advance, Redraw };
  Kind kind = Kind::Key;
  uint32_t value = 0;  // the key's code, or the ticks
  bool operator==(const MonkeyAction&) const = default;
};

// `count` actions drawn from `seed`: the same seed gives the same actions on every host. Most
// are keys, the navigation keys (arrows, enter, the soft, green and red keys) more often than the
// digits, as a user presses them; time passes from one tick to a minute.
std::vector<MonkeyAction> monkey_actions(uint64_t seed, size_t count);

// The step that does the action: "key up", "advance 37", "redraw".
std::string monkey_step(const MonkeyAction& a);

// How a list of actions ended on a fresh phone.
struct MonkeyEnd {
  bool failed = false;
  size_t actions = 0;        // how many ran, the failing one included
  std::string kind;          // "fault" or "warning"
  std::string signature;     // what "fails the same way" compares: the fault's kind and place
  std::string report;        // the fault report or the warning
  std::string summary;       // one line of it: "write of unmapped address 0x00000000 at x.elf+0x2C"
  std::vector<size_t> reloads;  // before which actions the image under test was loaded again
};

// Plays the actions on the phone from a fresh start (Simulator::reset, then the image loaded);
// when the image under test has unloaded itself, the phone is reset and the image loaded again
// before the next action (a scenario says `load image` there).
// Stops at the first fault or warning.
Result<MonkeyEnd> play_monkey(Simulator& sim, const std::string& image, std::span<const MonkeyAction> actions);

// Delta debugging (ddmin): a shortest-found sublist of `failing` that still fails with the same
// signature, trying at most `max_plays` lists. `plays` counts the lists tried.
std::vector<MonkeyAction> shrink_monkey(const std::vector<MonkeyAction>& failing,
                                        const std::function<bool(std::span<const MonkeyAction>)>& fails_the_same,
                                        size_t max_plays, size_t& plays);

// The scenario that replays the actions: each as its step, `load image` where the image was
// loaded again.
std::string monkey_scenario(uint64_t seed, size_t drawn, std::span<const MonkeyAction> actions, const MonkeyEnd& end);

}  // namespace phonesim::cli
