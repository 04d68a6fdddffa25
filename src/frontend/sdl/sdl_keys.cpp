#include "frontend/sdl/sdl_keys.h"

namespace kbfront {

namespace {

// The shifted character of each unshifted key on a US keyboard.
char shifted(char c) {
  static const char kPlain[] = "1234567890-=[];'`\\,./";
  static const char kShift[] = "!@#$%^&*()_+{}:\"~|<>?";
  for (int i = 0; kPlain[i] != 0; ++i) {
    if (kPlain[i] == c) return kShift[i];
  }
  return c;
}

// Function keys 1-12 with Shift, Ctrl or Alt have their own scan codes.
BiosKey function_key_with(int n, Uint16 mod) {
  if (n <= 10) {
    if (mod & KMOD_ALT) return {0, static_cast<uint8_t>(0x68 + n - 1)};
    if (mod & KMOD_CTRL) return {0, static_cast<uint8_t>(0x5E + n - 1)};
    if (mod & KMOD_SHIFT) return {0, static_cast<uint8_t>(0x54 + n - 1)};
    return function_key(n);
  }
  int i = n - 11;
  if (mod & KMOD_ALT) return {0, static_cast<uint8_t>(0x8B + i)};
  if (mod & KMOD_CTRL) return {0, static_cast<uint8_t>(0x89 + i)};
  if (mod & KMOD_SHIFT) return {0, static_cast<uint8_t>(0x87 + i)};
  return function_key(n);
}

}  // namespace

bool is_fullscreen_toggle(SDL_Keycode sym, Uint16 mod) {
  return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0;
}

std::optional<BiosKey> bios_key_for_sdl(SDL_Keycode sym, Uint16 mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return BiosKey{13, scan::kEnter};
    case SDLK_ESCAPE: return BiosKey{27, scan::kEsc};
    case SDLK_BACKSPACE: return BiosKey{8, scan::kBackspace};
    case SDLK_TAB: return shift ? BiosKey{0, scan::kTab} : BiosKey{9, scan::kTab};
    case SDLK_UP: return BiosKey{0, scan::kUp};
    case SDLK_DOWN: return BiosKey{0, scan::kDown};
    case SDLK_LEFT: return BiosKey{0, scan::kLeft};
    case SDLK_RIGHT: return BiosKey{0, scan::kRight};
    case SDLK_HOME: return BiosKey{0, scan::kHome};
    case SDLK_END: return BiosKey{0, scan::kEnd};
    case SDLK_PAGEUP: return BiosKey{0, scan::kPageUp};
    case SDLK_PAGEDOWN: return BiosKey{0, scan::kPageDown};
    case SDLK_INSERT: return BiosKey{0, scan::kInsert};
    case SDLK_DELETE: return BiosKey{0, scan::kDelete};
    case SDLK_KP_0: return BiosKey{'0', 0x52};
    case SDLK_KP_1: return BiosKey{'1', 0x4F};
    case SDLK_KP_2: return BiosKey{'2', 0x50};
    case SDLK_KP_3: return BiosKey{'3', 0x51};
    case SDLK_KP_4: return BiosKey{'4', 0x4B};
    case SDLK_KP_5: return BiosKey{'5', 0x4C};
    case SDLK_KP_6: return BiosKey{'6', 0x4D};
    case SDLK_KP_7: return BiosKey{'7', 0x47};
    case SDLK_KP_8: return BiosKey{'8', 0x48};
    case SDLK_KP_9: return BiosKey{'9', 0x49};
    case SDLK_KP_PERIOD: return BiosKey{'.', 0x53};
    case SDLK_KP_PLUS: return BiosKey{'+', 0x4E};
    case SDLK_KP_MINUS: return BiosKey{'-', 0x4A};
    case SDLK_KP_MULTIPLY: return BiosKey{'*', 0x37};
    case SDLK_KP_DIVIDE: return BiosKey{'/', 0x35};
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    return function_key_with(static_cast<int>(sym - SDLK_F1) + 1, mod);
  }
  if (sym < 32 || sym > 126) return std::nullopt;
  char c = static_cast<char>(sym);
  std::optional<uint8_t> key_scan = scan_for_char(c);
  if (!key_scan) return std::nullopt;
  if (c >= 'a' && c <= 'z') {
    if (alt) return BiosKey{0, *key_scan};
    if (ctrl) return BiosKey{static_cast<uint8_t>(c - 'a' + 1), *key_scan};
    bool upper = shift != ((mod & KMOD_CAPS) != 0);
    return BiosKey{static_cast<uint8_t>(upper ? c - 'a' + 'A' : c), *key_scan};
  }
  if (alt || ctrl) return std::nullopt;
  return BiosKey{static_cast<uint8_t>(shift ? shifted(c) : c), *key_scan};
}

}  // namespace kbfront
