// The record through kalibagi-headless: levels played from a key script with --record, the rows
// read back and held against the trace's level events of the same run (the questions as shown,
// the digits typed, right or wrong, the counts and the band the result screen was given), and
// the pupil picker run before the drill from a class list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "recorder/level_events.h"
#include "recorder/recorder.h"
#include "record_test_support.h"
#include "scenario/scenario.h"

namespace {

namespace sc = kbscenario;
namespace fs = std::filesystem;
using kbrecordtest::Csv;
using kbrecordtest::read_csv;

// CONFIG.INI for a Sound Blaster: no speaker music after a level.
const std::string config_sound_blaster = std::string(41, 'c') + std::string("\x07\x00\xF8\x2A", 4);

// The opening waited out, then the menus: level, question type, layout, count.
std::string menus(const std::string& choices) { return "+2200 " + choices; }
// Each answer after the first waits for its question.
const std::string next_question = " +700";

// Answers typed (digits and Enter), or Esc, each at its question.
std::string answers(const std::vector<std::string>& typed) {
  std::string keys;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (i > 0) keys += next_question;
    if (typed[i] == "Esc") {
      keys += " Esc";
      continue;
    }
    for (char c : typed[i]) keys += std::string(" ") + c;
    keys += " Enter";
  }
  return keys;
}

// The level events of a run's trace, in order.
std::vector<kbrecord::LevelEvent> level_events(const sc::Result& r) {
  std::vector<kbrecord::LevelEvent> out;
  for (const auto& n : r.events<kbpc::NoteEvent>()) {
    if (auto e = kbrecord::read_level_note(n.event)) out.push_back(*e);
  }
  return out;
}

// The record's rows as the trace's level events say they must be: the rows of each level in
// order, each answer row from its question and its judgement.
struct Expected {
  std::vector<std::vector<std::string>> levels;   // tingkat..akhir (without mulai, murid, detik)
  std::vector<std::vector<std::string>> answers;  // no..ditanya (without the times)
};

Expected expected_rows(const std::vector<kbrecord::LevelEvent>& events) {
  Expected x;
  std::optional<kbrecord::LevelStart> start;
  std::optional<kbrecord::QuestionShown> question;
  int answered = 0, right = 0;
  bool esc = false;
  for (const kbrecord::LevelEvent& e : events) {
    if (const auto* s = std::get_if<kbrecord::LevelStart>(&e)) {
      start = *s;
      answered = right = 0;
      esc = false;
    } else if (const auto* q = std::get_if<kbrecord::QuestionShown>(&e)) {
      question = *q;
    } else if (const auto* a = std::get_if<kbrecord::AnswerJudged>(&e)) {
      ++answered;
      right += a->benar;
      x.answers.push_back({std::to_string(start->tingkat), std::to_string(start->jenis),
                           std::to_string(start->susunan), std::to_string(a->no), question->soal(),
                           std::to_string(question->jawaban_benar), a->jawaban,
                           a->benar ? "ya" : "tidak", std::to_string(question->a),
                           question->op == kbnotes::kOpKali ? "x" : ":",
                           std::to_string(question->b), std::to_string(question->c),
                           std::string(1, kbrecord::ditanya_letter(question->ditanya))});
    } else if (std::holds_alternative<kbrecord::LevelEsc>(e)) {
      esc = true;
    } else if (const auto* end = std::get_if<kbrecord::LevelEnd>(&e)) {
      EXPECT_EQ(end->dijawab, answered);
      EXPECT_EQ(end->benar, right);
      x.levels.push_back({std::to_string(start->tingkat), std::to_string(start->jenis),
                          std::to_string(start->susunan), std::to_string(start->jumlah_soal),
                          std::to_string(answered), std::to_string(right),
                          std::to_string(end->nilai), esc ? "esc" : "selesai"});
    }
  }
  return x;
}

