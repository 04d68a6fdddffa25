/*
 * Checks how SDL key presses, given as a keycode and a modifier mask, translate into pairs of
 * ASCII and scan code, and which presses yield no pair. A table drives the translation check, and
 * a list of keys plus one Ctrl combination covers the empty result. The full-screen shortcut is a
 * separate yes-or-no question on the same two inputs.
 */
#include <gtest/gtest.h>

#include "frontend/sdl/sdl_keys.h"

namespace kbfront {
namespace {

TEST(SdlKeys, KeyPressesBecomeBiosKeys) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    // Both bytes matter: Up and Down share ASCII 0 and differ in scan code, while Tab and
    // Shift+Tab share scan code 0x0F and differ in ASCII, 9 against 0.
    uint8_t ascii, scan;
  };
  // Caps Lock and Shift cancel out on a letter, so T with both gives 't'. Ctrl+C gives 3, the
  // letter's place in the alphabet, and Alt+X keeps its scan code with ASCII 0.
  const Case cases[] = {
      {SDLK_a, KMOD_NONE, 'a', 0x1E},
      {SDLK_a, KMOD_LSHIFT, 'A', 0x1E},
      {SDLK_y, KMOD_RSHIFT, 'Y', 0x15},
      {SDLK_t, KMOD_CAPS, 'T', 0x14},
      {SDLK_t, KMOD_CAPS | KMOD_LSHIFT, 't', 0x14},
      {SDLK_c, KMOD_LCTRL, 3, 0x2E},
      {SDLK_x, KMOD_LALT, 0, 0x2D},
      {SDLK_1, KMOD_NONE, '1', 0x02},
      {SDLK_0, KMOD_NONE, '0', 0x0B},
      {SDLK_1, KMOD_LSHIFT, '!', 0x02},
      {SDLK_SLASH, KMOD_LSHIFT, '?', 0x35},
      {SDLK_SPACE, KMOD_NONE, ' ', 0x39},
      {SDLK_RETURN, KMOD_NONE, 13, 0x1C},
      {SDLK_KP_ENTER, KMOD_NONE, 13, 0x1C},
      {SDLK_ESCAPE, KMOD_NONE, 27, 0x01},
      {SDLK_BACKSPACE, KMOD_NONE, 8, 0x0E},
      {SDLK_TAB, KMOD_NONE, 9, 0x0F},
      {SDLK_TAB, KMOD_LSHIFT, 0, 0x0F},
      {SDLK_UP, KMOD_NONE, 0, 0x48},
      {SDLK_DOWN, KMOD_NONE, 0, 0x50},
      {SDLK_LEFT, KMOD_NONE, 0, 0x4B},
      {SDLK_RIGHT, KMOD_NONE, 0, 0x4D},
      {SDLK_DELETE, KMOD_NONE, 0, 0x53},
      {SDLK_F1, KMOD_NONE, 0, 0x3B},
      {SDLK_F10, KMOD_NONE, 0, 0x44},
      {SDLK_F11, KMOD_NONE, 0, 0x85},
      {SDLK_F12, KMOD_NONE, 0, 0x86},
      {SDLK_F1, KMOD_LSHIFT, 0, 0x54},
      {SDLK_F2, KMOD_LCTRL, 0, 0x5F},
      {SDLK_F10, KMOD_LALT, 0, 0x71},
      {SDLK_F12, KMOD_LALT, 0, 0x8C},
      {SDLK_KP_0, KMOD_NUM, '0', 0x52},
      {SDLK_KP_7, KMOD_NUM, '7', 0x47},
      {SDLK_KP_3, KMOD_NONE, '3', 0x51},  // keypad digits stay digits without NumLock
      {SDLK_KP_MINUS, KMOD_NONE, '-', 0x4A},
  };
  for (const Case& c : cases) {
    std::optional<BiosKey> key = bios_key_for_sdl(c.sym, c.mod);
    // An ASSERT, because the next line dereferences the optional; an empty one ends the test here.
    ASSERT_TRUE(key.has_value()) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    EXPECT_EQ(*key, (BiosKey{c.ascii, c.scan})) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

TEST(SdlKeys, KeysAPcWouldNotPassOnGiveNothing) {
  const SDL_Keycode ignored[] = {
      SDLK_LSHIFT, SDLK_RCTRL, SDLK_LALT,     SDLK_CAPSLOCK,
      SDLK_LGUI,   SDLK_MENU,  SDLK_VOLUMEUP, static_cast<SDL_Keycode>(0xE9)};
  for (SDL_Keycode sym : ignored) {
    EXPECT_FALSE(bios_key_for_sdl(sym, KMOD_NONE).has_value()) << SDL_GetKeyName(sym);
  }
  // The modifier alone decides here, as 1 without Ctrl does give a key.
  EXPECT_FALSE(bios_key_for_sdl(SDLK_1, KMOD_LCTRL).has_value());
}

TEST(SdlKeys, AltEnterSwitchesFullScreen) {
  // Either Enter key with either Alt counts; the refusals below each lack one half of the pair.
  EXPECT_TRUE(is_fullscreen_toggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(is_fullscreen_toggle(SDLK_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(is_fullscreen_toggle(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(is_fullscreen_toggle(SDLK_RETURN, KMOD_LCTRL));
  EXPECT_FALSE(is_fullscreen_toggle(SDLK_a, KMOD_LALT));
}

}  // namespace
}  // namespace kbfront
