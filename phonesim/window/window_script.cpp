#include "window_script.h"

#include <cstdlib>
#include <sstream>

#include "gui_keys.h"
#include "keypad.h"

namespace phonesim::window {

Result<std::vector<WindowCommand>> parse_window_script(const std::string& text, const std::string& name,
                                                       const std::function<Status(const std::string&)>& check_step) {
  std::vector<WindowCommand> commands;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // A word starting with '#' starts a comment, except the hash key itself in `press #`.
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) {
      if (t[0] == '#' && !(t == "#" && w.size() == 1 && w[0] == "press")) break;
      w.push_back(t);
    }
    if (w.empty()) continue;
    WindowCommand c;
    c.origin = name + ":" + std::to_string(n);
    auto bad = [&](const std::string& what) { return Error{c.origin + ": " + what}; };
    auto one_argument = [&](const char* what) -> Status {
      if (w.size() != 2) return bad("'" + w[0] + "' takes " + what);
      return {};
    };
    const std::string& head = w[0];
    if (head == "shot" || head == "window-shot") {
      if (Status s = one_argument("a PNG file name"); !s) return Error{s.error()};
      c.kind = head == "shot" ? WindowCommand::Kind::Shot : WindowCommand::Kind::WindowShot;
      c.text = w[1];
    } else if (head == "click") {
      if (Status s = one_argument("a key name or code"); !s) return Error{s.error()};
      std::optional<uint32_t> key = parse_key(w[1]);
      if (!key || !Layout::button_of(*key)) return bad("'" + w[1] + "' is no button of the keypad");
      c.kind = WindowCommand::Kind::Click;
      c.key = *key;
    } else if (head == "press") {
      if (Status s = one_argument("a key name such as F2, Return or Up, or a digit, * or #"); !s)
        return Error{s.error()};
      const std::string& k = w[1];
      if (k.size() == 1 && ((k[0] >= '0' && k[0] <= '9') || k[0] == '*' || k[0] == '#')) {
        c.kind = WindowCommand::Kind::Type;
        c.text = k;
      } else {
        c.kind = WindowCommand::Kind::Press;
        c.scancode = SDL_GetScancodeFromName(k.c_str());
        if (c.scancode == SDL_SCANCODE_UNKNOWN) return bad("'" + k + "' is no key name SDL knows");
      }
    } else if (head == "frames") {
      if (Status s = one_argument("a frame count"); !s) return Error{s.error()};
      char* end = nullptr;
      const unsigned long v = std::strtoul(w[1].c_str(), &end, 10);
      if (w[1][0] == '-' || *end || v > 100000) return bad("'" + w[1] + "' is not a frame count from 0 to 100000");
      c.kind = WindowCommand::Kind::Frames;
      c.frames = uint32_t(v);
    } else if (head == "close") {
      if (w.size() != 1) return bad("'close' takes nothing");
      c.kind = WindowCommand::Kind::Close;
    } else {
      c.kind = WindowCommand::Kind::Step;
      for (const std::string& t : w) c.text += (c.text.empty() ? "" : " ") + t;
      if (Status s = check_step(c.text); !s) return Error{c.origin + ": " + s.error()};
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

}  // namespace phonesim::window
