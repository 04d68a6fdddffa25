// The question generator per level: questions per second and random draws per question, on the
// virtual PC (each draw is a call of the run-time generator).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/machine.h"
#include "platform/pc.h"
#include "quiz/quiz.h"

namespace {

void BM_GenerateQuestion(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  kbpc::Machine machine(kbpc::MachineConfig{});
  uint64_t questions = 0;
  uint64_t draws = 0;
  machine.run([&] {
    rt_srand(12345);
    QuestionHistory history{};
    int index = 0;
    const uint32_t draws_before = quiz.random_draws;
    for (auto _ : state) {
      const Question q = generate_question(level, history, index);
      benchmark::DoNotOptimize(q.result);
      index = index < 49 ? index + 1 : 10;  // runs of up to 50 questions, history always full
      ++questions;
    }
    draws = quiz.random_draws - draws_before;
    return 0;
  });
  state.SetItemsProcessed(static_cast<int64_t>(questions));
  state.counters["draws_per_question"] = questions > 0 ? static_cast<double>(draws) /
                                                             static_cast<double>(questions)
                                                       : 0.0;
}
BENCHMARK(BM_GenerateQuestion)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
