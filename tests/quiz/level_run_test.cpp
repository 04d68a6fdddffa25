// Whole level runs on the virtual PC with fixture level files and the fixture quiz font, the
// answers typed right or wrong as each test plans: the quiz screen, the milestones and the
// pictures they decide, marks, tunes, counters, the band closing, Esc, the fade-out, the score
// band and the release of the level's memory.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "recorder/level_events.h"
#include "assets/level_table.h"
#include "assets/pictures.h"
#include "gfx/modex.h"
#include "quiz/quiz.h"
#include "screens/screens.h"
#include "quiz_test_support.h"
#include "shell/shell.h"

namespace {

using namespace kbquiztest;

using Dac = std::array<std::array<uint8_t, 3>, 256>;

Dac dac_of(const kbpc::Vga& vga) {
  Dac d{};
  for (int i = 0; i < 256; ++i) d[i] = vga.dac_colour(i);
  return d;
}

struct Note {
  long long hz;
  long long frames;
  bool operator==(const Note&) const = default;
};
using Tune = std::vector<Note>;

// A file event whose name has `part` in it (".BTM": a level picture file).
bool opens_file(const Trace& t, const std::string& part) {
  const auto* file = kbtest::as<kbpc::FileEvent>(t);
  return file && file->name.find(part) != std::string::npos;
}

// The tunes heard: each run of tones up to the speaker going off.

std::vector<Tune> tunes_of(const std::vector<kbtest::At<kbpc::ToneEvent>>& tones) {
  std::vector<Tune> tunes;
  Tune current;
  for (size_t i = 0; i < tones.size(); ++i) {
    const long long hz = tones[i].event.hz;
    if (hz == 0) {
      if (!current.empty()) tunes.push_back(current);
      current.clear();
      continue;
    }
    const uint64_t next = i + 1 < tones.size() ? tones[i + 1].frame : tones[i].frame;
    current.push_back({hz, static_cast<long long>(next - tones[i].frame)});
  }
  return tunes;
}

struct Plan {
  int level = 1;
  char question_type = '1';
  char layout = '2';
  char count_choice = '1';
  std::set<int> wrong;  // questions answered wrong
  int esc_at = -1;      // Esc at this question
  uint32_t memory_limit = 600 * 1024;
};

struct Played {
  int status = -1;
  int right = -1, index = -1, count = -1;
  Dac before_fade{};  // the colours the moment before the fade-out began
  Dac at_end{};
  std::string marks;  // the mark on the shown page when each tune began: A tick, B cross
  std::vector<Tune> tunes;
  bool palettes_released = false;
  std::string benar, dari;  // the counters on the shown page at the end
  int band = -1;            // the band the result screen was shown with
  std::vector<Trace> trace;
  std::string out;
  uint32_t time_at_start = 0;  // rt_time() just before the (first) run
};

int wrong_value(int32_t expected) { return expected == 9999 ? 9998 : expected + 1; }

// The mark at (144, 105) on the shown page: 'A' when exactly the tick's pixels are in its colours,
// 'B' likewise for the cross.
char shown_mark(const kbpc::Vga& vga) {
  int tick = 0, cross = 0, tick_pixels = 0, cross_pixels = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const uint8_t v = shown_pixel(vga, 144 + x, 105 + y);
      tick += v >= 237 && v <= 242 ? 1 : 0;
      cross += v >= 243 && v <= 248 ? 1 : 0;
      tick_pixels += quiz_mark_a[y * 30 + x] != 0 ? 1 : 0;
      cross_pixels += quiz_mark_b[y * 30 + x] != 0 ? 1 : 0;
    }
  }
  if (tick == tick_pixels && cross == 0) return 'A';
  if (cross == cross_pixels && tick == 0) return 'B';
  return '?';
}

