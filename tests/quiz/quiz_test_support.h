// Test support for the quiz: keys typed at the program's key reads (from a queue or decided at the
// moment by the test) on the tests' runner, which records the run and stops one that hangs;
// the fixture quiz font and level picture files; and readers of the shown page.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "assets/assets.h"
#include "assets/level_table.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/vga.h"
#include "common/run.h"
#include "frontend/bios_keys.h"
#include "frontend/key_script.h"
#include "common/temp_dir.h"

namespace kbquiztest {

namespace fs = std::filesystem;

// A key as the BIOS gives it, from the keyboard table of the front ends.
using Key = kbfront::BiosKey;

// The key of one token of a key script, as --keys reads it ("7", "Enter", "F1", "Space").
inline Key typed(std::string_view token) {
  const kbfront::KeyScript one = kbtest::key_script(token);
  if (one.keys.size() != 1) {
    ADD_FAILURE() << "not one key: \"" << token << "\"";
    return {};
  }
  return one.keys.front().key;
}
inline Key digit(char c) { return typed(std::string(1, c)); }
inline Key enter() { return typed("Enter"); }
inline Key backspace() { return typed("Backspace"); }
inline Key esc() { return typed("Esc"); }

// Keys of a compact script: digits, E Enter, B Backspace, X Esc, F F1 (0 + 3Bh), N Alt+N
// (0 + 31h, a scan code that reads like "1"), a a letter, ' ' Space.
inline std::vector<Key> script(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) {
    if (c >= '0' && c <= '9') keys.push_back(digit(c));
    else if (c == 'E') keys.push_back(enter());
    else if (c == 'B') keys.push_back(backspace());
    else if (c == 'X') keys.push_back(esc());
    else if (c == 'F') keys.push_back(typed("F1"));
    else if (c == 'N') keys.push_back(*kbfront::bios_key_for_typed('n', {.alt = true}));
    else if (c == 'a') keys.push_back(typed("a"));
    else if (c == ' ') keys.push_back(typed("Space"));
  }
  return keys;
}

// The decimal digits of an answer followed by Enter; in the column form (vertical layout) the
// units digit comes first.
inline std::vector<Key> answer_keys(long value, bool units_first = false) {
  std::vector<Key> keys;
  std::string digits = std::to_string(value);
  if (units_first) digits = std::string(digits.rbegin(), digits.rend());
  for (char c : digits) keys.push_back(digit(c));
  keys.push_back(enter());
  return keys;
}

using Trace = kbtest::Event;

// Keys typed at the program's key reads, from a queue or decided at the moment by the test,
// through the tests' runner (common/run.h), which records the run; a run that hangs is stopped.
class QuizHost {
 public:
  explicit QuizHost(kbpc::Machine& machine) : machine_(machine), runner_(machine) {
    runner_.stop_at(frame_limit, 99);
    runner_.on_frame_hook = [this](uint64_t f) {
      frame = f;
      if (on_frame_hook) on_frame_hook(f);
    };
    runner_.on_input_wait_hook = [this](bool blocking) { input_wait(blocking); };
    runner_.on_event_hook = [this](const Trace& t) {
      if (on_trace_hook) on_trace_hook(t);
    };
  }

  // Typed one per blocking key read.
  std::deque<Key> keys;
  // Typed one per wait after a key test that found none (a screen waiting for any key).
  std::deque<Key> poll_keys;
  // Called at such a wait when poll_keys is empty: may queue keys there.
  std::function<void()> on_poll;
  // Called at a blocking read when the queue is empty: may queue keys.
  std::function<void()> on_read;
  // Called at every retrace start.
  std::function<void(uint64_t)> on_frame_hook;
  // Called for every trace event.
  std::function<void(const Trace&)> on_trace_hook;
  // A run that is still going at this frame is stopped with status 99.
  static constexpr uint64_t frame_limit = 400000;

  uint64_t frame = 0;

  // What the run did so far.
  const std::vector<Trace>& trace() const { return runner_.result().events; }
  template <typename E>
  std::vector<kbtest::At<E>> events() const {
    return runner_.result().of<E>();
  }
  const std::string& out() const { return runner_.result().out; }

 private:
  void input_wait(bool blocking) {
    if (!blocking) {
      if (poll_keys.empty() && on_poll) on_poll();
      if (!poll_keys.empty()) {
        machine_.type_key(poll_keys.front().ascii, poll_keys.front().scan);
        poll_keys.pop_front();
      }
      return;
    }
    if (keys.empty() && on_read) on_read();
    if (keys.empty()) return;
    machine_.type_key(keys.front().ascii, keys.front().scan);
    keys.pop_front();
  }

  kbpc::Machine& machine_;
  kbtest::Runner runner_;
};

using kbtest::TempDir;

// ---- The fixture quiz font --------------------------------------------------------------------
// The glyph of character c is a 16 x 16 block of colour c at (2, 2) of its 20 x 20 cell; the blank
// draws nothing. So every character drawn can be found on a page by its colour and its place.

inline const std::vector<uint8_t>& fixture_glyphs() {
  static const std::vector<uint8_t> glyphs = [] {
    std::vector<uint8_t> g(95 * 400, 0);
    for (int c = 33; c <= 126; ++c) {
      for (int y = 2; y < 18; ++y) {
        for (int x = 2; x < 18; ++x) g[(c - 32) * 400 + y * 20 + x] = static_cast<uint8_t>(c);
      }
    }
    return g;
  }();
  return glyphs;
}

// Makes the quiz font the fixture font (the level run never frees it).
inline void use_fixture_quiz_font() {
  static uint8_t palette[3] = {63, 63, 63};
  assets.quiz_font.palette = palette;
  assets.quiz_font.glyphs = const_cast<uint8_t*>(fixture_glyphs().data());
}

