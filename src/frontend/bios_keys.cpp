#include "frontend/bios_keys.h"

#include <array>
#include <cstring>

#include "platform/pc_ports.h"

namespace kbfront {

namespace {

// The US keyboard rows: the unshifted and shifted character of each key, by scan code.
struct KeyCaps {
  uint8_t scan;
  char plain;
  char shifted;
};

constexpr std::array<KeyCaps, 48> kKeyCaps = {{
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
}};

// The keypad's keys with the scan codes of the keys they share (NumLock on: they type).
struct KeypadKey {
  char c;
  uint8_t scan;
};
constexpr std::array<KeypadKey, 15> kKeypad = {{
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

BiosKey bios_key(Key key, bool shift) {
  switch (key) {
    case Key::kEnter: return {kKeyEnter, scan::kEnter};
    case Key::kEsc: return {kKeyEscape, scan::kEsc};
    case Key::kBackspace: return {kKeyBackspace, scan::kBackspace};
    case Key::kTab: return shift ? BiosKey{0, scan::kTab} : BiosKey{kKeyTab, scan::kTab};
    case Key::kUp: return {0, scan::kUp};
    case Key::kDown: return {0, scan::kDown};
    case Key::kLeft: return {0, scan::kLeft};
    case Key::kRight: return {0, scan::kRight};
    case Key::kHome: return {0, scan::kHome};
    case Key::kEnd: return {0, scan::kEnd};
    case Key::kPageUp: return {0, scan::kPageUp};
    case Key::kPageDown: return {0, scan::kPageDown};
    case Key::kInsert: return {0, scan::kInsert};
    case Key::kDelete: return {0, scan::kDelete};
  }
  return {};
}

std::optional<BiosKey> keypad_key(char c) {
  for (const KeypadKey& k : kKeypad) {
    if (k.c == c) return BiosKey{static_cast<uint8_t>(c), k.scan};
  }
  return std::nullopt;
}

std::optional<BiosKey> bios_key_for_typed(char c, Modifiers held) {
  if (c < 32 || c > 126) return std::nullopt;
  std::optional<uint8_t> key_scan = scan_for_char(c);
  if (!key_scan) return std::nullopt;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    const char lower = static_cast<char>(c | 0x20);
    if (held.alt) return BiosKey{0, *key_scan};
    if (held.ctrl) return BiosKey{static_cast<uint8_t>(lower - 'a' + 1), *key_scan};
    return BiosKey{static_cast<uint8_t>(c), *key_scan};
  }
  if (held.alt || held.ctrl) return std::nullopt;
  return BiosKey{static_cast<uint8_t>(c), *key_scan};
}

char shifted_char(char c) {
  for (const KeyCaps& k : kKeyCaps) {
    if (k.plain == c) return k.shifted;
  }
  return c;
}

std::optional<uint8_t> scan_for_char(char c) {
  for (const KeyCaps& k : kKeyCaps) {
    if (k.plain == c || k.shifted == c) return k.scan;
  }
  return std::nullopt;
}

std::optional<BiosKey> bios_key_for_char(char c) {
  std::optional<uint8_t> s = scan_for_char(c);
  if (!s) return std::nullopt;
  return BiosKey{static_cast<uint8_t>(c), *s};
}

BiosKey function_key(int n) {
  if (n == 11) return {0, scan::kF11};
  if (n == 12) return {0, scan::kF12};
  return {0, static_cast<uint8_t>(scan::kF1 + n - 1)};
}

BiosKey function_key_with(int n, Modifiers held) {
  // F1-F10 and F11-F12 each have their rows of scan codes with Alt, Ctrl and Shift.
  const bool low = n <= 10;
  const int i = low ? n - 1 : n - 11;
  if (held.alt) return {0, static_cast<uint8_t>((low ? 0x68 : 0x8B) + i)};
  if (held.ctrl) return {0, static_cast<uint8_t>((low ? 0x5E : 0x89) + i)};
  if (held.shift) return {0, static_cast<uint8_t>((low ? 0x54 : 0x87) + i)};
  return function_key(n);
}

std::optional<BiosKey> bios_key_for_name(std::string_view name) {
  struct Named {
    const char* name;
    Key key;
  };
  static constexpr Named kNamed[] = {
      {"Enter", Key::kEnter}, {"Esc", Key::kEsc},     {"Backspace", Key::kBackspace},
      {"Tab", Key::kTab},     {"Up", Key::kUp},       {"Down", Key::kDown},
      {"Left", Key::kLeft},   {"Right", Key::kRight},
  };
  if (name == "Space") return bios_key_for_char(' ');
  for (const Named& n : kNamed) {
    if (name == n.name) return bios_key(n.key);
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (name[1] != '0' && n >= 1 && n <= 12) return function_key(n);
  }
  return std::nullopt;
}

}  // namespace kbfront