std::vector<std::string> columns(const std::vector<std::string>& row, size_t from, size_t to) {
  return std::vector<std::string>(row.begin() + static_cast<long>(from),
                                  row.begin() + static_cast<long>(to));
}

// The columns for spreadsheets (tanggal, jam, persepuluh_detik) against the stamp and the seconds
// of the same row.
void expect_spreadsheet_columns(const std::string& stamp, const std::string& detik,
                                const std::vector<std::string>& got) {
  std::string tenths = detik;
  tenths.erase(tenths.find('.'), 1);
  EXPECT_EQ(got, (std::vector<std::string>{stamp.substr(0, 10), stamp.substr(11, 8),
                                           std::to_string(std::stoll(tenths))}))
      << stamp << " " << detik;
}

TEST(RecordScenario, LevelsTryAgainAndEscAreRowsThatMatchWhatWasShownAndTyped) {
  sc::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM", "L2.BTM"};
  dir.write_file("CONFIG.INI", config_sound_blaster);
  kbtest::TempDir record;

  // 1. A probe: the questions of the first level (they do not depend on what is typed).
  const std::string first_menus = menus("1 1 2 1");
  const std::string tail = " +800 T +100 T +100 9";
  sc::Run probe;
  probe.keys = first_menus + answers({"Esc"}) + tail;
  const sc::Result first = sc::run_program(dir, probe);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto probe_events = level_events(first);
  ASSERT_GE(probe_events.size(), 2u);
  const auto question = std::get<kbrecord::QuestionShown>(probe_events[1]);

  // 2. The play: level 1 to its end, the first answer right (with a leading zero) and the others
  // 1; a try-again left with Esc at its third question; then level 2, type 2, vertical, left
  // with Esc at once.
  std::vector<std::string> typed(10, "1");
  typed[0] = "0" + std::to_string(question.jawaban_benar);
  sc::Run play;
  play.keys = first_menus + answers(typed) + " +800 T +100 Y" + answers({"3", "4", "Esc"}) +
              " +800 T +100 T +100 " + "2 2 1 1" + answers({"Esc"}) + tail;
  play.options = {"--record", record.path().string(), "--pupil", "=Siti, \"Nur\"\tAini"};
  const sc::Result r = sc::run_program(dir, play);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::vector<kbrecord::LevelEvent> events = level_events(r);
  ASSERT_EQ(std::get<kbrecord::QuestionShown>(events.at(1)), question)
      << "the first level asks as the probe's did";
  const Expected want = expected_rows(events);
  ASSERT_EQ(want.levels.size(), 3u);
  ASSERT_EQ(want.answers.size(), 12u);

  const Csv levels = read_csv(record.path() / kbrecord::kLevelFile);
  const Csv judged = read_csv(record.path() / kbrecord::kAnswerFile);
  EXPECT_TRUE(levels.bom);
  EXPECT_TRUE(judged.bom);
  EXPECT_EQ(levels.header, (std::vector<std::string>{
                               "mulai", "murid", "tingkat", "jenis", "susunan", "jumlah_soal",
                               "dijawab", "benar", "nilai", "detik", "akhir", "perangkat",
                               "nama_perangkat", "tanggal", "jam", "persepuluh_detik"}));
  ASSERT_EQ(levels.rows.size(), 3u);
  ASSERT_EQ(judged.rows.size(), 12u);
  for (size_t i = 0; i < levels.rows.size(); ++i) {
    const auto& row = levels.rows[i];
    ASSERT_EQ(row.size(), kbrecord::kLevelColumnCount);
    EXPECT_EQ(row[1], "'=Siti, \"Nur\" Aini") << "the name cleaned and disarmed";
    expect_spreadsheet_columns(row[0], row[9], columns(row, 13, 16));
    std::vector<std::string> got = columns(row, 2, 9);
    got.push_back(row[10]);
    EXPECT_EQ(got, want.levels[i]) << "level row " << i;
    EXPECT_EQ(row[0].substr(0, 11), "2026-01-01T") << row[0];
    EXPECT_EQ(row[0].substr(19), "+00:00") << row[0];
  }
  // Level 1 to its end: one right of ten, band 4; the try-again left at its third question.
  EXPECT_EQ(columns(levels.rows[0], 6, 9), (std::vector<std::string>{"10", "1", "4"}));
  EXPECT_EQ(levels.rows[1][6], "2");
  EXPECT_EQ(levels.rows[2][6], "0");
  EXPECT_LT(levels.rows[0][0], levels.rows[1][0]);

  for (size_t i = 0; i < judged.rows.size(); ++i) {
    const auto& row = judged.rows[i];
    ASSERT_EQ(row.size(), kbrecord::kAnswerColumnCount);
    expect_spreadsheet_columns(row[0], row[11], columns(row, 19, 22));
    std::vector<std::string> got = columns(row, 3, 11);
    const std::vector<std::string> rest = columns(row, 12, 17);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, want.answers[i]) << "answer row " << i;
    EXPECT_EQ(row[1], levels.rows[i < 10 ? 0 : 1][0]) << "mulai joins the rows";
    EXPECT_GE(row[0], row[1]);
  }
  EXPECT_EQ(judged.rows[0][9], "0" + std::to_string(question.jawaban_benar)) << "typed as shown";
  EXPECT_EQ(judged.rows[0][10], "ya");

  // The same input gives the same record.
  kbtest::TempDir again;
  sc::Run same = play;
  same.options[1] = again.path().string();
  ASSERT_EQ(sc::run_program(dir, same).status, 0);
  for (std::string_view name : kbrecord::kFiles) {
    EXPECT_EQ(kbrecordtest::read_bytes(again.path() / name),
              kbrecordtest::read_bytes(record.path() / name))
        << name;
  }

  // The same run without --record leaves no record and the trace is the same.
  sc::Run bare = play;
  bare.options.clear();
  const sc::Result plain = sc::run_program(dir, bare);
  EXPECT_EQ(plain.trace, r.trace);
}

