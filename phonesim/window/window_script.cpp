#include "window_script.h"

#include <SDL.h>

#include "keypad.h"

namespace phonesim::window {

bool is_keypad_button(uint32_t key) { return Layout::button_of(key) != nullptr; }

bool is_key_name(const std::string& name) { return SDL_GetScancodeFromName(name.c_str()) != SDL_SCANCODE_UNKNOWN; }

}  // namespace phonesim::window