// Plays a level as planned. The hooks see the machine while it runs.
Played play(const Plan& plan, const std::function<void(kbpc::Machine&, QuizHost&)>& extra = nullptr,
            int runs = 1, const char* clock = "08:00:00") {
  rom_font();
  TempDir dir;
  dir.write(level_spec(plan.level).file_name, fixture_level_file(plan.level));
  // The result screen after the level plays module music (the module file is missing, so it
  // stays silent) until a key is waiting.
  dir.write("CONFIG.INI", std::string(41, 'c') + std::string("\x07\x00\xF8\x2A", 4));
  kbpc::MachineConfig config;
  config.directory = dir.path();
  config.memory_limit_bytes = plan.memory_limit;
  config.start_time_of_day_seconds = static_cast<uint32_t>(
      std::stoi(std::string(clock, 2)) * 3600 + std::stoi(std::string(clock + 3, 2)) * 60 +
      std::stoi(std::string(clock + 6, 2)));
  kbpc::Machine machine(config);
  QuizHost host(machine);
  Played p;
  host.on_read = [&] {
    if (quiz.question_index == plan.esc_at) {
      host.keys.push_back(esc());
      return;
    }
    const int32_t typed = plan.wrong.count(quiz.question_index) ? wrong_value(quiz.expected_answer)
                                                                : quiz.expected_answer;
    for (const Key& k : answer_keys(typed, plan.layout == '1')) host.keys.push_back(k);
  };
  // Until the level's fade-out begins (colour 255 leaves white), keep its colours; then read
  // the counters off the shown page and give the result screen a key whenever it looks for one.
  bool fading = false, white_seen = false;
  host.on_frame_hook = [&](uint64_t) {
    const kbpc::Vga& vga = machine.vga();
    const auto white = vga.dac_colour(255);
    const bool is_white = white[0] == 63 && white[1] == 63 && white[2] == 63;
    if (is_white) white_seen = true;
    if (fading || !white_seen) return;
    if (is_white) {
      p.before_fade = dac_of(vga);
      return;
    }
    fading = true;
    auto ink = [&](int x, int y) { return shown_pixel(vga, x, y) == 255; };
    p.benar = rom_text_at(202, 19, 2, ink);
    p.dari = rom_text_at(268, 19, 2, ink);
  };
  host.on_poll = [&] {
    if (fading) host.poll_keys.push_back(typed("Space"));
  };
  long long last_hz = 0;
  host.on_trace_hook = [&](const Trace& t) {
    if (opens_file(t, ".BTM")) fading = white_seen = false;
    const auto* tone = kbtest::as<kbpc::ToneEvent>(t);
    if (!tone) return;
    const long long hz = tone->hz;
    if (hz != 0 && last_hz == 0) p.marks += shown_mark(machine.vga());
    last_hz = hz;
  };
  if (extra) extra(machine, host);
  p.status = machine.run([&] {
    set_up_pages();
    use_fixture_quiz_font();
    quiz.options.question_type = static_cast<uint8_t>(plan.question_type);
    quiz.options.layout = static_cast<uint8_t>(plan.layout);
    quiz.options.count_choice = static_cast<uint8_t>(plan.count_choice);
    p.time_at_start = rt_time();
    for (int r = 0; r < runs; ++r) run_level(plan.level);
    p.right = quiz.right_count;
    p.index = quiz.question_index;
    p.count = quiz.question_count;
    p.palettes_released = true;
    for (uint8_t* palette : assets.level_palettes)
      p.palettes_released = p.palettes_released && palette == nullptr;
    return 0;
  });
  p.at_end = dac_of(machine.vga());
  p.tunes = tunes_of(host.events<kbpc::ToneEvent>());
  p.trace = host.trace();
  p.out = host.out();
  p.band = result_screen.band;
  return p;
}

// The three notes of each right tune and the two of each wrong one.
std::set<std::vector<long long>> right_rows(int level) {
  return {{253, 301, 353},
          {253, 383, 331},
          {301, 253, 353},
          {301, level == 1 ? 153 : 253, 353},
          {353, 253, 301}};
}
const std::set<std::vector<long long>> wrong_rows = {
    {353, 153}, {253, 103}, {353, 253}, {253, 353}, {353, 103}};

struct MilestoneCase {
  const char* name;
  Plan plan;
  int right;
  int band;
  std::set<int> coloured;  // pictures in their own colours at the end
  std::set<int> black;     // the others stay white
};

Plan make_plan(int level, char type, char layout, char count, std::set<int> wrong,
               int esc_at = -1) {
  Plan p;
  p.level = level;
  p.question_type = type;
  p.layout = layout;
  p.count_choice = count;
  p.wrong = std::move(wrong);
  p.esc_at = esc_at;
  return p;
}

