#include "frontend/key_script.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "host/host_files.h"

namespace kbfront {

bool read_key_script_file(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  const std::string shown = path == "-" ? std::string("masukan standar") : "\"" + path + "\"";
  auto cannot_read = [&] {
    error = "--keys: " + shown + " tidak dapat dibaca";
    return false;
  };
  // A directory opens as a file but fails the first read: refuse it first.
  std::error_code ec;
  const std::filesystem::path file = kbhost::path_from_utf8(path);
  if (path != "-" && std::filesystem::is_directory(file, ec)) return cannot_read();
  std::FILE* in = path == "-" ? stdin : kbhost::open_file(file, "rb");
  if (!in) return cannot_read();
  std::string buffer(64 * 1024, '\0');
  bool too_long = false;
  while (!too_long) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0) break;
    too_long = text.size() + n > kMaxKeyScriptBytes;
    if (!too_long) text.append(buffer, 0, n);
  }
  const bool failed = std::ferror(in) != 0;
  if (in != stdin) std::fclose(in);
  if (too_long) {
    text.clear();
    error = "--keys: " + shown + " lebih dari " +
            std::to_string(kMaxKeyScriptBytes / (1024 * 1024)) +
            " MiB, lebih panjang dari skrip tombol mana pun";
    return false;
  }
  if (failed) return cannot_read();
  return true;
}

bool parse_key_script(std::string_view text, KeyScript& out, std::string& error) {
  out = KeyScript{};
  uint64_t pending_frames = 0;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                                text[i] == '\n' || text[i] == '\f' || text[i] == '\v')) {
      ++i;
    }
    std::string_view token = text.substr(start, i - start);
    auto bad = [&](const std::string& why) {
      error = "skrip tombol baris " + std::to_string(line) + ": " + why + " \"" +
              std::string(token) + "\"";
      return false;
    };
    if (token.size() > 1 && token[0] == '+') {
      uint64_t n = 0;
      std::string_view digits = token.substr(1);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      if (ec != std::errc() || end != digits.data() + digits.size()) {
        return bad("jumlah frame harus bilangan:");
      }
      if (n > std::numeric_limits<uint64_t>::max() - pending_frames) {
        return bad("jumlah frame terlalu besar:");
      }
      pending_frames += n;
      continue;
    }
    std::optional<BiosKey> key;
    if (token.size() == 1) {
      key = bios_key_for_char(token[0]);
    } else {
      key = bios_key_for_name(token);
    }
    if (!key) return bad("tombol tidak dikenal");
    out.keys.push_back({*key, pending_frames});
    pending_frames = 0;
  }
  return true;
}

bool KeyFeeder::next_due(uint64_t frame, BiosKey& key) {
  if (finished()) return false;
  const ScriptKey& k = script_.keys[next_];
  uint64_t due = last_frame_ + k.frames_before;
  if (due < last_frame_) due = std::numeric_limits<uint64_t>::max();  // overflow: never
  if (frame < due) return false;
  key = k.key;
  last_frame_ = frame;
  ++next_;
  return true;
}

}  // namespace kbfront
