/*
 * Starts the headless runner as a child process and turns the files it writes into a Result that
 * tests can inspect. A RunDirectory holds the files the program works on, while run_program gives
 * the runner a second, private scratch directory for its outputs. It builds the command line from
 * the Run, waits for the child, then parses the outputs back in. run_runner takes the same spawn
 * and wait path but passes the caller's arguments untouched and parses nothing beyond the two
 * output streams. Setup, read and format failures are thrown as exceptions, whereas a timeout or a
 * fatal signal comes back as status -1 with a note in err.
 */
#include "scenario/scenario.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "common/trace_read.h"
#include "frontend/wav_io.h"

namespace kbscenario {

fs::path run_dir() { return KB_SCENARIO_RUN_DIR; }
fs::path headless_path() { return KB_SCENARIO_HEADLESS; }

namespace {

fs::path make_temp_dir(const char* stem) {
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
  // and afterwards it holds the name of the created directory.
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  return pattern;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check flushes the buffer, so a write that fails only at that point is still
  // reported.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Runs the runner with stdout and stderr into files; status -1 on a signal or the timeout.
int spawn_and_wait(const std::vector<std::string>& args, const fs::path& out_file,
                   const fs::path& err_file, double timeout_seconds, std::string& note) {
  // Owns the argument text. argv below only points into these strings, so argv_text must not
  // change once the pointers are taken.
  std::vector<std::string> argv_text;
  argv_text.push_back(headless_path().string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is at end of file from the start, so the child cannot wait on the terminal of
  // the test run.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0] + " (is it built?)");

  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(timeout_seconds));
  int wstatus = 0;
  while (true) {
    // With WNOHANG the call returns 0 while the child is still running, which leads on to the
    // deadline check and a 5 ms sleep.
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (done < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // This blocking wait reaps the killed child, so no zombie is left and it has stopped writing
      // before the caller reads its files.
      waitpid(pid, &wstatus, 0);
      note = "\n[scenario harness: killed after " + std::to_string(timeout_seconds) + " s]\n";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // An exit status lies in 0 to 255, so it can't be confused with the -1 used for a signal or
  // timeout.
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  note = "\n[scenario harness: the runner died of signal " + std::to_string(WTERMSIG(wstatus)) +
         "]\n";
  return -1;
}

}  // namespace

RunDirectory::RunDirectory(std::initializer_list<std::string> data_files)
    : path_(make_temp_dir("kb-scenario")) {
  for (const std::string& name : data_files) copy_data(name);
}

RunDirectory::~RunDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void RunDirectory::copy_data(const std::string& name) {
  fs::path from = run_dir() / name;
  if (!fs::is_regular_file(from)) {
    throw std::runtime_error("no data file " + from.string() + " (is it built?)");
  }
  fs::copy_file(from, path_ / name, fs::copy_options::overwrite_existing);
}

void RunDirectory::write_file(const std::string& name, std::string_view bytes) {
  spit(path_ / name, bytes);
}

std::string RunDirectory::read_file(const std::string& name) const { return slurp(path_ / name); }

bool RunDirectory::exists(const std::string& name) const {
  std::error_code ec;
  return fs::exists(path_ / name, ec);
}

std::vector<std::string> RunDirectory::file_names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order, so sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// Rows count from 1, so row 25 is text[24]. With no text dump every row throws, which includes any
// run with status -1.
const std::string& Result::row(int r) const {
  if (r < 1 || r > static_cast<int>(text.size())) {
    throw std::out_of_range("no text row " + std::to_string(r));
  }
  return text[r - 1];
}

Result run_runner(const std::vector<std::string>& args, double timeout_seconds) {
  fs::path scratch = make_temp_dir("kb-scenario-out");
  Result r;
  std::string note;
  try {
    r.status = spawn_and_wait(args, scratch / "stdout", scratch / "stderr", timeout_seconds, note);
    r.out = slurp(scratch / "stdout");
    r.err = slurp(scratch / "stderr") + note;
  } catch (...) {
    std::error_code ec;
    fs::remove_all(scratch, ec);
    throw;
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return r;
}

Result run_program(const RunDirectory& dir, const Run& run) {
  fs::path scratch = make_temp_dir("kb-scenario-out");
  // Removes the scratch directory on every way out, including the early return and the exceptions
  // below.
  struct Cleanup {
    fs::path p;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } cleanup{scratch};

  // The outputs go to scratch rather than dir, so they don't show up in dir.file_names().
  std::vector<std::string> args = {"--dir",       dir.path().string(),
                                   "--text-dump", (scratch / "text.txt").string(),
                                   "--trace",     (scratch / "trace.jsonl").string()};
  if (!run.keys.empty()) {
    spit(scratch / "keys.txt", run.keys);
    args.insert(args.end(), {"--keys", (scratch / "keys.txt").string()});
  }
  // Frame 200 gives the argument "200:" followed by the path of shot-200.png in scratch. The read
  // loop below rebuilds the same name, so the two must stay in step.
  for (uint64_t f : run.screenshot_frames) {
    args.insert(args.end(),
                {"--screenshot", std::to_string(f) + ":" +
                                     (scratch / ("shot-" + std::to_string(f) + ".png")).string()});
  }
  if (run.screenshot_at_exit) {
    args.insert(args.end(), {"--screenshot-at-exit", (scratch / "exit.png").string()});
  }
  if (run.wav) args.insert(args.end(), {"--wav", (scratch / "sound.wav").string()});
  args.insert(args.end(), run.options.begin(), run.options.end());

  Result r;
  std::string note;
  r.status = spawn_and_wait(args, scratch / "stdout", scratch / "stderr", run.timeout_seconds,
                            note);
  r.out = slurp(scratch / "stdout");
  r.err = slurp(scratch / "stderr") + note;
  if (r.status == -1) return r;  // nothing else can be trusted

  std::error_code ec;
  if (fs::exists(scratch / "text.txt", ec)) {
    std::string dump = slurp(scratch / "text.txt");
    size_t pos = 0;
    // Splits at newlines and keeps empty lines: "ab\n\ncd" gives "ab", "" and "cd". A final
    // newline adds no extra row, because pos then equals the size.
    while (pos < dump.size()) {
      size_t end = dump.find('\n', pos);
      if (end == std::string::npos) end = dump.size();
      r.text.push_back(dump.substr(pos, end - pos));
      pos = end + 1;
    }
  }
  if (fs::exists(scratch / "trace.jsonl", ec))
    r.trace = kbtest::read_trace(slurp(scratch / "trace.jsonl"));
  std::string error;
  for (uint64_t f : run.screenshot_frames) {
    fs::path shot = scratch / ("shot-" + std::to_string(f) + ".png");
    if (!fs::exists(shot, ec)) continue;  // the run ended first; the runner said so on stderr
    Image image;
    if (!kbfront::read_png(shot, image, error)) throw std::runtime_error(error);
    r.screenshots[f] = std::move(image);
  }
  if (run.screenshot_at_exit && fs::exists(scratch / "exit.png", ec)) {
    if (!kbfront::read_png(scratch / "exit.png", r.at_exit, error)) throw std::runtime_error(error);
  }
  if (run.wav && fs::exists(scratch / "sound.wav", ec)) {
    kbfront::WavData wav;
    if (!kbfront::read_wav(scratch / "sound.wav", wav, error)) throw std::runtime_error(error);
    // Result keeps the bare samples without their rate or channel count, so a different format has
    // to be refused here.
    if (wav.sample_rate != 44100 || wav.channels != 1) {
      throw std::runtime_error("the sound file is not 44100 Hz mono");
    }
    r.wav = std::move(wav.samples);
  }
  return r;
}

}  // namespace kbscenario
