// The set-up dialogs on the virtual PC: typing with the 550 Hz beep, the answer rules, the bytes
// of CONFIG.INI and the blank black screen they leave.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "machine_run.h"
#include "platform/pc.h"
#include "setup/setup.h"

namespace {

using kbtest::Key;

struct Line {
  std::string text;
  int column;
  int row;
  int colour;
  int pause;
};

const std::vector<Line> cpu_lines = {
    {"Komputer jenis apa yang anda miliki ?", 22, 7, 4, 30},
    {"1) 286", 32, 10, 3, 0},
    {"2) 386", 32, 12, 2, 0},
    {"3) 486", 32, 14, 6, 30},
    {"Gunakan tombol angka 1, 2 atau 3 untuk memilih", 18, 24, 7, 30},
    {"Pilihan Anda : [ ]", 32, 18, 5, 0},
};
const std::vector<Line> sound_lines = {
    {"Peralatan Suara apa yang anda miliki ?", 22, 7, 4, 30},
    {"1) PC Speaker", 32, 10, 3, 0},
    {"2) DAC pada LPT1", 32, 12, 2, 0},
    {"3) Sound Blaster", 32, 14, 6, 30},
    {"Gunakan tombol angka 1, 2 atau 3 untuk memilih", 18, 24, 7, 30},
    {"Pilihan Anda : [ ]", 32, 18, 5, 0},
};

struct DialogRun {
  int status = 0;
  std::vector<uint8_t> config;
  bool config_exists = false;
  std::vector<std::string> screen;
  int cursor_column = 0;
  int cursor_row = 0;
  kbpc::ShownFrame frame;
  std::vector<kbtest::Event> trace;
  std::string out;
  uint16_t cpu = 0;
  uint16_t sound = 0;
};

// Runs the dialogs alone in an empty directory with the keys given.
DialogRun run_dialogs(const std::vector<Key>& keys,
                      const std::function<void(kbpc::Machine&)>& on_read = {},
                      const std::function<void(kbtest::TempDir&)>& prepare = {}) {
  kbtest::TempDir dir;
  if (prepare) prepare(dir);
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  kbtest::Recorder recorder(machine);
  recorder.add(keys);
  if (on_read) recorder.on_read_hook = [&] { on_read(machine); };
  DialogRun run;
  run.status = machine.run([] {
    bios_set_video_mode(3);
    run_setup_dialogs();
    return 0;
  });
  run.config_exists = std::filesystem::is_regular_file(dir / "CONFIG.INI");
  if (run.config_exists) run.config = kbtest::read_bytes(dir / "CONFIG.INI");
  run.screen = machine.text_screen();
  run.cursor_column = machine.cursor_column();
  run.cursor_row = machine.cursor_row();
  machine.render_shown_frame(run.frame);
  run.trace = recorder.trace();
  run.out = recorder.out();
  run.cpu = setup.cpu_choice;
  run.sound = setup.sound_choice;
  return run;
}

std::vector<Key> keys_of(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(c == '\n' ? kbtest::enter() : kbtest::ch(c));
  return keys;
}

struct AnswerCase {
  const char* name;
  std::vector<Key> keys;
  uint16_t cpu;
  uint16_t sound;
  std::vector<uint8_t> words;  // bytes 41-44
  int bells;
};

std::vector<AnswerCase> answer_cases() {
  using namespace kbtest;
  return {
      {"speaker_286", keys_of("1\n1\n"), '1', '1', {0x00, 0x00, 0x10, 0x27}, 0},
      {"dac_386", keys_of("2\n2\n"), '2', '2', {0x01, 0x00, 0xF8, 0x2A}, 0},
      {"blaster_486", keys_of("3\n3\n"), '3', '3', {0x07, 0x00, 0xE0, 0x2E}, 0},
      {"speaker_486", keys_of("3\n1\n"), '3', '1', {0x00, 0x00, 0xE0, 0x2E}, 0},
      {"blaster_286", keys_of("1\n3\n"), '1', '3', {0x07, 0x00, 0x10, 0x27}, 0},
      // Enter before a digit, wrong digits, letters, Escape and an arrow key (two bytes, two
      // rings) only ring; the last digit typed wins; Enter opens the sound dialog and a second
      // Enter there rings again.
      {"bad_keys_then_last_digit_wins",
       {enter(), ch('4'), ch('0'), ch('a'), esc(), left(), ch('2'), ch('3'), enter(), enter(),
        ch('1'), ch('2'), enter()},
       '3',
       '2',
       {0x01, 0x00, 0xE0, 0x2E},
       8},
      // Keys typed while the dialogs are still being typed wait and answer when the loop starts.
      {"typed_ahead",
       {at_frame(20, ch('2')), at_frame(21, enter()), at_frame(1000, ch('3')),
        at_frame(1001, enter())},
       '2',
       '3',
       {0x07, 0x00, 0xF8, 0x2A},
       0},
  };
}

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, StoreTheLastDigitAndWriteTheFortyFiveBytes) {
  const AnswerCase& c = GetParam();
  const DialogRun run = run_dialogs(c.keys);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.cpu, c.cpu);
  EXPECT_EQ(run.sound, c.sound);
  ASSERT_TRUE(run.config_exists);
  ASSERT_EQ(run.config.size(), 45u);
  EXPECT_EQ(std::vector<uint8_t>(run.config.begin() + 41, run.config.end()), c.words);
  int bells = 0;
  for (const auto& e : run.trace) bells += kbtest::is<kbpc::BellEvent>(e) ? 1 : 0;
  EXPECT_EQ(bells, c.bells);
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Pairs, Answers, testing::ValuesIn(answer_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetupDialogs, TheNoticeIsTheSameFixedTextEveryTime) {
  const DialogRun a = run_dialogs(keys_of("1\n1\n"));
  const DialogRun b = run_dialogs(keys_of("3\n2\n"));
  ASSERT_EQ(a.config.size(), 45u);
  ASSERT_EQ(b.config.size(), 45u);
  EXPECT_EQ(std::vector<uint8_t>(a.config.begin(), a.config.begin() + 41),
            std::vector<uint8_t>(b.config.begin(), b.config.begin() + 41));
}