std::vector<MilestoneCase> milestone_cases() {
  std::set<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  auto without = [&](const std::set<int>& drop) {
    std::set<int> s = all;
    for (int k : drop) s.erase(k);
    return s;
  };
  return {
      {"ten_all_right", make_plan(1, '1', '2', '1', {}), 10, 1, all, {}},
      // Milestones 0 and 3 decide pictures 1 and 10.
      {"ten_two_wrong_type_two",
       make_plan(2, '2', '1', '1', {0, 3}),
       8,
       2,
       without({1, 10}),
       {1, 10}},
      // Every third question a milestone: 27 decides picture 7; 4 and 28 decide nothing.
      {"thirty", make_plan(3, '1', '2', '3', {4, 27, 28}), 27, 2, without({7}), {7}},
      // Every fifth: 45 decides picture 7, 46 nothing, 5 picture 8.
      {"fifty", make_plan(4, '1', '1', '5', {5, 45, 46}), 47, 2, without({7, 8}), {7, 8}},
      // Esc at question 4: milestones 0-3 (pictures 1, 8, 5, 10) decided, the rest stay white.
      {"escape_at_the_fifth", make_plan(1, '2', '2', '1', {2}, 4), 3, 4, {1, 8, 10}, {5}},
      {"escape_at_the_first", make_plan(2, '1', '1', '2', {}, 0), 0, 4, {}, {}},
  };
}

TEST(LevelRun, MilestonesDecideThePicturesMarksTunesAndCounters) {
  for (const MilestoneCase& c : milestone_cases()) {
    SCOPED_TRACE(c.name);
    const Played p = play(c.plan);
    ASSERT_EQ(p.status, 0) << p.out;
    const int count = 10 * (c.plan.count_choice - '0');
    EXPECT_EQ(p.count, count);
    EXPECT_EQ(p.right, c.right);
    EXPECT_EQ(p.index, count) << "Esc counts the rest as asked";

    const LevelSpec& level_row = level_spec(c.plan.level);
    for (int k = 1; k <= 10; ++k) {
      const LevelPicturePlace& place = level_row.pictures[k - 1];
      const int n = level_range_size(place);
      const std::vector<uint8_t> own = fixture_picture_palette(k, n);
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < 3; ++j) {
          const int expected = c.coloured.count(k) ? own[3 * i + j] : c.black.count(k) ? 0 : 63;
          ASSERT_EQ(p.before_fade[place.first + i][j], expected)
              << "picture " << k << " colour " << place.first + i;
        }
      }
    }

    // One mark and one tune per answered question, as the answer was.
    const int answered = c.plan.esc_at >= 0 ? c.plan.esc_at : count;
    std::string marks;
    for (int i = 0; i < answered; ++i) marks += c.plan.wrong.count(i) ? 'B' : 'A';
    EXPECT_EQ(p.marks, marks);
    ASSERT_EQ(p.tunes.size(), static_cast<size_t>(answered));
    for (int i = 0; i < answered; ++i) {
      const Tune& t = p.tunes[i];
      std::vector<long long> hz, frames;
      for (const Note& n : t) {
        hz.push_back(n.hz);
        frames.push_back(n.frames);
      }
      if (c.plan.wrong.count(i)) {
        EXPECT_TRUE(wrong_rows.count(hz)) << "question " << i;
        EXPECT_EQ(frames, (std::vector<long long>{21, 31})) << "question " << i;
      } else {
        EXPECT_TRUE(right_rows(c.plan.level).count(hz)) << "question " << i;
        EXPECT_EQ(frames, (std::vector<long long>{11, 6, 31})) << "question " << i;
      }
    }

    // The end: the final counters shown, everything faded to black, the palettes released.
    EXPECT_EQ(p.benar, (std::to_string(c.right) + "  ").substr(0, 2));
    EXPECT_EQ(p.dari, std::to_string(count));
    EXPECT_EQ(p.band, c.band) << "the result screen's band";
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(p.at_end[i], (std::array<uint8_t, 3>{0, 0, 0})) << "colour " << i;
    }
    EXPECT_TRUE(p.palettes_released);
  }
}

