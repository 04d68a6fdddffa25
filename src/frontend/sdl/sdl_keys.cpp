#include "frontend/sdl/sdl_keys.h"

namespace kbfront {

namespace {

// The SDL keys without a character, by the BIOS key they are.
std::optional<Key> named_key(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::kEnter;
    case SDLK_ESCAPE: return Key::kEsc;
    case SDLK_BACKSPACE: return Key::kBackspace;
    case SDLK_TAB: return Key::kTab;
    case SDLK_UP: return Key::kUp;
    case SDLK_DOWN: return Key::kDown;
    case SDLK_LEFT: return Key::kLeft;
    case SDLK_RIGHT: return Key::kRight;
    case SDLK_HOME: return Key::kHome;
    case SDLK_END: return Key::kEnd;
    case SDLK_PAGEUP: return Key::kPageUp;
    case SDLK_PAGEDOWN: return Key::kPageDown;
    case SDLK_INSERT: return Key::kInsert;
    case SDLK_DELETE: return Key::kDelete;
    default: return std::nullopt;
  }
}

// The character a keypad key types, 0 for other keys.
char keypad_char(SDL_Keycode sym) {
  if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return static_cast<char>('1' + (sym - SDLK_KP_1));
  switch (sym) {
    case SDLK_KP_0: return '0';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_DIVIDE: return '/';
    default: return 0;
  }
}

}  // namespace

bool is_fullscreen_toggle(SDL_Keycode sym, Uint16 mod) {
  return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0;
}

std::optional<BiosKey> bios_key_for_sdl(SDL_Keycode sym, Uint16 mod) {
  const Modifiers held{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
  if (std::optional<Key> key = named_key(sym)) return bios_key(*key, held.shift);
  if (char c = keypad_char(sym)) return keypad_key(c);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) {
    return function_key_with(static_cast<int>(sym - SDLK_F1) + 1, held);
  }
  if (sym < 32 || sym > 126) return std::nullopt;
  // SDL names the unshifted character of the key: Shift and Caps Lock are applied here.
  char c = static_cast<char>(sym);
  if (c >= 'a' && c <= 'z') {
    const bool upper = held.shift != ((mod & KMOD_CAPS) != 0);
    if (upper) c = static_cast<char>(c - 'a' + 'A');
  } else if (held.shift) {
    c = shifted_char(c);
  }
  return bios_key_for_typed(c, held);
}

}  // namespace kbfront
