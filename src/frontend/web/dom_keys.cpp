#include "frontend/web/dom_keys.h"

#include <array>
#include <utility>

namespace kbfront {

namespace {

struct Named {
  std::string_view name;
  BiosKey key;
};

constexpr std::array<Named, 15> kNamed = {{
    {"Enter", {13, scan::kEnter}},
    {"Escape", {27, scan::kEsc}},
    {"Backspace", {8, scan::kBackspace}},
    {"Tab", {9, scan::kTab}},
    {"ArrowUp", {0, scan::kUp}},
    {"ArrowDown", {0, scan::kDown}},
    {"ArrowLeft", {0, scan::kLeft}},
    {"ArrowRight", {0, scan::kRight}},
    {"Home", {0, scan::kHome}},
    {"End", {0, scan::kEnd}},
    {"PageUp", {0, scan::kPageUp}},
    {"PageDown", {0, scan::kPageDown}},
    {"Insert", {0, scan::kInsert}},
    {"Delete", {0, scan::kDelete}},
    {" ", {' ', scan::kSpace}},
}};

// The keypad's keys with the scan codes of the keys they share (NumLock on: they type).
constexpr std::array<std::pair<char, uint8_t>, 15> kKeypad = {{
    {'0', 0x52},
    {'1', 0x4F},
    {'2', 0x50},
    {'3', 0x51},
    {'4', 0x4B},
    {'5', 0x4C},
    {'6', 0x4D},
    {'7', 0x47},
    {'8', 0x48},
    {'9', 0x49},
    {'.', 0x53},
    {'+', 0x4E},
    {'-', 0x4A},
    {'*', 0x37},
    {'/', 0x35},
}};

}  // namespace

bool is_dom_fullscreen_toggle(std::string_view key, DomModifiers mods) {
  return key == "Enter" && mods.alt;
}

std::optional<BiosKey> bios_key_for_dom(std::string_view key, bool keypad, DomModifiers mods) {
  if (keypad && key.size() == 1) {
    for (auto [c, code] : kKeypad) {
      if (c == key[0]) return BiosKey{static_cast<uint8_t>(c), code};
    }
  }
  if (key == "Tab" && mods.shift) return BiosKey{0, scan::kTab};
  for (const Named& n : kNamed) {
    if (n.name == key) return n.key;
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return function_key_with(n, mods.shift, mods.ctrl, mods.alt);
    return std::nullopt;
  }
  if (key.size() != 1) return std::nullopt;
  char c = key[0];
  if (c < 32 || c > 126) return std::nullopt;
  std::optional<uint8_t> key_scan = scan_for_char(c);
  if (!key_scan) return std::nullopt;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    char lower = static_cast<char>(c | 0x20);
    if (mods.alt) return BiosKey{0, *key_scan};
    if (mods.ctrl) return BiosKey{static_cast<uint8_t>(lower - 'a' + 1), *key_scan};
    // The DOM already applied Shift and Caps Lock to the character.
    return BiosKey{static_cast<uint8_t>(c), *key_scan};
  }
  if (mods.alt || mods.ctrl) return std::nullopt;
  return BiosKey{static_cast<uint8_t>(c), *key_scan};
}

}  // namespace kbfront
