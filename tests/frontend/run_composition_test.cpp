// A run as the front ends compose it, on the virtual PC: the pupil picker before a small drill of
// the test's own, the name chosen (or named) in the record's rows, a run without a record, a
// sink that keeps nothing; and the headless runner's options made into a run's parts.
#include "frontend/run_composition.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/run.h"
#include "common/temp_dir.h"
#include "frontend/headless.h"
#include "recorder/recorder.h"
#include "platform/pc.h"
#include "quiz/quiz.h"
#include "record/record_test_support.h"

namespace kbfront {
namespace {

using kbrecordtest::MemorySink;

// A drill that starts a level and stops in it: one level row, `berhenti`, at the run's end.
int one_level_drill() {
  tell_host(kbnotes::LevelStart{1, 1, 2, 10});
  return 7;
}

// The `murid` field of each level row.
std::vector<std::string> pupils_of_level_rows(const MemorySink& sink) {
  auto file = sink.files.find(kbrecord::kLevelFile);
  if (file == sink.files.end()) return {};
  const kbrecordtest::Csv csv = kbrecordtest::parse_csv(file->second);
  size_t column = 0;
  while (column < csv.header.size() && csv.header[column] != "murid") ++column;
  std::vector<std::string> out;
  for (const auto& row : csv.rows) out.push_back(row.at(column));
  return out;
}

struct Composed {
  int status = -1;
  std::string pupil;
  std::vector<std::string> rows_pupils;   // the `murid` of each level row; none without a record
  std::vector<std::string> picker_first;  // the text screen at the picker's first key read
  bool keys_read = false;                 // the picker read keys (the drill reads none)
  std::string end_message;
};

Composed compose(std::optional<std::string> pupil, std::vector<std::string> class_list, bool record,
                 const std::string& keys) {
  RunParts parts;
  parts.pupil = std::move(pupil);
  parts.class_list = std::move(class_list);
  MemorySink* sink = nullptr;
  if (record) {
    auto owned = std::make_unique<MemorySink>();
    sink = owned.get();
    parts.sink = std::move(owned);
  }
  parts.clock = kbrecord::virtual_record_clock(9 * 3600);
  parts.drill = one_level_drill;
  RunComposition run(std::move(parts));

  kbtest::Runner runner;
  runner.keys(keys);
  runner.stop_at(20000, 99);
  run.observe(runner.loop());
  Composed c;
  runner.on_input_wait_hook = [&](bool blocking) {
    if (blocking && c.picker_first.empty()) c.picker_first = runner.machine().text_screen();
  };
  const kbtest::RunResult& r = runner.run(run.program());
  c.status = r.status;
  c.pupil = run.pupil();
  if (sink) c.rows_pupils = pupils_of_level_rows(*sink);
  c.keys_read = !r.keys_read().empty();
  c.end_message = run.end_message("kalibagi");
  EXPECT_EQ(run.recorder() != nullptr, record);
  EXPECT_EQ(run.observers().size(), record ? 1u : 0u);
  return c;
}

// A class list as read_class_list gives it (names cleaned).
const std::vector<std::string> kClass = {"Ani", "Budi Santoso", "\xC5\x9Eule"};  // Şule

TEST(RunComposition, ThePupilPickedOrNamedIsThePupilOfTheRows) {
  struct Case {
    const char* name;
    std::optional<std::string> pupil;
    std::vector<std::string> class_list;
    bool record;
    const char* keys;
    std::string expect_pupil;
    bool picker;
  };
  const Case cases[] = {
      {"the picker's choice", std::nullopt, kClass, true, "2 Enter", "Budi Santoso", true},
      {"a name the screen cannot show is kept whole", std::nullopt, kClass, true, "3 Enter",
       "\xC5\x9Eule", true},
      {"Esc plays without a name", std::nullopt, kClass, true, "Esc", "", true},
      {"a named pupil: no picker", std::string("  Sari "), kClass, true, "1 Enter", "Sari", false},
      {"no class list: no picker, no name", std::nullopt, {}, true, "1 Enter", "", false},
      {"no record: the picker still asks", std::nullopt, kClass, false, "1 Enter", "Ani", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Composed r = compose(c.pupil, c.class_list, c.record, c.keys);
    EXPECT_EQ(r.status, 7) << "the drill's status is the run's";
    EXPECT_EQ(r.pupil, c.expect_pupil);
    EXPECT_EQ(r.keys_read, c.picker);
    EXPECT_EQ(r.picker_first.empty(), !c.picker);
    if (c.record) {
      EXPECT_EQ(r.rows_pupils, std::vector<std::string>{c.expect_pupil});
    } else {
      EXPECT_TRUE(r.rows_pupils.empty());
    }
    EXPECT_EQ(r.end_message, "");
  }
}

TEST(RunComposition, ThePickerShowsTheNamesInTheTextModesLetters) {
  const Composed r = compose(std::nullopt, kClass, true, "Esc");
  ASSERT_GT(r.picker_first.size(), 6u);
  EXPECT_NE(r.picker_first[4].find("1) Ani"), std::string::npos) << r.picker_first[4];
  EXPECT_NE(r.picker_first[5].find("2) Budi Santoso"), std::string::npos) << r.picker_first[5];
  EXPECT_NE(r.picker_first[6].find("3) Sule"), std::string::npos) << r.picker_first[6];
}

TEST(RunComposition, ARecordNotKeptIsToldOnceAtTheEndAndAtTheFirstLoss) {
  RunParts parts;
  auto owned = std::make_unique<MemorySink>();
  owned->error = std::make_error_code(std::errc::no_space_on_device);
  parts.sink = std::move(owned);
  parts.clock = kbrecord::virtual_record_clock(0);
  int losses = 0;
  parts.on_first_loss = [&losses] { ++losses; };
  parts.drill = [] {
    tell_host(kbnotes::LevelStart{1, 1, 2, 10});
    tell_host(kbnotes::LevelEnd{0, 0, 10, 4});
    tell_host(kbnotes::LevelStart{2, 1, 2, 10});
    return 0;
  };
  RunComposition run(std::move(parts));
  kbtest::Runner runner;
  run.observe(runner.loop());
  EXPECT_EQ(runner.run(run.program()).status, 0) << "a record not kept never stops the drill";
  EXPECT_EQ(losses, 1);
  ASSERT_NE(run.recorder(), nullptr);
  EXPECT_EQ(run.recorder()->rows_lost(), 2);
  const std::string told = run.end_message("kalibagi-headless");
  EXPECT_EQ(told, "kalibagi-headless: " + run.recorder()->failure_message() + "\n");
  EXPECT_NE(told.find("/rec/catatan-tingkat.csv"), std::string::npos) << told;
}

// ---- The headless runner's options as a run's parts -------------------------------------------

TEST(HeadlessRunParts, RecordPupilAndClassListFromTheOptions) {
  kbtest::TempDir dir;
  dir.write("murid.txt",
            "\xEF\xBB\xBF"
            "Ani\r\n\r\nBudi\r\n");
  dir.write("kosong.txt", "\r\n  \r\n");
  struct Case {
    const char* name;
    const char* record;  // --record, "" for none
    bool no_record;
    std::optional<std::string> pupil;
    const char* class_list;  // in the test's directory, "" for none
    bool ok;
    bool sink;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"nothing asked", "", false, std::nullopt, "", true, false, {}},
      {"--record", "rec", false, std::nullopt, "", true, true, {}},
      {"--no-record wins over --record", "rec", true, std::nullopt, "", true, false, {}},
      {"--class-list", "rec", false, std::nullopt, "murid.txt", true, true, {"Ani", "Budi"}},
      {"a class list with no names: no picker",
       "",
       false,
       std::nullopt,
       "kosong.txt",
       true,
       false,
       {}},
      {"a class list that is missing", "rec", false, std::nullopt, "tidak-ada.txt", false, false, {}},
      {"a class list that is a directory", "", false, std::nullopt, ".", false, false, {}},
      {"--pupil: the class list is not read",
       "rec",
       false,
       std::string("Sari"),
       "tidak-ada.txt",
       true,
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessOptions options;
    if (*c.record) options.record_dir = dir / c.record;
    options.no_record = c.no_record;
    options.pupil = c.pupil;
    if (*c.class_list) options.class_list = dir / c.class_list;
    std::string error;
    std::optional<RunParts> parts = headless_run_parts(options, error);
    ASSERT_EQ(parts.has_value(), c.ok) << error;
    if (!parts) {
      EXPECT_EQ(error, "--class-list: \"" + options.class_list.string() + "\" tidak dapat dibaca");
      continue;
    }
    EXPECT_EQ(parts->pupil, c.pupil);
    EXPECT_EQ(parts->class_list, c.names);
    ASSERT_EQ(parts->sink != nullptr, c.sink);
    if (c.sink) {
      EXPECT_EQ(parts->sink->place(kbrecord::kLevelFile),
                (dir / c.record / kbrecord::kLevelFile).string());
    }
  }
  // The rows give the virtual PC's own time from the start time of --clock.
  HeadlessOptions options;
  options.clock_seconds = 10 * 3600;
  std::string error;
  std::optional<RunParts> parts = headless_run_parts(options, error);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->clock(0), "2026-01-01T10:00:00+00:00");
}

}  // namespace
}  // namespace kbfront
