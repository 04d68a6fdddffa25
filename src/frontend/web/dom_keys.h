// Browser key presses as the BIOS keys a PC keyboard gives. The page hands over each key
// press as the DOM reports it: its `key` (the character, or a name such as "Enter") and
// whether it came from the numeric keypad, with the modifiers held.
#pragma once

#include <optional>
#include <string_view>

#include "frontend/bios_keys.h"

namespace kbfront {

// The modifiers the page reports with a key press.
using DomModifiers = Modifiers;

// The BIOS key for a DOM key press, or nothing for keys a PC would not pass on (lone
// modifiers, dead keys, keys without a PC equivalent). Keypad digits always give digits.
std::optional<BiosKey> bios_key_for_dom(std::string_view key, bool keypad, DomModifiers mods);

// Alt+Enter: the page's full-screen switch, not a key for the program.
bool is_dom_fullscreen_toggle(std::string_view key, DomModifiers mods);

}  // namespace kbfront
