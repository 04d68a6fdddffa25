// Key scripts for the headless runner: white-space separated tokens. A token is one printable
// character ("1", "y", "Y") or a key name (Enter, Esc, Backspace, Space, Tab, Up, Down, Left,
// Right, F1..F12); "+N" lets at least N frames pass before the next key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/bios_keys.h"

namespace kbfront {

struct ScriptKey {
  BiosKey key;
  // Frames that must pass between the previous key (or the start) and this one.
  uint64_t frames_before = 0;
  friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};

struct KeyScript {
  // A "+N" after the last key has nothing left to delay and is dropped.
  std::vector<ScriptKey> keys;
};

// The most a key script file may hold: far more than any run types (a key is a few bytes), and
// little enough that an endless or huge input (/dev/zero, a pipe that never ends) is refused at
// once instead of filling the memory.
inline constexpr size_t kMaxKeyScriptBytes = 4 * 1024 * 1024;

// Reads a key script from a file, or from standard input for "-", up to kMaxKeyScriptBytes; false
// with a message naming the file when it cannot be read or is longer.
bool read_key_script_file(const std::string& path, std::string& text, std::string& error);

// Parses a script; on a bad token returns false with a message naming the token and its line.
bool parse_key_script(std::string_view text, KeyScript& out, std::string& error);

// Types the script's keys one at a time as the program asks for input.
class KeyFeeder {
 public:
  explicit KeyFeeder(KeyScript script) : script_(std::move(script)) {}

  // The program waits for input at this frame: the key to type now, if one is due.
  bool next_due(uint64_t frame, BiosKey& key);
  bool finished() const { return next_ >= script_.keys.size(); }
  size_t typed() const { return next_; }

 private:
  KeyScript script_;
  size_t next_ = 0;
  uint64_t last_frame_ = 0;  // frame the previous key was typed at (0 before the first)
};

}  // namespace kbfront
