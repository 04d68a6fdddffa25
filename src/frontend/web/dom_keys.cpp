#include "frontend/web/dom_keys.h"

#include <array>

namespace kbfront {

namespace {

struct Named {
  std::string_view name;
  Key key;
};

// The DOM's names of the keys without a character, by the BIOS key they are.
constexpr std::array<Named, 14> kNamed = {{
    {"Enter", Key::kEnter},
    {"Escape", Key::kEsc},
    {"Backspace", Key::kBackspace},
    {"Tab", Key::kTab},
    {"ArrowUp", Key::kUp},
    {"ArrowDown", Key::kDown},
    {"ArrowLeft", Key::kLeft},
    {"ArrowRight", Key::kRight},
    {"Home", Key::kHome},
    {"End", Key::kEnd},
    {"PageUp", Key::kPageUp},
    {"PageDown", Key::kPageDown},
    {"Insert", Key::kInsert},
    {"Delete", Key::kDelete},
}};

}  // namespace

std::vector<std::string_view> dom_key_names() {
  std::vector<std::string_view> names;
  names.reserve(kNamed.size());
  for (const Named& n : kNamed) names.push_back(n.name);
  return names;
}

std::optional<BiosKey> bios_key_for_dom(std::string_view key, bool keypad, DomModifiers mods) {
  if (keypad && key.size() == 1) {
    if (std::optional<BiosKey> k = keypad_key(key[0])) return k;
  }
  for (const Named& n : kNamed) {
    if (n.name == key) return bios_key(n.key, mods.shift);
  }
  // The space bar types its space whatever else is held.
  if (key == " ") return bios_key_for_char(' ');
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return function_key_with(n, mods);
    return std::nullopt;
  }
  if (key.size() != 1) return std::nullopt;
  // The DOM already applied Shift and Caps Lock to the character.
  return bios_key_for_typed(key[0], mods);
}

}  // namespace kbfront
