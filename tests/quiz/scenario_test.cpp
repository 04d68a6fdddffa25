// A whole level played through kalibagi-headless with the built fonts and level files. A first
// run leaves the level at once and gives the seed the level starts from (the same in every run
// with the same keys up to there); the answers are then computed with the program's own
// generator and typed, two of them wrong on purpose. The tunes heard, the final counters and
// the pictures decided are read back from the trace and the shown frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "assets/level_table.h"
#include "assets/pictures.h"
#include "recorder/level_events.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "quiz/quiz.h"
#include "quiz_test_support.h"
#include "scenario/scenario.h"

namespace {

namespace sc = kbscenario;

// CONFIG.INI for a Sound Blaster at 11000 samples a second: no speaker music after the level.
const std::string config_sound_blaster = std::string(41, 'c') + std::string("\x07\x00\xF8\x2A", 4);

// The opening rests until a key or for 1800 frames: the first key waits it out. Then the menus:
// level 1, "A x B = ?", horizontal, 10 questions.
const std::string menu_keys = "+2200 1 1 2 1";
// A key typed while a turn plays its tune is dropped when the next question comes, so each
// answer after the first waits for the next question.
const std::string next_question = " +700";
// After the level: the result screen and the try-again menu are left with T, then 9 ends the
// program at the difficulty menu.
const std::string closing_keys = " +800 T +100 T +100 9";

struct LevelFile {
  std::vector<std::vector<uint8_t>> palettes;  // per picture, 3 bytes a colour
  std::vector<std::vector<uint8_t>> pixels;
};

LevelFile read_level_file(const std::string& bytes, int level) {
  LevelFile f;
  size_t at = 41;
  auto byte = [&]() { return static_cast<uint8_t>(bytes.at(at++)); };
  for (int k = 0; k < 10; ++k) {
    const int n = byte();
    std::vector<uint8_t> palette;
    palette.reserve(3 * n);
    for (int i = 0; i < 3 * n; ++i) palette.push_back(byte());
    const int w = byte() | (byte() << 8);
    const int h = byte() | (byte() << 8);
    const LevelPicturePlace& place = level_spec(level).pictures[k];
    EXPECT_EQ(w, place.width);
    EXPECT_EQ(h, place.height);
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) pixels.push_back(byte());
    f.palettes.push_back(palette);
    f.pixels.push_back(pixels);
  }
  return f;
}

// The seed of the level: the seed event just before the level file is opened.
int64_t level_seed(const sc::Result& r) {
  int64_t seed = -1;
  for (const sc::Event& e : r.trace) {
    if (const auto* s = kbtest::as<kbpc::SeedEvent>(e)) seed = s->value;
    const auto* file = kbtest::as<kbpc::FileEvent>(e);
    if (file && file->name == "L1.BTM") return seed;
  }
  return -1;
}

struct Tune {
  std::vector<int64_t> hz;
  uint64_t end_frame = 0;
};

std::vector<Tune> tunes_of(const sc::Result& r) {
  std::vector<Tune> tunes;
  Tune current;
  for (const auto& e : r.events<kbpc::ToneEvent>()) {
    if (e.event.hz != 0) {
      current.hz.push_back(e.event.hz);
    } else if (!current.hz.empty()) {
      current.end_frame = e.frame;
      tunes.push_back(current);
      current = Tune{};
    }
  }
  return tunes;
}

// 6-bit colour of a shown pixel, or -1 when its three components are not all the same 6-bit
// value widened.
std::array<int, 3> six_bit(uint32_t rgb) {
  return {static_cast<int>((rgb >> 16) & 0xFF) >> 2, static_cast<int>((rgb >> 8) & 0xFF) >> 2,
          static_cast<int>(rgb & 0xFF) >> 2};
}

