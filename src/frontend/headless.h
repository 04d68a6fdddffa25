// The headless runner: the program on the virtual PC with no window and no pacing, driven by a
// key script, writing screenshots, a text dump, the sound and a trace for tests and bug reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/key_script.h"
#include "platform/machine.h"

namespace kbfront {

struct HeadlessOptions {
  std::filesystem::path dir = ".";
  bool dir_given = false;  // --dir was on the command line
  // When both are set (the installed runner without --dir), the disk is these two layers
  // instead of `dir`: the data files, and the user's directory over them.
  std::filesystem::path data_dir;
  std::filesystem::path user_dir;
  std::vector<std::string> user_only_files;  // names only user_dir answers for
  std::string keys_path;                     // empty: no keys; "-": standard input
  uint32_t clock_seconds = 8 * 3600;
  kbpc::Hardware hardware;
  std::optional<uint32_t> memory_limit;
  uint64_t max_frames = 1000000;
  std::vector<std::pair<uint64_t, std::filesystem::path>> screenshots;  // frame, file
  std::filesystem::path screenshot_at_exit;
  std::filesystem::path text_dump;
  std::filesystem::path wav;
  std::filesystem::path trace;
  // The record of levels and answers: kept only with --record DIR (into DIR), never with
  // --no-record. --pupil names the pupil (no picker); --class-list runs the pupil picker first.
  std::filesystem::path record_dir;
  // --device ID: the device the rows name, whose folder of DIR they go to (DIR/perangkat-ID), as
  // one computer of a class folder; without it the two files are DIR's own and name no device
  // (a run's record stays the same for the same input either way). --device-name: its label.
  std::string device_id;
  std::string device_label;
  bool no_record = false;
  std::optional<std::string> pupil;
  std::filesystem::path class_list;
  bool help = false;
};

// Exit status of the runner for a bad command line.
constexpr int kExitUsage = 2;
// Exit status when --max-frames ended the run.
constexpr int kExitMaxFrames = 3;
// Exit status when the run ended but an output file (screenshot, dump, sound, trace) failed.
constexpr int kExitOutputFailed = 4;
// Exit status when the runner itself failed (out of memory, an internal fault): a message says so.
constexpr int kExitInternalError = 5;

extern const char kHeadlessUsage[];

// argv without the program name. False with a message on a bad option.
bool parse_headless_args(const std::vector<std::string>& args, HeadlessOptions& out,
                         std::string& error);
// "lpt1,sb220", "none", ... onto the fitted devices.
bool parse_hardware_list(std::string_view list, kbpc::Hardware& out, std::string& error);
// "HH:MM:SS" as seconds since midnight.
bool parse_clock(std::string_view text, uint32_t& seconds);

// The text screen as 25 lines of exactly 80 characters, each ending in a newline. Cells holding
// a control character (below 32, or 127) are written as spaces so the lines stay lines.
std::string format_text_dump(const std::vector<std::string>& lines);

// Runs `program` on a fresh machine as the options say. Messages of the runner go to `err`,
// the program's standard output to `out`. Returns the runner's exit status; `frames`, when
// given, gets the frame the run ended at; `observers` see the run as the trace file does.
int run_headless(const HeadlessOptions& options, const KeyScript& keys,
                 const std::function<int()>& program, std::ostream& out, std::ostream& err,
                 uint64_t* frames = nullptr, const std::vector<RunObserver*>& observers = {});

}  // namespace kbfront