// The notes the level run gives its host tell what was shown and what was judged: each question
// (checked against the arithmetic and the place asked), what the field showed when Enter was
// pressed, right or wrong as the marks were, Esc, and the counters the result screen showed.
TEST(LevelRun, NotesTellEachQuestionAndJudgementAsTheScreenShowedThem) {
  struct Case {
    const char* name;
    Plan plan;
    int runs;
  };
  const Case cases[] = {
      {"level 1, horizontal, 10, two wrong", {1, '1', '2', '1', {2, 5}}, 1},
      {"level 2, type 2, vertical, 20, Esc at 7", {2, '2', '1', '2', {0, 3}, 7}, 1},
      {"level 4, type 2, horizontal, Esc at once", {4, '2', '2', '1', {}, 0}, 1},
      {"level 3, vertical, 10, played twice", {3, '1', '1', '1', {9}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Played p = play(c.plan, nullptr, c.runs);
    ASSERT_EQ(p.status, 0) << p.out;
    const int count = 10 * (c.plan.count_choice - '0');
    const int answered = c.plan.esc_at >= 0 ? c.plan.esc_at : count;

    std::vector<kbrecord::LevelEvent> events;
    int64_t last_tick = -1;
    for (const Trace& t : p.trace) {
      const auto* note = kbtest::as<kbpc::NoteEvent>(t);
      if (!note) continue;
      std::optional<kbrecord::LevelEvent> e = kbrecord::read_level_note(*note);
      ASSERT_TRUE(e) << "a note the front ends read: " << t;
      EXPECT_EQ(kbrecord::level_note(*e), *note);
      EXPECT_GE(note->tick, last_tick) << "notes in clock order";
      last_tick = note->tick;
      events.push_back(*e);
    }
    const size_t per_run = 1 + static_cast<size_t>(c.plan.esc_at >= 0 ? answered + 1 : count) +
                           static_cast<size_t>(answered) + (c.plan.esc_at >= 0 ? 1 : 0) + 1;
    ASSERT_EQ(events.size(), per_run * static_cast<size_t>(c.runs));

    std::string marks;
    for (int run = 0; run < c.runs; ++run) {
      size_t at = per_run * static_cast<size_t>(run);
      const auto& start = std::get<kbrecord::LevelStart>(events[at++]);
      EXPECT_EQ(start, (kbrecord::LevelStart{
                           {c.plan.level, c.plan.question_type - '0', c.plan.layout - '0', count},
                           start.tick}));
      int right = 0;
      for (int i = 0; i < count && i <= answered; ++i) {
        if (i == answered) {
          const auto& q = std::get<kbrecord::QuestionShown>(events[at++]);
          EXPECT_EQ(q.no, i + 1);
          const auto& esc = std::get<kbrecord::LevelEsc>(events[at++]);
          EXPECT_EQ(esc.no, i + 1);
          EXPECT_GE(esc.tick, q.tick);
          break;
        }
        const auto& q = std::get<kbrecord::QuestionShown>(events[at++]);
        const auto& a = std::get<kbrecord::AnswerJudged>(events[at++]);
        EXPECT_EQ(q.no, i + 1);
        const bool multiply = q.op == kbnotes::kOpKali;
        EXPECT_EQ(multiply ? q.a * q.b : q.c * q.b, multiply ? q.c : q.a) << q.soal();
        EXPECT_EQ(q.ditanya == kbnotes::kDitanyaC, c.plan.question_type == '1') << q.soal();
        EXPECT_EQ(q.jawaban_benar, q.ditanya == kbnotes::kDitanyaA   ? q.a
                                   : q.ditanya == kbnotes::kDitanyaB ? q.b
                                                                     : q.c);
        const bool wrong = c.plan.wrong.count(i) > 0;
        EXPECT_EQ(a.no, i + 1);
        EXPECT_EQ(a.jawaban,
                  std::to_string(wrong ? wrong_value(q.jawaban_benar) : q.jawaban_benar));
        EXPECT_EQ(a.benar == 1, !wrong);
        EXPECT_GE(a.tick, q.tick) << "judged after it was shown";
        right += a.benar;
        marks += a.benar ? 'A' : 'B';
      }
      const auto& end = std::get<kbrecord::LevelEnd>(events[at++]);
      EXPECT_EQ(end, (kbrecord::LevelEnd{
                         {right, answered, count, kbnotes::score_band(right, count)}, end.tick}));
      if (run == c.runs - 1) {
        EXPECT_EQ(end.benar, p.right);
        EXPECT_EQ(end.nilai, p.band) << "the result screen's band";
        EXPECT_EQ(p.benar, (std::to_string(end.benar) + "  ").substr(0, 2));
      }
    }
    EXPECT_EQ(marks, p.marks) << "right and wrong as the marks showed";
  }
}

TEST(LevelRun, ScoreBandFromTruncatedPercent) {
  struct Case {
    int right, count, band;
  };
  const Case cases[] = {{10, 10, 1}, {50, 50, 1}, {39, 40, 2}, {8, 10, 2},  {47, 50, 2},
                        {40, 50, 2}, {39, 50, 3}, {6, 10, 3},  {30, 50, 3}, {29, 50, 4},
                        {5, 10, 4},  {0, 10, 4},  {0, 50, 4},  {23, 30, 3}, {24, 30, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(kbnotes::score_band(c.right, c.count), c.band) << c.right << " of " << c.count;
  }
}

// The screen at the first question: colours, header, bevel, divider, background and the ten
// white silhouettes, compared pixel by pixel with a model of the drawing order.
TEST(LevelRun, QuizScreenAtTheFirstQuestion) {
  struct Case {
    int level;
    char layout;
  };
  for (const Case& c : {Case{1, '2'}, Case{2, '1'}, Case{3, '2'}, Case{4, '1'}}) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    Plan plan;
    plan.level = c.level;
    plan.layout = c.layout;
    plan.esc_at = 0;
    bool seen = false;
    std::vector<uint8_t> shown(320 * 240);
    Dac dac{};
    std::string texts[6];
    play(plan, [&](kbpc::Machine& machine, QuizHost& host) {
      host.on_read = [&] {
        if (!seen) {
          seen = true;
          const kbpc::Vga& vga = machine.vga();
          for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) shown[y * 320 + x] = shown_pixel(vga, x, y);
          dac = dac_of(vga);
          auto ink = [&](int x, int y) { return shown_pixel(vga, x, y) == 255; };
          texts[0] = rom_text_at(9, 5, 17, ink);
          texts[1] = rom_text_at(68, 19, 2, ink);
          texts[2] = rom_text_at(190, 5, 5, ink);
          texts[3] = rom_text_at(260, 5, 4, ink);
          texts[4] = rom_text_at(202, 19, 1, ink);
          texts[5] = rom_text_at(268, 19, 1, ink);
        }
        host.keys.push_back(esc());
      };
    });
    ASSERT_TRUE(seen);
    const LevelSpec& level_row = level_spec(c.level);

    // Colours.
    for (int i = 1; i <= 255; ++i) {
      std::array<uint8_t, 3> expected{};
      if (i <= level_row.last_base_colour) {
        expected = {quiz_base_palette[3 * (i - 1)], quiz_base_palette[3 * (i - 1) + 1],
                    quiz_base_palette[3 * (i - 1) + 2]};
      } else if ((i >= level_row.first_white && i <= 236) || i == 255) {
        expected = {63, 63, 63};
      } else if (i >= 237 && i <= 242) {
        expected = {quiz_mark_palette_a[3 * (i - 237)], quiz_mark_palette_a[3 * (i - 237) + 1],
                    quiz_mark_palette_a[3 * (i - 237) + 2]};
      } else if (i >= 243 && i <= 248) {
        expected = {quiz_mark_palette_b[3 * (i - 243)], quiz_mark_palette_b[3 * (i - 243) + 1],
                    quiz_mark_palette_b[3 * (i - 243) + 2]};
      } else if (i == 249) {
        expected = {26, 26, 26};
      } else if (i >= 250 && i <= 254) {
        const int k = i - 250;
        expected = {0, static_cast<uint8_t>(20 + 6 * k), static_cast<uint8_t>(39 + 6 * k)};
      }
      ASSERT_EQ(dac[i], expected) << "colour " << i;
    }

    // Texts of the header.
    EXPECT_EQ(texts[0], "Jumlah Pertanyaan");
    EXPECT_EQ(texts[1], "10");
    EXPECT_EQ(texts[2], "Benar");
    EXPECT_EQ(texts[3], "Dari");
    EXPECT_EQ(texts[4], "0");
    EXPECT_EQ(texts[5], "0");

    // The page in the order it is drawn: background, pictures, header band, bevel, divider.
    std::vector<int> model(320 * 240, 0);
    for (int y = 39; y < 239; ++y)
      for (int x = 0; x < 320; ++x)
        model[y * 320 + x] = quiz_background_picture[(y - 39) * 320 + x];
    for (const LevelPicturePlace& place : level_row.pictures) {
      for (int y = 0; y < place.height; ++y) {
        for (int x = 0; x < place.width; ++x) {
          const uint8_t v = fixture_picture_pixel(place, x, y);
          if (v != 0) model[(place.y + y) * 320 + place.x + x] = v;
        }
      }
    }
    for (int y = 0; y <= 29; ++y)
      for (int x = 0; x < 320; ++x) model[y * 320 + x] = 249;
    const int bevel[10] = {250, 251, 252, 253, 254, 254, 253, 252, 251, 250};
    for (int y = 30; y <= 39; ++y)
      for (int x = 0; x < 320; ++x) model[y * 320 + x] = bevel[y - 30];
    for (int x = 154; x <= 158; ++x)
      for (int y = 0; y <= x - 125; ++y) model[y * 320 + x] = x + 96;
    for (int x = 159; x <= 163; ++x)
      for (int y = 0; y <= 192 - x; ++y) model[y * 320 + x] = 413 - x;

    int compared = 0;
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        // The header lettering (checked above) and the open band are left out.
        const bool lettering = (y >= 5 && y < 13) || (y >= 19 && y < 27);
        const bool band = c.layout == '2' ? (y >= 104 && y <= 134 && x >= 4 && x <= 314)
                                          : (y >= 66 && y <= 174 && x >= 92 && x <= 227);
        if ((lettering && model[y * 320 + x] == 249) || band) continue;
        ASSERT_EQ(shown[y * 320 + x], model[y * 320 + x]) << "x " << x << " y " << y;
        ++compared;
      }
    }
    EXPECT_GT(compared, 50000);
  }
}

