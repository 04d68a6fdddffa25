// Test support for the shell and set-up tests: keys typed into a Machine at the moments a test
// names (the run recorded by the tests' runner), a temporary program directory and writers for
// the data files the program reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"
#include "common/run.h"
#include "common/temp_dir.h"
#include "frontend/bios_keys.h"
#include "frontend/key_script.h"

namespace kbtest {

// One key of a script (the BIOS key, from the front ends' keyboard table) and when it is typed.
struct Key : kbfront::BiosKey {
  enum class When {
    at_read,         // when the program reads a key with none waiting
    at_frame,        // at the retrace start of frame n (or the first one after)
    after_previous,  // n frames after the previous key of the script was typed
    at_poll,         // when the program tests for a key in a loop, finds none and waits
    once,            // at the first retrace start at which condition(machine) holds
  };
  When when = When::at_read;
  int64_t n = 0;
  std::function<bool(kbpc::Machine&)> condition;
};

// A key typed at a read: one token of a key script, as --keys reads it ("1", "y", "Enter",
// "Space", "F1", "Up").
inline Key key(std::string_view token) {
  const kbfront::KeyScript one = key_script(token);
  Key k;
  if (one.keys.size() != 1) {
    ADD_FAILURE() << "not one key: \"" << token << "\"";
    return k;
  }
  static_cast<kbfront::BiosKey&>(k) = one.keys.front().key;
  return k;
}
inline Key ch(char c) { return c == ' ' ? key("Space") : key(std::string(1, c)); }
inline Key enter() { return key("Enter"); }
inline Key esc() { return key("Esc"); }
inline Key up() { return key("Up"); }
inline Key down() { return key("Down"); }
inline Key left() { return key("Left"); }
inline Key right() { return key("Right"); }
inline Key f1() { return key("F1"); }
inline Key at_frame(int64_t frame, Key k) {
  k.when = Key::When::at_frame;
  k.n = frame;
  return k;
}
inline Key after(int64_t frames, Key k) {
  k.when = Key::When::after_previous;
  k.n = frames;
  return k;
}
inline Key at_poll(Key k) {
  k.when = Key::When::at_poll;
  return k;
}
inline Key once(std::function<bool(kbpc::Machine&)> condition, Key k) {
  k.when = Key::When::once;
  k.condition = std::move(condition);
  return k;
}
// The bytes the program reads for a key: extended keys give 0 and then the scan code.
inline int bytes_of(const Key& k) { return k.ascii == 0 ? 2 : 1; }

// Types the keys of a list into the machine at the moments they name, through the tests' runner
// (common/run.h), which records the run. For keys a script of the runner's syntax cannot time: at
// a given frame whether or not the program waits, only at a blocking read or only at a poll.
class Recorder {
 public:
  explicit Recorder(kbpc::Machine& machine) : machine_(machine), runner_(machine) {
    runner_.on_frame_hook = [this](uint64_t frame) {
      frame_ = frame;
      type_due(false, false, true);
      if (on_frame_hook) on_frame_hook(frame);
    };
    runner_.on_input_wait_hook = [this](bool blocking) {
      if (!blocking) {
        type_due(false, true, false);
        return;
      }
      if (on_read_hook) on_read_hook();
      type_due(true, false, false);
    };
  }

  void add(const Key& k) { keys_.push_back(k); }
  void add(const std::vector<Key>& ks) {
    for (const Key& k : ks) add(k);
  }
  bool all_typed() const { return keys_.empty(); }

  // Called at every retrace start, after the keys due then are typed.
  std::function<void(uint64_t)> on_frame_hook;
  // Called when the program waits for a key with none waiting, before a key is typed.
  std::function<void()> on_read_hook;

  // What the run did so far: the trace events, standard output, the keys read.
  const std::vector<Event>& trace() const { return runner_.result().events; }
  template <typename E>
  std::vector<At<E>> events() const {
    return runner_.result().of<E>();
  }
  const std::string& out() const { return runner_.result().out; }
  std::vector<int> keys_read() const { return runner_.result().keys_read(); }
  // The runner itself, for its other hooks.
  Runner& runner() { return runner_; }

