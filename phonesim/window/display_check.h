// Whether a window can be seen. Without a display SDL still starts: it falls back to its
// offscreen driver, which draws into memory, so a window run would go on unseen until it is
// killed. phonesim therefore asks first: a display named by DISPLAY (X11) or WAYLAND_DISPLAY,
// or a video driver the user chose by SDL_VIDEODRIVER (offscreen for tests, x11, wayland...).
#pragma once

#include <functional>
#include <string>

#include "result.h"

namespace phonesim::window {

// `getenv` reads the environment (empty or null: unset). Fails with what to do instead.
Status check_display(const std::function<const char*(const char*)>& getenv);

}  // namespace phonesim::window