// A wrong answer at a milestone darkens its picture step by step to black, touches no other
// colour, and the picture stays black while the later right answers colour theirs.
TEST(LevelRun, WrongMilestonePictureGlidesToBlackAndStaysBlack) {
  Plan plan;
  plan.level = 2;
  plan.layout = '1';
  plan.wrong = {0};
  const LevelPicturePlace& place = level_spec(2).pictures[0];  // picture 1, milestone 0
  std::vector<std::pair<uint64_t, int>> red;                   // frame, red of its first colour
  std::vector<Dac> at_reads;
  Dac at_first_tone{};
  bool tone_seen = false;
  bool started = false;  // the level has read its file
  const Played p = play(plan, [&](kbpc::Machine& machine, QuizHost& host) {
    const auto answer = host.on_read;
    host.on_read = [&, answer] {
      at_reads.push_back(dac_of(machine.vga()));
      answer();
    };
    const auto previous = host.on_frame_hook;
    host.on_frame_hook = [&, previous](uint64_t f) {
      previous(f);
      if (started && quiz.question_index <= 1)
        red.push_back({f, machine.vga().dac_colour(place.first)[0]});
    };
    const auto trace_hook = host.on_trace_hook;
    host.on_trace_hook = [&, trace_hook](const Trace& t) {
      trace_hook(t);
      if (opens_file(t, ".BTM")) started = true;
      if (kbtest::is<kbpc::ToneEvent>(t) && !tone_seen) {
        tone_seen = true;
        at_first_tone = dac_of(machine.vga());
      }
    };
  });
  ASSERT_EQ(p.status, 0);
  ASSERT_EQ(at_reads.size(), 10u);

  // 63 down to 0 one step at a time, each step shown for two frames.
  std::vector<int> values;
  std::vector<uint64_t> since;
  for (const auto& [frame, v] : red) {
    if (values.empty() || values.back() != v) {
      values.push_back(v);
      since.push_back(frame);
    }
  }
  ASSERT_EQ(values.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(values[i], 63 - i);
  for (size_t i = 1; i + 1 < since.size(); ++i)
    EXPECT_EQ(since[i + 1] - since[i], 2u) << "step " << i;

  const Dac& after = at_reads[1];
  for (int i = 0; i < 256; ++i) {
    if (i >= place.first && i <= place.last) {
      EXPECT_EQ(after[i], (std::array<uint8_t, 3>{0, 0, 0})) << "colour " << i;
    } else {
      EXPECT_EQ(after[i], at_first_tone[i]) << "colour " << i << " was touched";
    }
  }
  for (size_t r = 1; r < at_reads.size(); ++r) {
    for (int i = place.first; i <= place.last; ++i) {
      ASSERT_EQ(at_reads[r][i], (std::array<uint8_t, 3>{0, 0, 0})) << "read " << r;
    }
  }
  for (int i = place.first; i <= place.last; ++i) {
    EXPECT_EQ(p.before_fade[i], (std::array<uint8_t, 3>{0, 0, 0}));
  }
}

// After the band has closed, the shown page is the screen as it was at the turn's start (the
// hidden page) again, but for the counters drawn since; a non-milestone question then pauses
// for 60 frames before the next band opens.
TEST(LevelRun, BandClosesBackToTheScreenThenPauses) {
  struct Case {
    int level;
    char layout;
    int closing_steps;
    int opening_steps;
  };
  for (const Case& c : {Case{1, '2', 111, 110}, Case{4, '2', 156, 156}, Case{3, '1', 56, 55}}) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " layout " + c.layout);
    Plan plan;
    plan.level = c.level;
    plan.layout = c.layout;
    plan.count_choice = '2';  // 20 questions: question 1 is no milestone
    plan.esc_at = 2;
    uint64_t tune_end = 0;
    std::vector<uint64_t> reads;
    int differing = -1;
    play(plan, [&](kbpc::Machine& machine, QuizHost& host) {
      const auto answer = host.on_read;
      host.on_read = [&, answer] {
        reads.push_back(machine.frame_count());
        answer();
      };
      const auto trace_hook = host.on_trace_hook;
      host.on_trace_hook = [&, trace_hook](const Trace& t) {
        trace_hook(t);
        if (kbtest::is<kbpc::ToneEvent>(t) && std::get<kbpc::ToneEvent>(t.event).hz == 0 &&
            quiz.question_index == 1)
          tune_end = t.frame;
      };
      const auto frame_hook = host.on_frame_hook;
      host.on_frame_hook = [&, frame_hook](uint64_t f) {
        frame_hook(f);
        if (tune_end == 0 || f != tune_end + c.closing_steps + 30) return;
        differing = 0;
        for (int y = 0; y < 240; ++y) {
          for (int x = 0; x < 320; ++x) {
            if (y >= 19 && y < 27) continue;  // the counters
            differing += page_pixel(machine.vga(), quiz.front_page, x, y) !=
                                 page_pixel(machine.vga(), quiz.back_page, x, y)
                             ? 1
                             : 0;
          }
        }
      };
    });
    EXPECT_EQ(differing, 0);
    ASSERT_GE(reads.size(), 3u);
    // From the end of question 1's tune: closing, 60 frames, the next band's opening.
    EXPECT_EQ(reads[2] - tune_end, static_cast<uint64_t>(c.closing_steps + 60 + c.opening_steps));
  }
}

