// SDL key presses as the BIOS keys a PC keyboard gives (US layout for shifted symbols).
#pragma once

#include <SDL.h>

#include <optional>

#include "frontend/bios_keys.h"

namespace kbfront {

// The BIOS key for a key press, or nothing for keys a PC would not pass on (lone modifiers,
// unknown keys). Keypad digits always give digits.
std::optional<BiosKey> bios_key_for_sdl(SDL_Keycode sym, Uint16 mod);

// Alt+Enter: the window's full-screen switch, not a key for the program.
bool is_fullscreen_toggle(SDL_Keycode sym, Uint16 mod);

}  // namespace kbfront
