#include "monkey.h"

#include <algorithm>
#include <random>

#include "gui_keys.h"
#include "gui_pages.h"

namespace phonesim::cli {

namespace {

// Navigation keys first: a user presses them most.
constexpr uint32_t kNavigationKeys[] = {59, 60, 61, 62, 26, 1, 4, 11, 12};  // up down left right enter soft soft green red
constexpr uint32_t kTypingKeys[] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x2A, 0x23};

// A generator whose output is fixed by its definition, not by the standard library's
// distributions (which differ between library versions): splitmix64.
struct SplitMix {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t below(uint64_t n) { return next() % n; }
};

std::string key_word(uint32_t code) {
  for (const KeyName& k : key_names())
    if (k.code == code) return std::string(k.name);
  return std::to_string(code);
}

}  // namespace

std::vector<MonkeyAction> monkey_actions(uint64_t seed, size_t count) {
  SplitMix rng{seed};
  std::vector<MonkeyAction> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t roll = rng.below(100);
    if (roll < 80) {
      const bool navigation = rng.below(100) < 75;
      const uint32_t key = navigation ? kNavigationKeys[rng.below(std::size(kNavigationKeys))]
                                      : kTypingKeys[rng.below(std::size(kTypingKeys))];
      out.push_back({MonkeyAction::Kind::Key, key});
    } else if (roll < 90) {
      // From one tick to a minute, short waits likelier than long ones: 2^0 .. 2^13 ticks, then
      // a spread within the power of two.
      const uint64_t top = uint64_t(1) << rng.below(14);
      const uint64_t ticks = std::min<uint64_t>(top + rng.below(top), 60ull * Clock::kTicksPerSecond);
      out.push_back({MonkeyAction::Kind::Advance, uint32_t(ticks)});
    } else {
      out.push_back({MonkeyAction::Kind::Redraw, 0});
    }
  }
  return out;
}

std::string monkey_step(const MonkeyAction& a) {
  switch (a.kind) {
    case MonkeyAction::Kind::Key: return "key " + key_word(a.value);
    case MonkeyAction::Kind::Advance: return "advance " + std::to_string(a.value);
    case MonkeyAction::Kind::Redraw: return "redraw";
  }
  return "";
}

Result<MonkeyEnd> play_monkey(Simulator& sim, const std::string& image, std::span<const MonkeyAction> actions) {
  if (Status st = sim.reset(); !st) return Error{st.error()};
  Result<int> id = sim.load_file(image);
  if (!id) return Error{id.error()};
  MonkeyEnd end;
  auto stopped = [&]() {
    if (sim.halted()) {
      end.failed = true;
      end.kind = "fault";
      const Fault& f = *sim.fault();
      end.signature = "fault " + std::to_string(int(f.kind)) + " " + f.what + " at " + f.where;
      end.report = sim.fault_report();
      end.summary = f.what + " at " + f.where;
      return true;
    }
    if (!sim.warnings().empty()) {
      end.failed = true;
      end.kind = "warning";
      end.signature = "warning " + sim.warnings().front();
      end.report = sim.warnings().front();
      end.summary = end.report;
      return true;
    }
    return false;
  };
  if (stopped()) return end;
  for (size_t i = 0; i < actions.size(); ++i) {
    // An applet that ended is started again, on a fresh phone (its drives as they are), so that
    // the whole run exercises it and a long run does not pile up released blocks.
    if (sim.images()[*id].released) {
      if (Status st = sim.reset(); !st) return Error{st.error()};
      id = sim.load_file(image);
      if (!id) return Error{id.error()};
      end.reloads.push_back(i);
      if (stopped()) return end;
    }
    const MonkeyAction& a = actions[i];
    GuiArea& gui = *sim.area<GuiArea>();  // a reset makes the areas anew
    Status st;
    switch (a.kind) {
      case MonkeyAction::Kind::Key: {
        Result<KeyOutcome> r = gui.press_key(a.value);
        if (!r) st = Error{r.error()};
        break;
      }
      case MonkeyAction::Kind::Advance: st = sim.advance(a.value); break;
      case MonkeyAction::Kind::Redraw: {
        Result<bool> r = gui.redraw();
        if (!r) st = Error{r.error()};
        break;
      }
    }
    end.actions = i + 1;
    if (stopped()) return end;
    if (!st) {
      // Refused without a fault (the CPU budget, a bound of the firmware): a failure too.
      end.failed = true;
      end.kind = "error";
      end.signature = "error " + st.error();
      end.report = st.error();
      end.summary = st.error();
      return end;
    }
  }
  return end;
}

std::vector<MonkeyAction> shrink_monkey(const std::vector<MonkeyAction>& failing,
                                        const std::function<bool(std::span<const MonkeyAction>)>& fails_the_same,
                                        size_t max_plays, size_t& plays) {
  std::vector<MonkeyAction> current = failing;
  size_t parts = 2;
  auto try_list = [&](const std::vector<MonkeyAction>& candidate) {
    if (plays >= max_plays) return false;
    ++plays;
    return fails_the_same(candidate);
  };
  while (current.size() >= 2 && plays < max_plays) {
    const size_t n = std::min(parts, current.size());
    const size_t chunk = (current.size() + n - 1) / n;
    bool reduced = false;
    // A part alone that still fails, then the list without a part.
    for (size_t k = 0; k * chunk < current.size() && !reduced; ++k) {
      const auto from = current.begin() + ptrdiff_t(k * chunk);
      const auto to = current.begin() + ptrdiff_t(std::min(current.size(), (k + 1) * chunk));
      std::vector<MonkeyAction> part(from, to);
      if (n > 2 && try_list(part)) {
        current = std::move(part);
        parts = 2;
        reduced = true;
      }
    }
    for (size_t k = 0; k * chunk < current.size() && !reduced; ++k) {
      std::vector<MonkeyAction> rest(current.begin(), current.begin() + ptrdiff_t(k * chunk));
      rest.insert(rest.end(), current.begin() + ptrdiff_t(std::min(current.size(), (k + 1) * chunk)), current.end());
      if (try_list(rest)) {
        current = std::move(rest);
        parts = std::max<size_t>(parts - 1, 2);
        reduced = true;
      }
    }
    if (!reduced) {
      if (n >= current.size()) break;  // every single action is needed
      parts = std::min(current.size(), parts * 2);
    }
  }
  return current;
}

std::string monkey_scenario(uint64_t seed, size_t drawn, std::span<const MonkeyAction> actions, const MonkeyEnd& end) {
  std::string out = "# Found by phonesim --monkey " + std::to_string(drawn) + " --seed " + std::to_string(seed) +
                    " and shrunk to " + std::to_string(actions.size()) + " action" + (actions.size() == 1 ? "" : "s") +
                    ". It ends in a " + end.kind + ":\n";
  const std::string first = end.summary.substr(0, end.summary.find('\n'));
  std::string shown;
  for (const char c : first) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  out += "#   " + shown + "\n";
  size_t next_reload = 0;
  for (size_t i = 0; i < actions.size(); ++i) {
    for (; next_reload < end.reloads.size() && end.reloads[next_reload] == i; ++next_reload) out += "load image\n";
    out += monkey_step(actions[i]) + "\n";
  }
  return out;
}

}  // namespace phonesim::cli
