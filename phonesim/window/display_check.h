// Whether a window can be seen. Without a display SDL still starts: it falls back to its
// offscreen driver, which draws into memory, so a window run would go on unseen until it is
// killed. phonesim therefore asks first: a display named by DISPLAY (X11) or WAYLAND_DISPLAY,
// or a video driver the user chose by SDL_VIDEODRIVER (offscreen for tests, x11, wayland...).
#pragma once

#include <functional>
#include <string>

#include "result.h"

namespace phonesim::window {

// `getenv` reads the environment (empty or null: unset). Fails with what to do instead. Inline:
// the command line asks before it loads anything, in the program without the window too.
inline Status check_display(const std::function<const char*(const char*)>& getenv) {
  auto set = [&](const char* name) {
    const char* v = getenv(name);
    return v && *v;
  };
  // A driver chosen by name is the user's decision, offscreen included; SDL reports itself
  // when that driver cannot start.
  if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
  return Error{"no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset): run phonesim under "
               "xvfb-run, or set SDL_VIDEODRIVER (SDL_VIDEODRIVER=offscreen runs the window unseen, for scripts)"};
}

}  // namespace phonesim::window