// Each level run reads its pictures from the file again and gives back all it took: ten runs in
// a tight far-memory limit all finish.
TEST(LevelRun, PicturesReadAtEveryStartAndMemoryReturned) {
  Plan plan;
  plan.level = 1;
  plan.esc_at = 0;
  plan.memory_limit = 12 * 1024;
  const Played p = play(plan, nullptr, 10);
  EXPECT_EQ(p.status, 0);
  int reads = 0;
  for (const Trace& t : p.trace) {
    if (opens_file(t, "L1.BTM")) ++reads;
  }
  EXPECT_EQ(reads, 10);
  EXPECT_TRUE(p.palettes_released);
}

// While the screen is built on the hidden page, the page on display shows only "Tunggu..." in
// white at the bottom.
TEST(LevelRun, TungguShowsWhileTheScreenIsBuiltOnTheHiddenPage) {
  for (int level : {1, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    Plan plan;
    plan.level = level;
    plan.esc_at = 0;
    bool looked = false;
    std::string text;
    std::array<uint8_t, 3> white{};
    int other_pixels = -1;
    play(plan, [&](kbpc::Machine& machine, QuizHost& host) {
      const auto trace_hook = host.on_trace_hook;
      host.on_trace_hook = [&, trace_hook](const Trace& t) {
        trace_hook(t);
        // The level file is opened after the background has been drawn.
        if (looked || !opens_file(t, ".BTM")) return;
        looked = true;
        const kbpc::Vga& vga = machine.vga();
        auto ink = [&](int x, int y) { return shown_pixel(vga, x, y) == 255; };
        text = rom_text_at(123, 230, 9, ink);
        white = vga.dac_colour(255);
        other_pixels = 0;
        for (int y = 0; y < 240; ++y) {
          for (int x = 0; x < 320; ++x) {
            const bool in_text = x >= 123 && x < 123 + 72 && y >= 230 && y < 238;
            const uint8_t v = shown_pixel(vga, x, y);
            if (v != 0 && !(in_text && v == 255)) ++other_pixels;
          }
        }
      };
    });
    ASSERT_TRUE(looked);
    EXPECT_EQ(text, "Tunggu...");
    EXPECT_EQ(white, (std::array<uint8_t, 3>{63, 63, 63}));
    EXPECT_EQ(other_pixels, 0) << "the screen is drawn on the hidden page";
  }
}

// After the last turn 20 frames pass, then every colour falls by one a step, each step shown for
// three frames, and the result screen starts after the step that changes nothing.
TEST(LevelRun, FadeOutAfterTwentyFramesThreeFramesAStep) {
  Plan plan;
  plan.level = 3;
  plan.esc_at = 0;
  uint64_t esc_read = 0;
  uint64_t result_screen_at = 0;
  bool started = false;
  std::vector<std::pair<uint64_t, int>> changes;  // frame, red of colour 255 from then on
  play(plan, [&](kbpc::Machine& machine, QuizHost& host) {
    const auto answer = host.on_read;
    host.on_read = [&, answer] {
      if (esc_read == 0) esc_read = machine.frame_count();
      answer();
    };
    const auto frame_hook = host.on_frame_hook;
    host.on_frame_hook = [&, frame_hook](uint64_t f) {
      frame_hook(f);
      if (esc_read == 0 || result_screen_at != 0) return;
      const int red = machine.vga().dac_colour(255)[0];
      if (changes.empty() || changes.back().second != red) changes.push_back({f, red});
    };
    const auto trace_hook = host.on_trace_hook;
    host.on_trace_hook = [&, trace_hook](const Trace& t) {
      trace_hook(t);
      if (opens_file(t, ".BTM")) started = true;
      if (started && esc_read != 0 && result_screen_at == 0 && opens_file(t, "CONFIG.INI")) {
        result_screen_at = t.frame;
      }
    };
  });
  // A colour loaded during frame f is first seen at the start of frame f + 1.
  ASSERT_EQ(changes.size(), 64u);  // white when the turn ended, then 62 down to 0
  EXPECT_EQ(changes[0].second, 63);
  for (size_t i = 1; i < changes.size(); ++i) {
    EXPECT_EQ(changes[i].second, 63 - static_cast<int>(i)) << "step " << i;
    EXPECT_EQ(changes[i].first - 1 - esc_read, 20 + 3 * i) << "step " << i;
  }
  // The last pass changes nothing but still waits its three frames.
  EXPECT_EQ(result_screen_at, changes.back().first - 1 + 3);
}

// A run seeds the generator with the time of day in seconds, low 16 bits.
TEST(LevelRun, SeedsFromTheTimeOfDay) {
  for (const char* clock : {"08:00:00", "13:07:41", "23:59:59"}) {
    Plan plan;
    plan.esc_at = 0;
    const Played p = play(
        plan, [&](kbpc::Machine&, QuizHost&) {}, 1, clock);
    // The seed before the level file is read is the level's (the result screen seeds again).
    long long seed = -1;
    for (const Trace& t : p.trace) {
      if (kbtest::is<kbpc::FileEvent>(t)) break;
      if (const auto* s = kbtest::as<kbpc::SeedEvent>(t)) seed = s->value;
    }
    EXPECT_EQ(seed, p.time_at_start & 0xFFFF) << clock;
  }
}

}  // namespace