// A record that cannot be written: the run is the run without one, and it is said once at the
// end, on standard error.
TEST(RecordScenario, ARecordThatCannotBeWrittenChangesNothingButOneLine) {
  sc::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM"};
  dir.write_file("CONFIG.INI", config_sound_blaster);
  kbtest::TempDir tmp;
  tmp.write("kalibagi", std::string("a file"));
  sc::Run run;
  run.keys = menus("1 1 2 1") + answers({"5", "7", "Esc"}) + " +800 T +100 T +100 9";
  sc::Run bare = run;
  const sc::Result without = sc::run_program(dir, bare);
  run.options = {"--record", (tmp.path() / "kalibagi").string()};
  const sc::Result r = sc::run_program(dir, run);
  EXPECT_EQ(r.status, without.status);
  EXPECT_EQ(r.trace, without.trace);
  EXPECT_EQ(r.out, without.out);
  EXPECT_EQ(r.err,
            "kalibagi-headless: catatan tidak tersimpan: 3 dari 3 baris tidak dapat ditulis (" +
                (tmp.path() / "kalibagi").string() + "/catatan-jawaban.csv: bukan folder)\n");
  EXPECT_EQ(kbrecordtest::read_bytes(tmp.path() / "kalibagi"), "a file");
  // A run stopped in the middle of a level (here by --max-frames, as a closed window would): the
  // level's row ends `berhenti`, without a band.
  kbtest::TempDir stopped;
  sc::Run cut = bare;
  // The frame of the second judgement (the menus' notes come before the level's).
  std::vector<uint64_t> judged;
  for (const auto& n : without.events<kbpc::NoteEvent>()) {
    if (n.event.name == "answer") judged.push_back(n.frame);
  }
  const uint64_t second_answer = judged.at(1);
  cut.options = {"--record", stopped.path().string(), "--max-frames",
                 std::to_string(second_answer + 100)};
  EXPECT_EQ(sc::run_program(dir, cut).status, 3);
  const Csv cut_levels = read_csv(stopped.path() / kbrecord::kLevelFile);
  ASSERT_EQ(cut_levels.rows.size(), 1u);
  int right = 0;
  for (const kbrecord::LevelEvent& e : level_events(without)) {
    if (const auto* a = std::get_if<kbrecord::AnswerJudged>(&e)) right += a->benar;
  }
  EXPECT_EQ(columns(cut_levels.rows[0], 6, 9),
            (std::vector<std::string>{"2", std::to_string(right), ""}));
  EXPECT_EQ(cut_levels.rows[0][10], "berhenti");
  EXPECT_EQ(read_csv(stopped.path() / kbrecord::kAnswerFile).rows.size(), 2u);

  // --no-record: no record and nothing said.
  run.options.push_back("--no-record");
  const sc::Result none = sc::run_program(dir, run);
  EXPECT_EQ(none.err, "");
  EXPECT_EQ(none.trace, without.trace);
}

