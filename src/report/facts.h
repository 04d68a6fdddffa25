// The facts the levels ask, as the report groups them: which level can ask a question at all
// (the level table of the question generator), the cells of the times-table grid, fact
// families, and how a right answer counts by its speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kbreport {

// What the question generator of a level accepts (quiz/questions.cpp): both factors and the
// product of a multiplication, and the dividend, divisor and quotient of a division, each from
// lo to hi. tests/report/facts_test.cpp holds this table against the generator itself.
struct Range {
  int64_t lo, hi;
  bool holds(int64_t v) const { return v >= lo && v <= hi; }
};
struct LevelAsks {
  Range factor, product, dividend, divisor, quotient;
};
const LevelAsks& level_asks(int tingkat);  // tingkat 1-4

// True when level `tingkat` can ask a op b = c (op 'x' or ':').
bool level_can_ask(int tingkat, char op, int64_t a, int64_t b, int64_t c);

// The times-table grid: rows and columns 1 to 9 (no level asks a factor 0). A multiplication
// a x b = c sits in row a, column b; a division c : b = q in the cell of its multiplication
// b x q (row the divisor, column the quotient).
constexpr int kGridSize = 9;
// The levels (bit 1 << tingkat) that can ask a question of the cell of row x column.
unsigned grid_cell_levels(int row, int column);

// The fluency threshold: a right answer within it is fluent, a later one right but slow.
constexpr double kDefaultFluentSeconds = 3.0;
// The share right a finished run needs for a certificate by default: the result screen's two
// top bands (all right, 80-99 %).
constexpr int kDefaultCertificatePercent = 80;

// A fact family: the two factors (lo <= hi) and their product, with the operation apart, so
// that 6 x 7, 7 x 6 make one family of multiplications and 42 : 6, 42 : 7 one of divisions.
struct Family {
  char op = 'x';
  int64_t lo = 0, hi = 0;
  int64_t product() const { return lo * hi; }
  bool operator==(const Family&) const = default;
};
struct FamilyHash {
  std::size_t operator()(const Family& f) const {
    return std::hash<int64_t>()((f.lo * 1000003 + f.hi) * 2 + (f.op == ':'));
  }
};
// The family of a op b = c.
Family family_of(char op, int64_t a, int64_t b, int64_t c);
// "6 x 7 = 42, 7 x 6 = 42" or "42 : 6 = 7, 42 : 7 = 6" (one fact for a square).
std::string family_text(const Family& f);
// Numeric order: multiplications first, then by the smaller and the larger factor.
bool family_before(const Family& x, const Family& y);

}  // namespace kbreport
