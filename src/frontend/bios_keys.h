// The keys a PC keyboard gives through the BIOS: an ASCII code and a scan code. Keys without a
// character (arrows, function keys) have ASCII 0 and arrive at the program as 0, then the scan code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kbfront {

struct BiosKey {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

// The modifier keys held with a key.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// Scan codes of the keys that have no character of their own.
namespace scan {
constexpr uint8_t kEsc = 0x01;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kEnter = 0x1C;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kF1 = 0x3B;  // F1..F10 follow one another
constexpr uint8_t kF11 = 0x85;
constexpr uint8_t kF12 = 0x86;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPageUp = 0x49;
constexpr uint8_t kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPageDown = 0x51;
constexpr uint8_t kInsert = 0x52;
constexpr uint8_t kDelete = 0x53;
}  // namespace scan

// The keys a front end names rather than types: Enter, Esc, Backspace and Tab (which give a
// control character) and the keys without a character.
enum class Key {
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
};

// What the key gives, with Shift held or not (Shift+Tab is the extended back tab).
BiosKey bios_key(Key key, bool shift = false);

// A keypad key that types a character ('0'-'9', '.', '+', '-', '*', '/'; NumLock on, as the
// front ends always take it), with the scan code of the keypad key. Nothing for other chars.
std::optional<BiosKey> keypad_key(char c);

// A character key as typed (Shift and Caps Lock already applied to `c`), with Ctrl or Alt held:
// Alt+letter is the extended key, Ctrl+letter its control code; another character with Ctrl or
// Alt gives nothing, as on a PC. Nothing for a character that is on no key.
std::optional<BiosKey> bios_key_for_typed(char c, Modifiers held);

// The character Shift makes of an unshifted character on a US keyboard (itself when none).
char shifted_char(char c);

// The key that types a printable ASCII character (32-126) on a US keyboard, with the scan code
// of the key it is on. Nothing for other bytes.
std::optional<BiosKey> bios_key_for_char(char c);

// The scan code of the key a printable character is on (the same for 'a' and 'A').
std::optional<uint8_t> scan_for_char(char c);

// A named key: Enter, Esc, Backspace, Space, Tab, Up, Down, Left, Right, F1..F12
// (case-sensitive, as written in key scripts).
std::optional<BiosKey> bios_key_for_name(std::string_view name);

// Function key n (1-12) as an extended key.
BiosKey function_key(int n);

// Function key n (1-12) held with Shift, Ctrl or Alt: each has its own scan code (Alt first,
// then Ctrl, then Shift when several are held).
BiosKey function_key_with(int n, Modifiers held);

}  // namespace kbfront