 private:
  void type_due(bool at_read, bool at_poll, bool at_retrace) {
    while (!keys_.empty()) {
      const Key& k = keys_.front();
      bool due = false;
      switch (k.when) {
        case Key::When::at_read: due = at_read; break;
        case Key::When::at_poll: due = at_poll; break;
        case Key::When::once: due = at_retrace && k.condition(machine_); break;
        case Key::When::at_frame: due = static_cast<int64_t>(frame_) >= k.n; break;
        case Key::When::after_previous:
          due = static_cast<int64_t>(frame_) >= last_typed_frame_ + k.n;
          break;
      }
      if (!due) return;
      machine_.type_key(k.ascii, k.scan);
      last_typed_frame_ = static_cast<int64_t>(frame_);
      keys_.pop_front();
      at_read = false;  // one key per blocking read or polling wait
      at_poll = false;
    }
  }

  kbpc::Machine& machine_;
  Runner runner_;
  std::deque<Key> keys_;
  uint64_t frame_ = 0;
  int64_t last_typed_frame_ = 0;
};

inline void write_bytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies a data file the build made for the program (L1.BTM, BAHAMS.FNT, ...) from the run
// directory into `to`; false when the build has not made it.
bool copy_program_data(const std::string& name, const std::filesystem::path& to);

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bytes of an FNT file: 41-byte notice, colour count, palette, width, height, 95 glyphs.
// glyph_pixel(g, x, y) gives the colour of pixel (x, y) of glyph g (character 32 + g).
inline std::vector<uint8_t> font_bytes(const std::vector<uint8_t>& palette, int width, int height,
                                       const std::function<uint8_t(int, int, int)>& glyph_pixel) {
  std::vector<uint8_t> bytes(41, 'n');
  bytes.push_back(static_cast<uint8_t>(palette.size() / 3));
  bytes.insert(bytes.end(), palette.begin(), palette.end());
  bytes.push_back(static_cast<uint8_t>(width));
  bytes.push_back(static_cast<uint8_t>(width >> 8));
  bytes.push_back(static_cast<uint8_t>(height));
  bytes.push_back(static_cast<uint8_t>(height >> 8));
  for (int g = 0; g < 95; ++g) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) bytes.push_back(glyph_pixel(g, x, y));
    }
  }
  return bytes;
}

// The menu font of the tests: four lettering colours whose red and green differ, each glyph a
// solid block of colour 1 with a colour-2 frame, except the blank, which draws nothing.
inline const std::vector<uint8_t>& test_menu_font_palette() {
  static const std::vector<uint8_t> palette = {
      50, 20, 33,  // colour 1 (the blue bytes never reach the DAC)
      12, 63, 9,   // colour 2
      0,  40, 63,  // colour 3: the help line
      31, 0,  1,   // colour 4
      7,  7,  7,   // a fifth colour the menus never use
  };
  return palette;
}
inline uint8_t test_glyph_pixel(int g, int x, int y, int size) {
  if (g == 0) return 0;
  const bool frame = x == 0 || y == 0 || x == size - 1 || y == size - 1;
  return frame ? 2 : 1;
}
inline std::vector<uint8_t> test_menu_font() {
  return font_bytes(test_menu_font_palette(), 15, 15,
                    [](int g, int x, int y) { return test_glyph_pixel(g, x, y, 15); });
}
inline std::vector<uint8_t> test_quiz_font() {
  return font_bytes({1, 2, 3, 4, 5, 6}, 20, 20,
                    [](int g, int x, int y) { return test_glyph_pixel(g, x, y, 20); });
}

// A CONFIG.INI as the dialogs write it.
inline std::vector<uint8_t> config_bytes(uint16_t device, uint16_t rate) {
  std::vector<uint8_t> bytes(41, 'c');
  bytes.push_back(static_cast<uint8_t>(device));
  bytes.push_back(static_cast<uint8_t>(device >> 8));
  bytes.push_back(static_cast<uint8_t>(rate));
  bytes.push_back(static_cast<uint8_t>(rate >> 8));
  return bytes;
}

inline std::string blank_line() { return std::string(80, ' '); }

// Pads a text to a full 80-character screen line.
inline std::string screen_line(const std::string& text) {
  std::string line = text;
  line.resize(80, ' ');
  return line;
}

// The colours the text console shows for the 16 text colours, taken from the machine itself:
// each colour once as the background of a cleared screen.
std::array<uint32_t, 16> text_colours();

}  // namespace kbtest