TEST(RecordScenario, ThePickerNamesThePupilAndTheDrillThenRunsAsWithout) {
  sc::RunDirectory dir{"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM"};
  dir.write_file("CONFIG.INI", config_sound_blaster);
  kbtest::TempDir record;
  std::string list = "\xEF\xBB\xBF";
  for (int i = 1; i <= 20; ++i) list += "Murid " + std::to_string(i) + "\r\n";
  list +=
      "\xc5\x9e"
      "afak \xd0\x90\xd0\xbd\xd1\x8f\n";  // 21: Şafak Аня
  dir.write_file("murid.txt", list);

  // The picker: page 2 (Down), 2 1 Enter; then the drill: one level left with Esc.
  const std::string drill = menus("1 1 2 1") + answers({"Esc"}) + " +800 T +100 T +100 9";
  sc::Run run;
  run.keys = "+5 Down +5 2 1 +5 Enter " + drill;
  run.options = {"--record", record.path().string(), "--class-list",
                 (dir.path() / "murid.txt").string()};
  run.screenshot_frames = {8};
  const sc::Result r = sc::run_program(dir, run);
  ASSERT_EQ(r.status, 0) << r.err;
  const Csv levels = read_csv(record.path() / kbrecord::kLevelFile);
  ASSERT_EQ(levels.rows.size(), 1u);
  EXPECT_EQ(levels.rows[0][1],
            "\xc5\x9e"
            "afak \xd0\x90\xd0\xbd\xd1\x8f");
  EXPECT_EQ(levels.rows[0][10], "esc");

  // Esc at the picker: no name.
  kbtest::TempDir nameless;
  run.keys = "+5 Esc " + drill;
  run.options[1] = nameless.path().string();
  ASSERT_EQ(sc::run_program(dir, run).status, 0);
  EXPECT_EQ(read_csv(nameless.path() / kbrecord::kLevelFile).rows.at(0).at(1), "");

  // A class list that is not there is a bad command line; one without names shows no picker.
  EXPECT_EQ(sc::run_runner({"--class-list", (dir.path() / "none.txt").string()}).status, 2);
  dir.write_file("empty.txt", "\xEF\xBB\xBF\r\n\r\n");
  sc::Run empty;
  empty.keys = drill;
  empty.options = {"--class-list", (dir.path() / "empty.txt").string()};
  sc::Run plain;
  plain.keys = drill;
  EXPECT_EQ(sc::run_program(dir, empty).trace, sc::run_program(dir, plain).trace);

  // --pupil: no picker, and the run is the run without a class list.
  sc::Run named;
  named.keys = drill;
  named.options = {"--class-list", (dir.path() / "murid.txt").string(), "--pupil", "Ani"};
  sc::Run bare;
  bare.keys = drill;
  EXPECT_EQ(sc::run_program(dir, named).trace, sc::run_program(dir, bare).trace);
}

}  // namespace
