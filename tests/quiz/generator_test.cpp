// The question generator: its draws against a model written from the rules (order of the draws,
// ranges, acceptance, repeat check), what each level can ask, the repeat window, the share of
// the operations and the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "quiz/quiz.h"

namespace {

// Runs the body as the program of a fresh machine. The body returns void, so a failed ASSERT
// inside it leaves only the body; the machine still ends normally and the calling test goes on.
void on_machine(const std::function<void()>& body) {
  kbpc::Machine machine(kbpc::MachineConfig{});
  machine.run([&] {
    body();
    return 0;
  });
}

// ---- The model --------------------------------------------------------------------------------

struct ModelRandom {
  // The state wraps at 32 bits, and bits 16 to 30 give a value r from 0 to 32767, scaled to 0 .. n
  // - 1. From seed 1 the first state is 22695478 and r is 346, so below(10) gives 0 and
  // below(10000) gives 105.
  uint32_t state;
  uint32_t draws = 0;
  int below(int n) {
    ++draws;
    state = state * 22695477u + 1u;
    const int r = static_cast<int>((state >> 16) & 0x7FFF);
    return r * n / 32768;
  }
};

// A draw from base to base + span - 1: {97, 3} gives 3 to 99.
struct Range {
  int span, base;
};
// The ranges the numbers are drawn from and the limits a result must meet. The draws are much
// wider than what is accepted, so many pairs are thrown away.
struct ModelLevel {
  Range factor;
  int product_lo, product_hi;
  Range dividend, divisor;
  int quotient_lo, quotient_hi;
};
const ModelLevel model_levels[4] = {
    {{10, 0}, 1, 9, {10, 0}, {9, 1}, 1, 9},
    {{97, 3}, 10, 99, {100, 0}, {98, 2}, 10, 99},
    {{990, 10}, 100, 999, {1000, 0}, {998, 2}, 100, 999},
    {{9970, 30}, 1000, 9999, {10000, 0}, {9998, 2}, 1000, 9999},
};

// The repeat check compares all four fields, so 2 x 3 and 3 x 2 are different questions.
struct Values {
  int operation, a, b, result;
  bool operator==(const Values&) const = default;
};

// The order of draws matters, since program and model must use up the same random values. A pair
// that fails the limits redraws only the two numbers; a repeated question starts over and draws
// the operation again.
Values model_question(int level, ModelRandom& rnd, const std::vector<Values>& asked) {
  const ModelLevel& m = model_levels[level - 1];
  for (;;) {
    Values v{};
    v.operation = rnd.below(10) >= 5 ? 1 : 0;
    for (;;) {
      if (v.operation == 1) {
        v.a = rnd.below(m.factor.span) + m.factor.base;
        v.b = rnd.below(m.factor.span) + m.factor.base;
        v.result = v.a * v.b;
        if (v.result >= m.product_lo && v.result <= m.product_hi) break;
      } else {
        v.a = rnd.below(m.dividend.span) + m.dividend.base;
        v.b = rnd.below(m.divisor.span) + m.divisor.base;
        v.result = v.a / v.b;
        // The quotient is truncated, so the remainder is tested too: 7 / 2 gives 3, which is in
        // range for level 1, but is refused for its remainder 1. A dividend of 0 fails the lower
        // limit.
        if (v.result >= m.quotient_lo && v.result <= m.quotient_hi && v.a % v.b == 0) break;
      }
    }
    const size_t n = asked.size();
    bool repeat = false;
    // Looks back from the newest question over ten at most, or over all of them while fewer have
    // been asked.
    for (size_t k = 1; k <= 10 && k <= n; ++k) repeat = repeat || asked[n - k] == v;
    if (!repeat) return v;
  }
}

Values values_of(const Question& q) { return {q.operation, q.a, q.b, q.result}; }

// A run of questions of one level from one seed, as the program draws them.
std::vector<Question> program_run(int level, uint32_t seed, int count) {
  std::vector<Question> out;
  on_machine([&] {
    rt_srand(seed);
    QuestionHistory history{};
    // The index passed equals the number of questions already in the history, which tells the
    // generator how many entries it may compare.
    for (int i = 0; i < count; ++i) out.push_back(generate_question(level, history, i));
  });
  return out;
}

// ---- Tests ------------------------------------------------------------------------------------

TEST(Generator, DrawsAsTheRulesSayInEveryLevel) {
  struct Case {
    int level;
    uint32_t seed;
    int questions;
  };
  for (const Case& c :
       {Case{1, 1, 400}, Case{2, 4242, 300}, Case{3, 65535, 200}, Case{4, 777, 120}}) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    ModelRandom rnd{c.seed};
    std::vector<Values> asked;
    on_machine([&] {
      rt_srand(c.seed);
      QuestionHistory history{};
      for (int i = 0; i < c.questions; ++i) {
        // The program's counter is read before and after, so only the draws of this question are
        // compared. Equal counts show that the same number of candidates was refused, which equal
        // questions alone would not prove.
        const uint32_t draws_before = quiz.random_draws;
        const Question q = generate_question(c.level, history, i);
        const uint32_t model_before = rnd.draws;
        const Values expected = model_question(c.level, rnd, asked);
        asked.push_back(expected);
        ASSERT_EQ(values_of(q), expected) << "question " << i;
        ASSERT_EQ(quiz.random_draws - draws_before, rnd.draws - model_before) << "question " << i;
        EXPECT_EQ(std::string(q.a_text), std::to_string(q.a));
        EXPECT_EQ(std::string(q.b_text), std::to_string(q.b));
        EXPECT_EQ(std::string(q.result_text), std::to_string(q.result));
        EXPECT_EQ(q.missing, 0);
        // The history holds the accepted questions, newest first.
        ASSERT_EQ(history.entries[0].a, q.a);
        ASSERT_EQ(history.entries[0].result, q.result);
      }
    });
  }
}