// ---- Fixture level picture files --------------------------------------------------------------

// The palette of picture k (1-10) in the fixture files: no byte is 63, some are 0.
inline std::vector<uint8_t> fixture_picture_palette(int k, int colours) {
  std::vector<uint8_t> p;
  for (int i = 0; i < colours; ++i) {
    p.push_back(static_cast<uint8_t>((k * 7 + i * 3) % 50));
    p.push_back(static_cast<uint8_t>((k * 11 + i) % 40 + 10));
    p.push_back(static_cast<uint8_t>(i == 0 ? 0 : (k + i * 5) % 62));
  }
  return p;
}

// Pixel (x, y) of picture k: its whole block in colours of its range, a transparent corner.
inline uint8_t fixture_picture_pixel(const LevelPicturePlace& place, int x, int y) {
  if (x < 3 && y < 3) return 0;
  return static_cast<uint8_t>(place.first + (x + 2 * y) % level_range_size(place));
}

inline void put_word(std::vector<uint8_t>& out, int w) {
  out.push_back(static_cast<uint8_t>(w & 0xFF));
  out.push_back(static_cast<uint8_t>(w >> 8));
}

inline std::vector<uint8_t> fixture_level_file(int level) {
  std::vector<uint8_t> out(41, 'q');
  for (int k = 1; k <= 10; ++k) {
    const LevelPicturePlace& place = level_spec(level).pictures[k - 1];
    const int n = level_range_size(place);
    out.push_back(static_cast<uint8_t>(n));
    const std::vector<uint8_t> palette = fixture_picture_palette(k, n);
    out.insert(out.end(), palette.begin(), palette.end());
    put_word(out, place.width);
    put_word(out, place.height);
    for (int y = 0; y < place.height; ++y) {
      for (int x = 0; x < place.width; ++x) out.push_back(fixture_picture_pixel(place, x, y));
    }
  }
  return out;
}

// ---- Reading what is shown --------------------------------------------------------------------

// Colour index of pixel (x, y) of the page the display shows (320 x 240 mode).
inline uint8_t shown_pixel(const kbpc::Vga& vga, int x, int y) {
  const uint32_t offset = (vga.latched_start() + static_cast<uint32_t>(y) * 80 + x / 4) & 0xFFFF;
  return vga.plane(x & 3)[offset];
}

// Colour index of pixel (x, y) of page 0-2 of the 320 x 240 three-page mode.
inline uint8_t page_pixel(const kbpc::Vga& vga, int page, int x, int y) {
  const uint32_t offset = (static_cast<uint32_t>(page) * 19200 + y * 80 + x / 4) & 0xFFFF;
  return vga.plane(x & 3)[offset];
}

// A character of the fixture font found on the shown page, at the place its cell was drawn.
struct Glyph {
  int x;
  int y;
  char c;
  bool operator==(const Glyph&) const = default;
};

inline bool glyph_colour(uint8_t v) {
  return v == 'x' || v == '^' || v == '=' || v == '?' || (v >= '0' && v <= '9');
}

// Every fixture glyph of the quiz texts on the shown page, in row-then-column order.
inline std::vector<Glyph> shown_glyphs(const kbpc::Vga& vga) {
  std::vector<Glyph> found;
  for (int y = 0; y + 18 <= 240; ++y) {
    for (int x = 0; x + 18 <= 320; ++x) {
      const uint8_t c = shown_pixel(vga, x + 2, y + 2);
      if (!glyph_colour(c)) continue;
      // The block's top-left corner: the pixels left of it and above it are not of its colour.
      if (shown_pixel(vga, x + 1, y + 2) == c || shown_pixel(vga, x + 2, y + 1) == c) continue;
      bool whole = true;
      for (int dy = 0; dy < 16 && whole; ++dy) {
        for (int dx = 0; dx < 16 && whole; ++dx)
          whole = shown_pixel(vga, x + 2 + dx, y + 2 + dy) == c;
      }
      if (whole) found.push_back({x, y, static_cast<char>(c)});
    }
  }
  return found;
}

// Glyphs of a text drawn at (x, y), blanks left out.
inline std::vector<Glyph> glyphs_of(const std::string& text, int x, int y) {
  std::vector<Glyph> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ') out.push_back({x + 20 * static_cast<int>(i), y, text[i]});
  }
  return out;
}

// The ROM font's 8 x 8 glyphs of codes 0-127, as the machine's BIOS gives them.
inline const std::array<uint8_t, 1024>& rom_font() {
  static const std::array<uint8_t, 1024> font = [] {
    std::array<uint8_t, 1024> f{};
    kbpc::Machine machine(kbpc::MachineConfig{});
    machine.run([&] {
      std::memcpy(f.data(), bios_get_rom_font(3), f.size());
      return 0;
    });
    return f;
  }();
  return font;
}

// The text in the ROM font at (x, y): for each cell the character whose set pixels are exactly
// the pixels for which is_ink is true ('?' when none fits).
template <typename IsInk>
std::string rom_text_at(int x, int y, int count, IsInk is_ink) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char found = '?';
    for (int code = 32; code < 127 && found == '?'; ++code) {
      bool same = true;
      for (int row = 0; row < 8 && same; ++row) {
        for (int col = 0; col < 8 && same; ++col) {
          const bool ink = (rom_font()[code * 8 + row] >> (7 - col)) & 1;
          same = ink == is_ink(x + 8 * i + col, y + row);
        }
      }
      if (same) found = static_cast<char>(code);
    }
    text += found;
  }
  return text;
}

}  // namespace kbquiztest
