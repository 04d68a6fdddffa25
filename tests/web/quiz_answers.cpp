// web_quiz_answers SEED LEVEL COUNT: the answers of a level's first COUNT questions when the
// level starts from SEED, drawn as the level draws them (the question, then its turn's draw),
// one a line. The web page's tests type them.
#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"
#include "platform/pc.h"
#include "quiz/quiz.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: web_quiz_answers SEED LEVEL COUNT\n");
    return 2;
  }
  const auto seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const int level = std::atoi(argv[2]);
  const int count = std::atoi(argv[3]);
  if (level < 1 || level > 4 || count < 1) {
    std::fprintf(stderr, "web_quiz_answers: LEVEL is 1-4, COUNT at least 1\n");
    return 2;
  }
  kbpc::Machine machine(kbpc::MachineConfig{});
  machine.run([&] {
    rt_srand(seed);
    QuestionHistory history{};
    for (int i = 0; i < count; ++i) {
      const Question q = generate_question(level, history, i);
      std::printf("%d\n", static_cast<int>(q.result));
      random_below(50);
    }
    return 0;
  });
  return 0;
}