// Checks the scaling by itself, apart from the rules for questions, with the model and the program
// started from the same seed.
TEST(Generator, RandomBelowScalesTheGeneratorValue) {
  for (int n : {9, 10, 20, 50, 97, 998, 9970, 10000}) {
    ModelRandom rnd{31337};
    on_machine([&] {
      rt_srand(31337);
      for (int i = 0; i < 2000; ++i) {
        const int v = random_below(n);
        ASSERT_EQ(v, rnd.below(n)) << "n " << n << " draw " << i;
        ASSERT_GE(v, 0);
        ASSERT_LT(v, n);
      }
    });
  }
}

// What each level can ask: the ranges of factors, products, divisors and quotients, and for the
// small levels that every possible question occurs.
TEST(Generator, EachLevelAsksOnlyItsQuestions) {
  // The limits here are those of accepted questions, not of the draws. They follow from the result
  // limits, as the rows below show.
  struct Case {
    int level;
    int factor_lo, factor_hi, product_lo, product_hi;
    int divisor_lo, divisor_hi, quotient_lo, quotient_hi;
    int questions;
    size_t all_multiplications;  // distinct multiplications possible (0: not counted)
    size_t all_divisions;
  };
  // Level 1 has 23 products from 1 to 9, as 9 + 4 + 3 + 2 + 1 + 1 + 1 + 1 + 1, and as many exact
  // divisions. In level 2 the smallest factor 3 caps the other at 99 / 3 = 33, a quotient of at
  // least 10 keeps the divisor to 9, and divisor 2 caps the quotient at 49. In level 4 the same
  // reasoning gives 333, 9 and 4999.
  const Case cases[] = {
      {1, 1, 9, 1, 9, 1, 9, 1, 9, 3000, 23, 23},
      {2, 3, 33, 10, 99, 2, 9, 10, 49, 4000, 0, 0},
      {3, 10, 99, 100, 999, 2, 9, 100, 499, 2000, 0, 0},
      {4, 30, 333, 1000, 9999, 2, 9, 1000, 4999, 600, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    const std::vector<Question> run = program_run(c.level, 2024, c.questions);
    std::set<std::pair<int, int>> multiplications, divisions;
    std::set<int> factors, divisors;
    for (const Question& q : run) {
      if (q.operation == 1) {
        ASSERT_EQ(q.result, q.a * q.b);
        ASSERT_GE(std::min(q.a, q.b), c.factor_lo);
        ASSERT_LE(std::max(q.a, q.b), c.factor_hi);
        ASSERT_GE(q.result, c.product_lo);
        ASSERT_LE(q.result, c.product_hi);
        multiplications.insert({q.a, q.b});
        factors.insert(q.a);
        factors.insert(q.b);
      } else {
        ASSERT_EQ(q.operation, 0);
        ASSERT_EQ(q.a, q.b * q.result) << "an exact quotient";
        ASSERT_GE(q.a, 1) << "no dividend 0";
        ASSERT_LE(q.a, 9999);
        ASSERT_GE(q.b, c.divisor_lo);
        ASSERT_LE(q.b, c.divisor_hi);
        ASSERT_GE(q.result, c.quotient_lo);
        ASSERT_LE(q.result, c.quotient_hi);
        divisions.insert({q.a, q.b});
        divisors.insert(q.b);
      }
    }
    // The divisors, although drawn from a wide range, are every one-digit value allowed.
    EXPECT_EQ(divisors.size(), static_cast<size_t>(c.divisor_hi - c.divisor_lo + 1));
    // With 3000 questions over 46 possible ones, each turns up about 65 times on average, so a
    // missing one points to a wrong rule and not to chance.
    if (c.all_multiplications > 0) {
      EXPECT_EQ(multiplications.size(), c.all_multiplications);
      EXPECT_EQ(divisions.size(), c.all_divisions);
    }
    if (c.level == 2) {
      // Both ends of the factor range occur (3 x 33 = 99 and 33 x 3).
      EXPECT_EQ(*factors.begin(), c.factor_lo);
      EXPECT_EQ(*factors.rbegin(), c.factor_hi);
    }
  }
}

TEST(Generator, NoRepeatWithinTenButTheEleventhNewestMayReturn) {
  // Level 1 has only 46 questions, so without the check repeats would be frequent.
  const std::vector<Question> run = program_run(1, 99, 3000);
  int eleventh_again = 0;
  for (size_t i = 0; i < run.size(); ++i) {
    for (size_t k = 1; k <= 10 && k <= i; ++k) {
      ASSERT_FALSE(values_of(run[i]) == values_of(run[i - k]))
          << "question " << i << ", " << k << " back";
    }
    // The question eleven back is the first one outside the window. If the check reached one entry
    // further, this count would stay at 0.
    if (i >= 11 && values_of(run[i]) == values_of(run[i - 11])) ++eleventh_again;
  }
  EXPECT_GT(eleventh_again, 20);
}

// Only the newest min(question_index, 10) entries are compared: with the history holding ten
// known questions, the ones outside that window can be drawn again, the ones inside never.
TEST(Generator, RepeatCheckCoversTheNewestEntriesPresent) {
  struct Case {
    int question_index;
    int compared;  // newest entries that must never come back
  };
  // Ten level 1 divisions, newest first.
  const QuestionEntry known[10] = {{0, 1, 1, 1}, {0, 2, 1, 2}, {0, 3, 1, 3}, {0, 4, 1, 4},
                                   {0, 5, 1, 5}, {0, 6, 1, 6}, {0, 7, 1, 7}, {0, 8, 1, 8},
                                   {0, 9, 1, 9}, {0, 2, 2, 1}};
  for (const Case& c :
       {Case{0, 0}, Case{1, 1}, Case{5, 5}, Case{9, 9}, Case{10, 10}, Case{37, 10}}) {
    SCOPED_TRACE("question_index " + std::to_string(c.question_index));
    std::vector<int> seen(10, 0);
    on_machine([&] {
      rt_srand(5);
      for (int trial = 0; trial < 4000; ++trial) {
        // The history is rebuilt for each trial because generating a question shifts it. The seed
        // is set once, before the loop, so the trials differ.
        QuestionHistory history{};
        std::copy(std::begin(known), std::end(known), history.entries);
        const Question q = generate_question(1, history, c.question_index);
        for (int k = 0; k < 10; ++k) {
          const QuestionEntry& e = known[k];
          if (q.operation == e.operation && q.a == e.a && q.b == e.b && q.result == e.result)
            ++seen[k];
        }
        // The new question is the newest entry; the oldest one dropped out.
        ASSERT_EQ(history.entries[0].a, q.a);
        // The old ninth entry has a = 9 and the old tenth a = 2, so this shows that the entries
        // really moved down by one.
        ASSERT_EQ(history.entries[9].a, known[8].a);
      }
    });
    for (int k = 0; k < 10; ++k) {
      if (k < c.compared) {
        EXPECT_EQ(seen[k], 0) << "entry " << k;
      } else {
        EXPECT_GT(seen[k], 20) << "entry " << k;  // about 4000 / 46 when allowed
      }
    }
  }
}

// The operation is drawn before the numbers and kept while pairs are refused, so the share stays
// even although the two operations accept pairs at different rates. Over 4000 questions the
// standard deviation is about 0.008, well inside the 0.03 allowed.
TEST(Generator, MultiplicationAndDivisionAboutEquallyLikely) {
  for (int level : {1, 2, 3}) {
    const std::vector<Question> run = program_run(level, 1234, 4000);
    const long multiplications = std::count_if(run.begin(), run.end(),
                                               [](const Question& q) { return q.operation == 1; });
    EXPECT_NEAR(static_cast<double>(multiplications) / run.size(), 0.5, 0.03) << "level " << level;
  }
}

TEST(Generator, SameSeedSameQuestionsOtherSeedOthers) {
  for (int level : {1, 2, 3, 4}) {
    const std::vector<Question> first = program_run(level, 4711, 30);
    const std::vector<Question> again = program_run(level, 4711, 30);
    const std::vector<Question> other = program_run(level, 4712, 30);
    // Two seeds may give the same question at the same place by chance, most easily in level 1, so
    // only more than half of the 30 must differ.
    int differing = 0;
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(values_of(first[i]), values_of(again[i])) << "level " << level << " question " << i;
      differing += values_of(first[i]) == values_of(other[i]) ? 0 : 1;
    }
    EXPECT_GT(differing, 15) << "level " << level;
  }
}

TEST(Generator, ExpectedAnswerFollowsTypeAndHiddenNumber) {
  // The three numbers are all different, so the value returned tells which one was taken as
  // hidden.
  Question q{};
  q.a = 12;
  q.b = 3;
  q.result = 4;
  struct Case {
    uint8_t type;
    int16_t missing;
    int32_t expected;
  };
  // Type '1' asks for the result whatever `missing` holds. For type '2' the cases sit on both
  // sides of the border: 0 and 9 hide the first number, 10 and 19 the second.
  for (const Case& c : {Case{'1', 0, 4}, Case{'1', 15, 4}, Case{'2', 0, 12}, Case{'2', 9, 12},
                        Case{'2', 10, 3}, Case{'2', 19, 3}}) {
    q.missing = c.missing;
    EXPECT_EQ(expected_answer_of(q, c.type), c.expected)
        << "type " << c.type << " missing " << c.missing;
  }
}

}  // namespace
