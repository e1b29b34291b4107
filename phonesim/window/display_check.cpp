#include "display_check.h"

namespace phonesim::window {

Status check_display(const std::function<const char*(const char*)>& getenv) {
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
