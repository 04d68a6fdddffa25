// The report's table of what each level asks, held against the question generator itself: every
// question drawn is one the table says its level can ask, and the grid cells the table gives
// levels 1 and 2 are exactly those their questions land in. Then the fact families.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/machine.h"
#include "platform/pc.h"
#include "quiz/quiz.h"
#include "report/facts.h"

namespace {

TEST(LevelTable, EveryQuestionDrawnIsOneItsLevelCanAskAndTheGridCellsAreExact) {
  constexpr int kQuestions[5] = {0, 20000, 30000, 3000, 1500};
  for (int level = 1; level <= 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::set<std::pair<int, int>> cells;
    kbpc::Machine machine(kbpc::MachineConfig{});
    machine.run([&] {
      rt_srand(static_cast<uint32_t>(1234 + level));
      QuestionHistory history{};
      for (int i = 0; i < kQuestions[level]; ++i) {
        const Question q = generate_question(level, history, i);
        const char op = q.operation == 1 ? 'x' : ':';
        EXPECT_TRUE(kbreport::level_can_ask(level, op, q.a, q.b, q.result))
            << q.a << " " << op << " " << q.b << " = " << q.result;
        const int row = op == 'x' ? q.a : q.b, column = op == 'x' ? q.b : q.result;
        if (row >= 1 && row <= 9 && column >= 1 && column <= 9) cells.insert({row, column});
        // Not every question the table allows is one of another level.
        for (int other = 1; other <= 4; ++other)
          if (other != level && kbreport::level_can_ask(other, op, q.a, q.b, q.result))
            ADD_FAILURE() << "level " << other << " asks it too";
      }
      return 0;
    });
    std::set<std::pair<int, int>> table;
    for (int a = 1; a <= 9; ++a)
      for (int b = 1; b <= 9; ++b)
        if (kbreport::grid_cell_levels(a, b) & (1u << level)) table.insert({a, b});
    EXPECT_EQ(cells, table);
  }
}

TEST(Families, BothOrdersAndBothDivisionsAreOneFamilyPerOperation) {
  using kbreport::family_of;
  EXPECT_EQ(family_of('x', 6, 7, 42), family_of('x', 7, 6, 42));
  EXPECT_EQ(family_of(':', 42, 6, 7), family_of(':', 42, 7, 6));
  EXPECT_FALSE(family_of('x', 6, 7, 42) == family_of(':', 42, 7, 6));
  EXPECT_EQ(kbreport::family_text(family_of(':', 42, 7, 6)), "42 : 6 = 7, 42 : 7 = 6");
  EXPECT_EQ(kbreport::family_text(family_of('x', 7, 7, 49)), "7 x 7 = 49");
  EXPECT_TRUE(kbreport::family_before(family_of('x', 2, 13, 26), family_of('x', 10, 3, 30)));
  EXPECT_TRUE(kbreport::family_before(family_of('x', 9, 9, 81), family_of(':', 4, 2, 2)));
}

}  // namespace
