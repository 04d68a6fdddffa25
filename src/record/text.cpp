#include "record/text.h"

#include "record/pupils.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace kbrecord {

namespace {

struct Decomposition {
  char32_t letter;
  char32_t parts[4];
};
struct CasePair {
  char32_t from;
  char32_t to;
};

#include "record/unicode_table.inc"

template <std::size_t N>
const CasePair* find_pair(const CasePair (&table)[N], char32_t c) {
  const auto* it = std::lower_bound(std::begin(table), std::end(table), c,
                                    [](const CasePair& p, char32_t v) { return p.from < v; });
  return it != std::end(table) && it->from == c ? it : nullptr;
}

const Decomposition* decomposition(char32_t c) {
  const auto* it = std::lower_bound(
      std::begin(kDecompositions), std::end(kDecompositions), c,
      [](const Decomposition& d, char32_t v) { return d.letter < v; });
  return it != std::end(kDecompositions) && it->letter == c ? it : nullptr;
}

int combining_class(char32_t c) {
  if (!is_combining_mark(c)) return 0;
  const CasePair* p = find_pair(kCombiningClass, c);
  return p ? static_cast<int>(p->to) : 230;
}

char32_t lower(char32_t c) {
  const CasePair* p = find_pair(kLowerCase, c);
  return p ? p->to : c;
}

bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0 || c == 0x3000; }

bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool is_zero_width(char32_t c) {
  return is_combining_mark(c) || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 ||
         c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) || c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

std::string pupil_key(std::string_view name) {
  std::u32string decomposed;
  bool blank = false;
  for (char32_t c : decode_utf8(name)) {
    if (is_blank(c)) {
      blank = !decomposed.empty();
      continue;
    }
    if (blank) decomposed += U' ';
    blank = false;
    if (const Decomposition* d = decomposition(c)) {
      for (char32_t part : d->parts)
        if (part) decomposed += part;
    } else {
      decomposed += c;
    }
  }
  // Canonical order: within each run of marks, by combining class, keeping the order of equal
  // classes.
  for (std::size_t i = 0; i < decomposed.size();) {
    std::size_t j = i;
    while (j < decomposed.size() && combining_class(decomposed[j]) != 0) ++j;
    if (j > i + 1)
      std::stable_sort(
          decomposed.begin() + static_cast<std::ptrdiff_t>(i),
          decomposed.begin() + static_cast<std::ptrdiff_t>(j),
          [](char32_t x, char32_t y) { return combining_class(x) < combining_class(y); });
    i = j + 1;
  }
  for (char32_t& c : decomposed) c = lower(c);
  return encode_utf8(decomposed);
}

std::size_t display_width(std::string_view utf8) {
  std::size_t width = 0;
  for (char32_t c : decode_utf8(utf8)) width += is_zero_width(c) ? 0 : is_wide(c) ? 2 : 1;
  return width;
}

char plain_latin_letter(char32_t c) {
  const Decomposition* d = decomposition(c);
  if (!d) return 0;
  const char32_t base = d->parts[0];
  if ((base >= 'A' && base <= 'Z') || (base >= 'a' && base <= 'z')) return static_cast<char>(base);
  return 0;
}

}  // namespace kbrecord
