// Scenario tests: the whole program run through kalibagi-headless in a fresh directory, with a
// key script, and what it left behind read back: exit status, standard output and error, the
// text screen at exit, the trace events, screenshots and the sound.
//
//   #include "scenario/scenario.h"
//   using namespace kbscenario;
//
//   TEST(Setup, FirstStartWritesConfig) {
//     RunDirectory dir;                        // empty: no CONFIG.INI, no fonts
//     kbscenario::Run run;                    // qualified: inside TEST, Run is GTest's
//     run.keys = "1 Enter 3 Enter";            // key script, as for --keys
//     run.screenshot_frames = {200};
//     Result r = run_program(dir, run);
//     EXPECT_EQ(r.status, 1);
//     EXPECT_EQ(r.row(25).substr(34, 9), "Tunggu...");   // from column 35
//     EXPECT_EQ(dir.read_file("CONFIG.INI").size(), 45u);
//     EXPECT_EQ(r.events<kbpc::ToneEvent>().front().event.hz, 550);
//     EXPECT_EQ(r.screenshots.at(200).width, 720);
//   }
//
// RunDirectory{"BAHAMS.FNT", "ARIAL.FNT"} starts with copies of those data files from the
// build's run directory. Link the test with kb_scenario; it knows where the runner is
// (run_dir(), headless_path(); the same paths are the compile definitions KB_SCENARIO_RUN_DIR
// and KB_SCENARIO_HEADLESS).
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/run.h"
#include "frontend/image_io.h"

namespace kbscenario {

namespace fs = std::filesystem;

// The build's run directory (program, runner, data files) and the runner in it.
fs::path run_dir();
fs::path headless_path();

// A fresh temporary directory for one run; removed with the object.
class RunDirectory {
 public:
  // Copies of these data files from run_dir() (a missing one fails the test at once).
  RunDirectory(std::initializer_list<std::string> data_files = {});
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const fs::path& path() const { return path_; }
  void copy_data(const std::string& name);
  void write_file(const std::string& name, std::string_view bytes);
  std::string read_file(const std::string& name) const;  // fails the test when missing
  bool exists(const std::string& name) const;
  std::vector<std::string> file_names() const;  // sorted

 private:
  fs::path path_;
};

// The trace: the typed events of common/run.h, read back from the runner's file.
using kbtest::At;
using kbtest::Event;

using Image = kbfront::RgbImage;  // width, height, pixels (0x00RRGGBB), at(x, y)

struct Run {
  std::string keys;                         // key script; empty: no keys at all
  std::vector<std::string> options;         // more runner options, e.g. {"--clock", "09:30:00"}
  std::vector<uint64_t> screenshot_frames;  // a PNG of the frame shown at each
  bool screenshot_at_exit = false;
  bool wav = false;
  double timeout_seconds = 120;  // the runner is killed after this (status -1)
};

struct Result {
  int status = -1;  // the runner's exit status; -1 when it died of a signal or timed out
  std::string out;  // its standard output
  std::string err;  // its standard error (plus a note from the harness when it was killed)
  std::vector<std::string> text;  // the text screen at exit: 25 lines of 80
  std::vector<Event> trace;
  std::map<uint64_t, Image> screenshots;  // by frame
  Image at_exit;
  std::vector<int16_t> wav;  // 44100 Hz mono

  // Row 1-25 of the text screen at exit.
  const std::string& row(int row) const;
  // The trace events of one kind, in order, with their frames.
  template <typename E>
  std::vector<At<E>> events() const {
    return kbtest::events_of<E>(trace);
  }
};

// Runs the program in `dir` as `run` says; the outputs are read back and their files removed.
Result run_program(const RunDirectory& dir, const Run& run);

// Runs the runner with exactly these arguments (for tests of its own options); only status,
// out and err are filled in.
Result run_runner(const std::vector<std::string>& args, double timeout_seconds = 60);

}  // namespace kbscenario