TEST(QuizScenario, AWholeLevelTypedFromTheGeneratorGivesItsCountersAndPictures) {
  kbquiztest::rom_font();
  const std::set<int> wrong = {3, 7};

  // 1. The seed.
  sc::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM"};
  dir.write_file("CONFIG.INI", config_sound_blaster);
  sc::Run probe;
  probe.keys = menu_keys + " Esc" + closing_keys;
  const sc::Result first = sc::run_program(dir, probe);
  ASSERT_EQ(first.status, 0) << first.err;
  const int64_t seed = level_seed(first);
  ASSERT_GE(seed, 0);

  // 2. The answers, drawn as the level will draw them: each question, then its tune.
  std::vector<int32_t> answers;
  {
    kbpc::Machine machine(kbpc::MachineConfig{});
    machine.run([&] {
      rt_srand(static_cast<uint32_t>(seed));
      QuestionHistory history{};
      for (int i = 0; i < 10; ++i) {
        const Question q = generate_question(1, history, i);
        answers.push_back(wrong.count(i) ? q.result + 1 : q.result);
        random_below(50);
      }
      return 0;
    });
  }
  std::string keys = menu_keys;
  for (size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) keys += next_question;
    for (char c : std::to_string(answers[i])) keys += std::string(" ") + c;
    keys += " Enter";
  }
  keys += closing_keys;

  sc::Run play;
  play.keys = keys;
  const sc::Result played = sc::run_program(dir, play);
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(level_seed(played), seed);
  std::vector<Tune> tunes = tunes_of(played);
  ASSERT_GE(tunes.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(tunes[i].hz.size(), wrong.count(i) ? 2u : 3u) << "question " << i;
  }

  // 3. The screen between the last milestone and the fade-out: after the last tune, 111 frames
  // of band closing, picture 7 gliding into its colours two frames a step, then 20 frames.
  const LevelFile level = read_level_file(dir.read_file("L1.BTM"), 1);
  const LevelPicturePlace& seventh = level_spec(1).pictures[6];
  int lowest = 63;
  for (int i = 0; i < 3 * level_range_size(seventh); ++i) {
    lowest = std::min<int>(lowest, level.palettes[6][i]);
  }
  const uint64_t shot = tunes[9].end_frame + 111 + 2 * (63 - lowest) + 10;
  // 4. Well inside the result screen: after those 20 frames the fade-out (at most 64 steps of
  // three frames), and long before the key that ends the screen.
  const uint64_t result_shot = shot + 10 + 64 * 3 + 60;
  sc::Run look = play;
  look.screenshot_frames = {shot, result_shot};
  const sc::Result seen = sc::run_program(dir, look);
  ASSERT_EQ(seen.status, 0) << seen.err;
  const sc::Image& image = seen.screenshots.at(shot);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 240);

  auto ink = [&](int x, int y) { return image.at(x, y) == 0xFFFFFFu; };
  EXPECT_EQ(kbquiztest::rom_text_at(202, 19, 2, ink), "8 ") << "Benar";
  EXPECT_EQ(kbquiztest::rom_text_at(268, 19, 2, ink), "10") << "Dari";
  EXPECT_EQ(kbquiztest::rom_text_at(68, 19, 2, ink), "10") << "Jumlah Pertanyaan";

  // Milestones 3 and 7 (wrong) decided pictures 10 and 2: black; the others their colours.
  for (int k = 1; k <= 10; ++k) {
    const LevelPicturePlace& place = level_spec(1).pictures[k - 1];
    const bool black = k == 10 || k == 2;
    int checked = 0;
    for (int y = std::max(0, 40 - place.y); y < place.height; ++y) {  // below the bevel
      for (int x = 0; x < place.width; ++x) {
        const uint8_t v = level.pixels[k - 1][y * place.width + x];
        if (v == 0) continue;
        const std::array<int, 3> got = six_bit(image.at(place.x + x, place.y + y));
        const std::vector<uint8_t>& pal = level.palettes[k - 1];
        const int i = v - place.first;
        const std::array<int, 3> want = black ? std::array<int, 3>{0, 0, 0}
                                              : std::array<int, 3>{pal[3 * i], pal[3 * i + 1],
                                                                   pal[3 * i + 2]};
        ASSERT_EQ(got, want) << "picture " << k << " at " << x << "," << y;
        ++checked;
      }
    }
    EXPECT_GT(checked, 100) << "picture " << k;
  }

  // 8 of 10 is band 2: the result screen shows the second-place figure in its own colours, at
  // one of the rows of its bounce.
  const sc::Image& result = seen.screenshots.at(result_shot);
  int figure_row = -1;
  for (int y0 : {72, 65, 62}) {
    bool all = true;
    for (int y = 0; y < 123 && all; ++y) {
      for (int x = 0; x < 58 && all; ++x) {
        const uint8_t v = second_place_figure[y * 58 + x];
        if (v == 0) continue;
        const uint8_t* c = &figure_palette_band2[3 * (v - 100)];
        all = six_bit(result.at(71 + x, y0 + y)) == std::array<int, 3>{c[0], c[1], c[2]};
      }
    }
    if (all) figure_row = y0;
  }
  EXPECT_NE(figure_row, -1) << "the band 2 figure on the result screen";
}

