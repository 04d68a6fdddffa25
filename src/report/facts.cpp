#include "report/facts.h"

#include <algorithm>

namespace kbreport {

namespace {

// Each value of the generator is random_below(span) + base, kept when the product (or the
// quotient, of an exact division) is in range: factor 0..9 is 1..9 once the product is >= 1.
constexpr LevelAsks kLevels[4] = {
    {{0, 9}, {1, 9}, {0, 9}, {1, 9}, {1, 9}},
    {{3, 99}, {10, 99}, {0, 99}, {2, 99}, {10, 99}},
    {{10, 999}, {100, 999}, {0, 999}, {2, 999}, {100, 999}},
    {{30, 9999}, {1000, 9999}, {0, 9999}, {2, 9999}, {1000, 9999}},
};

}  // namespace

const LevelAsks& level_asks(int tingkat) { return kLevels[std::clamp(tingkat, 1, 4) - 1]; }

bool level_can_ask(int tingkat, char op, int64_t a, int64_t b, int64_t c) {
  if (tingkat < 1 || tingkat > 4) return false;
  const LevelAsks& l = level_asks(tingkat);
  if (op == 'x') return l.factor.holds(a) && l.factor.holds(b) && a * b == c && l.product.holds(c);
  return b != 0 && l.dividend.holds(a) && l.divisor.holds(b) && b * c == a && l.quotient.holds(c);
}

unsigned grid_cell_levels(int row, int column) {
  unsigned levels = 0;
  for (int t = 1; t <= 4; ++t)
    if (level_can_ask(t, 'x', row, column, int64_t{row} * column) ||
        level_can_ask(t, ':', int64_t{row} * column, row, column))
      levels |= 1u << t;
  return levels;
}

Family family_of(char op, int64_t a, int64_t b, int64_t c) {
  Family f;
  f.op = op == ':' ? ':' : 'x';
  // a x b = c has the factors a and b; c : b = q (a : b = c here) has b and q.
  const int64_t x = f.op == 'x' ? a : b, y = f.op == 'x' ? b : c;
  f.lo = std::min(x, y);
  f.hi = std::max(x, y);
  return f;
}

std::string family_text(const Family& f) {
  const std::string lo = std::to_string(f.lo), hi = std::to_string(f.hi),
                    p = std::to_string(f.product());
  if (f.op == 'x')
    return f.lo == f.hi ? lo + " x " + hi + " = " + p
                        : lo + " x " + hi + " = " + p + ", " + hi + " x " + lo + " = " + p;
  return f.lo == f.hi ? p + " : " + lo + " = " + hi
                      : p + " : " + lo + " = " + hi + ", " + p + " : " + hi + " = " + lo;
}

bool family_before(const Family& x, const Family& y) {
  if (x.op != y.op) return x.op == 'x';
  if (x.lo != y.lo) return x.lo < y.lo;
  return x.hi < y.hi;
}

}  // namespace kbreport