// Each typed character: the tone starts at 550 Hz, stops two frames later, and the next
// character follows five frames after that (plus the line's pause).
TEST(SetupDialogs, EveryTypedCharacterBeepsAt550HzOnTheFrameSchedule) {
  const DialogRun run = run_dialogs(keys_of("1\n1\n"));
  std::vector<kbtest::At<kbpc::ToneEvent>> tones;
  for (const auto& e : run.trace) {
    if (const auto* tone = std::get_if<kbpc::ToneEvent>(&e.event))
      tones.push_back({e.frame, *tone});
  }
  int characters = 0;
  for (const auto* lines : {&cpu_lines, &sound_lines}) {
    for (const Line& l : *lines) characters += static_cast<int>(l.text.size());
  }
  ASSERT_EQ(tones.size(), 2u * characters);
  for (size_t i = 0; i < tones.size(); i += 2) {
    EXPECT_EQ(tones[i].event.hz, 550) << i;
    EXPECT_EQ(tones[i + 1].event.hz, 0) << i;
    EXPECT_EQ(tones[i + 1].frame - tones[i].frame, 2u) << i;
  }
  // Within one dialog the starts follow the schedule exactly.
  size_t index = 0;
  for (const auto* lines : {&cpu_lines, &sound_lines}) {
    uint64_t expected = tones[index].frame;
    for (const Line& l : *lines) {
      for (size_t k = 0; k < l.text.size(); ++k) {
        EXPECT_EQ(tones[index].frame, expected) << "character " << k << " of " << l.text;
        expected += 7;
        index += 2;
      }
      expected += l.pause;
    }
  }
}

