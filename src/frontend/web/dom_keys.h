// Browser key presses as the BIOS keys a PC keyboard gives. The page hands over each key
// press as the DOM reports it: its `key` (the character, or a name such as "Enter") and
// whether it came from the numeric keypad, with the modifiers held.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "frontend/bios_keys.h"

namespace kbfront {

// The modifiers the page reports with a key press.
using DomModifiers = Modifiers;

// The BIOS key for a DOM key press, or nothing for keys a PC would not pass on (lone
// modifiers, dead keys, keys without a PC equivalent). Keypad digits always give digits.
std::optional<BiosKey> bios_key_for_dom(std::string_view key, bool keypad, DomModifiers mods);

// The DOM's names of the keys without a character that give a BIOS key, in the order of the
// table. The page passes exactly these names on (site/page.js keeps the same list; the tests
// check that the two are the same).
std::vector<std::string_view> dom_key_names();

}  // namespace kbfront
