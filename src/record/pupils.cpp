#include "record/pupils.h"

#include <fstream>

#include "record/text.h"

namespace kbrecord {

namespace {

// U+00C0 to U+017F without their marks (? where none fits).
constexpr char kLatinBase[] =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUYT?aaaaaa?ceeeeiiiidnooooo?ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlL"
    "lLlNnNnNn?NnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The characters of code page 437, codes 128 to 255.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t kReplacement = 0xFFFD;

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000; }

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int length = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    char32_t c = length == 1   ? b0
                 : length == 2 ? (b0 & 0x1F)
                 : length == 3 ? (b0 & 0x0F)
                               : (b0 & 7);
    bool ok = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= kLeast[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (ok) {
      out += c;
      i += static_cast<size_t>(length);
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string clean_pupil_name(std::string_view text) {
  std::u32string name;
  bool space = false;
  for (char32_t c : decode_utf8(text)) {
    if (is_space(c)) {
      space = !name.empty();
      continue;
    }
    if (is_control(c)) continue;
    if (space) {
      if (name.size() + 1 >= kMaxPupilNameChars) break;
      name += U' ';
      space = false;
    }
    if (name.size() >= kMaxPupilNameChars) break;
    name += c;
  }
  return encode_utf8(name);
}

std::string clean_record_text(std::string_view text) {
  const std::u32string in = decode_utf8(text);
  std::u32string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    bool csi = c == 0x9B, osc = c == 0x9D;
    if (c == 0x1B && i + 1 < in.size()) {
      ++i;  // ESC and what it introduces
      csi = in[i] == U'[';
      osc = in[i] == U']';
    }
    if (csi) {
      // Parameters and intermediates up to the final byte (0x40-0x7E).
      while (i + 1 < in.size() && !(in[i + 1] >= 0x40 && in[i + 1] <= 0x7E)) ++i;
      if (i + 1 < in.size()) ++i;
      continue;
    }
    if (osc) {
      // Up to BEL or the string terminator (ESC \ or U+009C).
      while (i + 1 < in.size() && in[i + 1] != 0x07 && in[i + 1] != 0x9C && in[i + 1] != 0x1B) ++i;
      if (i + 1 < in.size()) ++i;
      if (in[i] == 0x1B && i + 1 < in.size() && in[i + 1] == U'\\') ++i;
      continue;
    }
    if (c == 0x1B || is_control(c)) continue;
    out += c;
  }
  return encode_utf8(out);
}

std::vector<std::string> read_class_list(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string> names;
  size_t at = 0;
  while (at < bytes.size() && names.size() < kMaxClassListNames) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string name = clean_pupil_name(bytes.substr(at, end - at));
    if (!name.empty()) names.push_back(std::move(name));
    at = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n') ++at;
  }
  return names;
}

std::optional<std::vector<std::string>> load_class_list(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  constexpr size_t kMaxBytes = 1 << 20;
  std::string bytes(kMaxBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::vector<std::string> names = read_class_list(bytes);
  if (names.empty()) return std::nullopt;
  return names;
}

std::string pupil_name_cp437(std::string_view utf8) {
  std::string out;
  for (char32_t c : decode_utf8(utf8)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      continue;
    }
    char byte = kNoGlyph;
    for (int k = 0; k < 128; ++k) {
      if (kCp437High[k] == c && c != 0x00A0) byte = static_cast<char>(0x80 + k);
    }
    if (byte == kNoGlyph && c >= 0xC0 && c < 0x180 && kLatinBase[c - 0xC0] != '?') {
      byte = kLatinBase[c - 0xC0];
    }
    // Any other Latin letter with marks (Vietnamese ễ ị ư ơ) by its decomposition; a mark typed
    // apart (a decomposed name) after a letter shown is dropped, the letter standing for both.
    if (byte == kNoGlyph) {
      if (const char plain = plain_latin_letter(c)) byte = plain;
    }
    if (byte == kNoGlyph && is_combining_mark(c) && !out.empty() && out.back() != kNoGlyph &&
        out.back() != ' ')
      continue;
    if (c == 0x00A0) byte = ' ';
    out += byte;
  }
  return out;
}

std::vector<std::string> class_list_cp437(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& name : names) shown.push_back(pupil_name_cp437(name));
  return shown;
}

}  // namespace kbrecord
