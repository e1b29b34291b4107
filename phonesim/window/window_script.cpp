/*
 * Answers the script reader's key questions from the keypad layout and SDL's key names.
 */
#include "window_script.h"

#include <SDL.h>

#include "keypad.h"

namespace phonesim::window {

static_assert(SDL_SCANCODE_UNKNOWN == kNoScancode);

bool is_keypad_button(uint32_t key) { return Layout::button_of(key) != nullptr; }

int scancode_of(const std::string& name) { return SDL_GetScancodeFromName(name.c_str()); }

}  // namespace phonesim::window