// What the dialog shows while it waits for the answer, and what changes as keys arrive.
TEST(SetupDialogs, TheBracketIsTheOnlyPlaceTheAnswerLoopChanges) {
  struct Seen {
    std::vector<std::string> screen;
    int column;
    int row;
    kbpc::ShownFrame frame;
  };
  std::vector<Seen> seen;
  const DialogRun run = run_dialogs(
      {kbtest::enter(), kbtest::ch('2'), kbtest::ch('x'), kbtest::ch('3'), kbtest::enter(),
       kbtest::ch('1'), kbtest::enter()},
      [&](kbpc::Machine& m) {
        Seen s{m.text_screen(), m.cursor_column(), m.cursor_row(), {}};
        m.render_shown_frame(s.frame);
        seen.push_back(s);
      });
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(seen.size(), 7u);
  // Digits shown in the bracket at each read of the processor dialog, then the sound dialog.
  const char bracket[] = {' ', ' ', '2', '2', '3', ' ', '1'};
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].column, 48);
    EXPECT_EQ(seen[i].row, 18);
    const auto& lines = i < 5 ? cpu_lines : sound_lines;
    std::vector<std::string> expected(25, kbtest::blank_line());
    for (const Line& l : lines) expected[l.row - 1].replace(l.column - 1, l.text.size(), l.text);
    expected[17][47] = bracket[i];
    EXPECT_EQ(seen[i].screen, expected);
  }

  // Colours: the blue screen, each line in its own colour, the answer digit in magenta.
  const auto colours = kbtest::text_colours();
  const auto cell_colours = [&](const kbpc::ShownFrame& f, int column, int row) {
    std::set<uint32_t> found;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 9; ++x)
        found.insert(f.rgb[((row - 1) * 16 + y) * f.width + (column - 1) * 9 + x]);
    }
    return found;
  };
  const kbpc::ShownFrame& first = seen[0].frame;
  ASSERT_EQ(first.width, 720);
  EXPECT_EQ(cell_colours(first, 1, 1), std::set<uint32_t>{colours[1]});
  EXPECT_EQ(cell_colours(first, 80, 25), std::set<uint32_t>{colours[1]});
  for (const Line& l : cpu_lines) {
    EXPECT_EQ(cell_colours(first, l.column, l.row),
              (std::set<uint32_t>{colours[1], colours[l.colour]}))
        << l.text;
  }
  EXPECT_EQ(cell_colours(seen[2].frame, 48, 18), (std::set<uint32_t>{colours[1], colours[5]}));
}

TEST(SetupDialogs, LeaveTheWholeScreenBlankAndBlack) {
  const DialogRun run = run_dialogs(keys_of("2\n3\n"));
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.screen, std::vector<std::string>(25, kbtest::blank_line()));
  EXPECT_EQ(run.cursor_column, 21);
  EXPECT_EQ(run.cursor_row, 25);
  const auto colours = kbtest::text_colours();
  ASSERT_EQ(run.frame.rgb.size(), 720u * 400u);
  for (size_t i = 0; i < run.frame.rgb.size(); ++i) {
    if (run.frame.rgb[i] != colours[0]) {
      ADD_FAILURE() << "pixel " << i % 720 << "," << i / 720 << " is not black";
      break;
    }
  }
}

// A CONFIG.INI that cannot be created (here a directory of that name) ends the program at the
// dialog's cursor with the message and status 1; nothing is written.
TEST(SetupDialogs, ACONFIGINIThatCannotBeCreatedEndsWithTheMessageAtTheCursor) {
  const DialogRun run = run_dialogs(keys_of("1\n2\n"), {}, [&](kbtest::TempDir& dir) {
    std::filesystem::create_directory(dir / "CONFIG.INI");
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(run.config_exists);
  EXPECT_EQ(run.out, "Tidak dapat menulis file CONFIG.INI...");
  // The message starts at the bracket, where the cursor stood for the answer, and wraps at
  // the right edge.
  EXPECT_EQ(run.screen[17].substr(31), "Pilihan Anda : [Tidak dapat menulis file CONFIG.I");
  EXPECT_EQ(run.screen[18], kbtest::screen_line("NI..."));
  EXPECT_EQ(run.screen[6].substr(21, 38), "Peralatan Suara apa yang anda miliki ?");
}

}  // namespace
