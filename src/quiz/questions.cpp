// Drawing the questions: an operation, two numbers inside the level's ranges, the result, and no
// repeat of the ten questions asked just before.
#include <cstdint>

#include "platform/pc.h"
#include "quiz/quiz.h"

namespace {

// How one level draws its numbers: each value is random_below(span) + base.
struct Draw {
  int32_t span;
  int32_t base;
};

struct LevelDraws {
  Draw factor;         // both factors of a multiplication
  int32_t product_lo;  // accepted products
  int32_t product_hi;
  Draw dividend;
  Draw divisor;
  int32_t quotient_lo;  // accepted quotients
  int32_t quotient_hi;
};

constexpr LevelDraws kLevelDraws[4] = {
    {{10, 0}, 1, 9, {10, 0}, {9, 1}, 1, 9},
    {{97, 3}, 10, 99, {100, 0}, {98, 2}, 10, 99},
    {{990, 10}, 100, 999, {1000, 0}, {998, 2}, 100, 999},
    {{9970, 30}, 1000, 9999, {10000, 0}, {9998, 2}, 1000, 9999},
};

inline int32_t draw(const Draw& d) { return random_below(d.span) + d.base; }

// Decimal digits of 0 to 99999, no sign, no leading zeros.
void decimal_text(int32_t value, char* text) {
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 5);
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
}

bool in_history(const QuestionHistory& history, int present, const Question& q) {
  for (int i = 0; i < present; ++i) {
    const QuestionEntry& e = history.entries[i];
    if (e.operation == q.operation && e.a == q.a && e.b == q.b && e.result == q.result) {
      return true;
    }
  }
  return false;
}

}  // namespace

int random_below(int n) {
  ++quiz.random_draws;
  return static_cast<int>(static_cast<int32_t>(rt_rand()) * n / 32768);
}

Question generate_question(int level, QuestionHistory& history, int question_index) {
  const LevelDraws& d = kLevelDraws[level - 1];
  const int present = question_index < 10 ? question_index : 10;
  Question q{};
  do {
    q.operation = random_below(10) >= 5 ? 1 : 0;
    if (q.operation == 1) {
      // The products of levels 3 and 4 reach 9999 x 9999: formed in 32 bits.
      do {
        q.a = draw(d.factor);
        q.b = draw(d.factor);
        q.result = q.a * q.b;
      } while (q.result < d.product_lo || q.result > d.product_hi);
    } else {
      do {
        q.a = draw(d.dividend);
        q.b = draw(d.divisor);
        q.result = q.a / q.b;
      } while (q.result < d.quotient_lo || q.result > d.quotient_hi || q.a % q.b != 0);
    }
  } while (present > 0 && in_history(history, present, q));

  decimal_text(q.a, q.a_text);
  decimal_text(q.b, q.b_text);
  decimal_text(q.result, q.result_text);

  for (int i = 9; i > 0; --i) history.entries[i] = history.entries[i - 1];
  history.entries[0] = QuestionEntry{q.operation, q.a, q.b, q.result};
  return q;
}

int32_t expected_answer_of(const Question& q, uint8_t question_type) {
  if (question_type != '2') return q.result;
  return q.missing < 10 ? q.a : q.b;
}