// The column layout (Menurun) takes the units digit first, as a sum is written on paper: each
// new digit appears on the left of those typed, and Backspace removes that leftmost, newest
// digit. So 27 is typed 7 then 2; typed the way it is read, 2 then 7, it answers 72. On one line
// (Mendatar) digits stand in the order typed. For each layout a probe run answering 0 to every
// question shows the level's questions; the first start time from 08:00:00 on whose level asks
// for 27 is played again with each way of typing it.
TEST(QuizScenario, TheColumnLayoutTakesTheUnitsDigitFirst) {
  using kbrecord::AnswerJudged;
  using kbrecord::QuestionShown;
  sc::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L2.BTM"};
  dir.write_file("CONFIG.INI", config_sound_blaster);
  auto level_events = [](const sc::Result& r) {
    std::vector<kbrecord::LevelEvent> found;
    for (const auto& note : r.events<kbpc::NoteEvent>()) {
      if (auto e = kbrecord::read_level_note(note.event)) found.push_back(*e);
    }
    return found;
  };
  // Level 2 (Puluhan, results 10-99), "A x B = ?", the layout, 10 questions.
  auto menu_keys_of = [](char layout) { return std::string("+2200 2 1 ") + layout + " 1"; };

  struct Case {
    char layout;        // '1' Menurun, '2' Mendatar
    const char* keys;   // typed at the question of 27
    const char* typed;  // the answer field at Enter, as read
    bool right;
  };
  const Case cases[] = {
      {'1', "7 2", "27", true},
      {'1', "2 7", "72", false},
      {'1', "7 9 Backspace 2", "27", true},
      {'1', "2 Backspace 7 2", "27", true},
      {'2', "2 7", "27", true},
      {'2', "7 2", "72", false},
      {'2', "2 9 Backspace 7", "27", true},
  };
  struct Found {
    std::string clock;
    int number = 0;  // the question whose answer is 27
  };
  std::map<char, Found> found;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("layout ") + c.layout + ": " + c.keys);
    if (found.count(c.layout) == 0) {
      Found f;
      for (int second = 0; second < 60 && f.number == 0; ++second) {
        f.clock = "08:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second);
        sc::Run probe;
        probe.options = {"--clock", f.clock};
        probe.keys = menu_keys_of(c.layout);
        for (int i = 0; i < 10; ++i) probe.keys += " 0 Enter" + next_question;
        probe.keys += closing_keys;
        const sc::Result r = sc::run_program(dir, probe);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const kbrecord::LevelEvent& e : level_events(r)) {
          const auto* q = std::get_if<QuestionShown>(&e);
          if (q && q->jawaban_benar == 27) {
            f.number = q->no;
            break;
          }
        }
      }
      ASSERT_NE(f.number, 0) << "no level of the first minute asks for 27";
      found[c.layout] = f;
    }
    const Found& f = found[c.layout];
    SCOPED_TRACE("--clock " + f.clock + ", question " + std::to_string(f.number));
    sc::Run play;
    play.options = {"--clock", f.clock};
    play.keys = menu_keys_of(c.layout);
    for (int i = 1; i < f.number; ++i) play.keys += " 0 Enter" + next_question;
    play.keys += " " + std::string(c.keys);
    play.keys += " Enter" + next_question + " Esc" + closing_keys;
    const sc::Result r = sc::run_program(dir, play);
    ASSERT_EQ(r.status, 0) << r.err;
    const QuestionShown* asked = nullptr;
    const AnswerJudged* judged = nullptr;
    const std::vector<kbrecord::LevelEvent> events = level_events(r);
    for (const kbrecord::LevelEvent& e : events) {
      const auto* q = std::get_if<QuestionShown>(&e);
      if (q && q->no == f.number) asked = q;
      const auto* a = std::get_if<AnswerJudged>(&e);
      if (a && a->no == f.number) judged = a;
    }
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->jawaban_benar, 27) << asked->soal();
    ASSERT_NE(judged, nullptr) << "question " << f.number << " was not judged";
    EXPECT_EQ(judged->jawaban, c.typed);
    EXPECT_EQ(judged->benar, c.right);
  }
}

}  // namespace
