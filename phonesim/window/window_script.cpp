#include "window_script.h"

#include "keypad.h"

namespace phonesim::window {

bool is_keypad_button(uint32_t key) { return Layout::button_of(key) != nullptr; }

SDL_Scancode scancode_of(const std::string& name) { return SDL_GetScancodeFromName(name.c_str()); }

}  // namespace phonesim::window
