// The web page's keys as the BIOS gives them: the same keys as the window's for the same
// presses, keypad digits whatever NumLock says, and nothing for keys a PC does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/web/dom_keys.h"

namespace {

using kbfront::BiosKey;
using kbfront::DomModifiers;

struct KeyCase {
  const char* key;
  bool keypad;
  DomModifiers mods;
  std::optional<BiosKey> want;
};

TEST(WebDomKeys, PressesGiveTheBiosKeysOfAPcKeyboard) {
  const DomModifiers none{};
  const DomModifiers shift{true, false, false};
  const DomModifiers ctrl{false, true, false};
  const DomModifiers alt{false, false, true};
  const KeyCase cases[] = {
      {"1", false, none, BiosKey{'1', 0x02}},
      {"0", false, none, BiosKey{'0', 0x0B}},
      {"a", false, none, BiosKey{'a', 0x1E}},
      {"Y", false, shift, BiosKey{'Y', 0x15}},
      {"t", false, none, BiosKey{'t', 0x14}},
      {"!", false, shift, BiosKey{'!', 0x02}},
      {" ", false, none, BiosKey{' ', 0x39}},
      {"Enter", false, none, BiosKey{13, 0x1C}},
      {"Enter", true, none, BiosKey{13, 0x1C}},
      {"Escape", false, none, BiosKey{27, 0x01}},
      {"Backspace", false, none, BiosKey{8, 0x0E}},
      {"Tab", false, none, BiosKey{9, 0x0F}},
      {"Tab", false, shift, BiosKey{0, 0x0F}},
      {"ArrowUp", false, none, BiosKey{0, 0x48}},
      {"ArrowLeft", false, none, BiosKey{0, 0x4B}},
      {"F1", false, none, BiosKey{0, 0x3B}},
      {"F10", false, none, BiosKey{0, 0x44}},
      {"F12", false, none, BiosKey{0, 0x86}},
      {"F2", false, shift, BiosKey{0, 0x55}},
      {"F11", false, alt, BiosKey{0, 0x8B}},
      // The keypad: its own scan codes, digits also with NumLock off (the page passes the digit).
      {"7", true, none, BiosKey{'7', 0x47}},
      {"0", true, none, BiosKey{'0', 0x52}},
      {"+", true, none, BiosKey{'+', 0x4E}},
      {"c", false, ctrl, BiosKey{3, 0x2E}},
      {"x", false, alt, BiosKey{0, 0x2D}},
      // Nothing for keys without a PC key, lone modifiers, dead keys and odd names.
      {"Shift", false, shift, std::nullopt},
      {"Dead", false, none, std::nullopt},
      {"é", false, none, std::nullopt},
      {"F13", false, none, std::nullopt},
      {"Fx", false, none, std::nullopt},
      {"", false, none, std::nullopt},
      {"1", false, ctrl, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(kbfront::bios_key_for_dom(c.key, c.keypad, c.mods), c.want)
        << "key \"" << c.key << "\" keypad " << c.keypad;
  }
}

// The quoted names of the page's `named` list (site/page.js), in their order; empty when the
// list is not found.
std::vector<std::string> page_key_names() {
  std::ifstream in(KB_PAGE_JS, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string opening = "const named = new Set([";
  const size_t start = text.find(opening);
  if (start == std::string::npos) return {};
  const size_t end = text.find("]);", start);
  if (end == std::string::npos) return {};
  std::vector<std::string> names;
  const std::string list = text.substr(start + opening.size(), end - start - opening.size());
  for (size_t at = list.find('\''); at != std::string::npos; at = list.find('\'', at)) {
    const size_t close = list.find('\'', at + 1);
    if (close == std::string::npos) return {};
    names.push_back(list.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return names;
}

TEST(WebDomKeys, ThePagePassesOnExactlyTheNamedKeysTheProgramTakes) {
  std::vector<std::string> want;
  for (std::string_view name : kbfront::dom_key_names()) {
    want.emplace_back(name);
    EXPECT_TRUE(kbfront::bios_key_for_dom(name, false, {}).has_value()) << name;
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(page_key_names(), want) << "the list in " << KB_PAGE_JS;
}

}  // namespace
