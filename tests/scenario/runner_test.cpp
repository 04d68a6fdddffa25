// kalibagi-headless's own behaviour: options, exit statuses and the files it writes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "common/temp_dir.h"
#include "scenario/scenario.h"

#if defined(__SANITIZE_ADDRESS__)
#define KB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_ADDRESS_SANITIZER 1
#endif
#endif

namespace kbscenario {
namespace {

// The runner under a resource limit (setrlimit), its standard output and error on pipes.
struct Limited {
  int status = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;
  std::string out, err;
};

Limited run_limited(int resource, rlim_t limit, const std::vector<std::string>& args) {
  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  std::vector<std::string> argv_text = {KB_SCENARIO_HEADLESS};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit lim{limit, limit};
    if (::setrlimit(resource, &lim) != 0) ::_exit(120);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  Limited r;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* text[2] = {&r.out, &r.err};
  for (int open_pipes = 2; open_pipes > 0;) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        text[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int wstatus = 0;
  EXPECT_EQ(::waitpid(pid, &wstatus, 0), pid);
  if (WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  } else {
    r.signal = WTERMSIG(wstatus);
  }
  return r;
}

#ifndef KB_ADDRESS_SANITIZER
// The least address space (to a MiB) in which the runner starts and prints its usage.
rlim_t least_address_space() {
  rlim_t low = 1, high = 4096;  // MiB
  EXPECT_EQ(run_limited(RLIMIT_AS, high << 20, {"--help"}).status, 0);
  while (low + 1 < high) {
    const rlim_t mid = (low + high) / 2;
    (run_limited(RLIMIT_AS, mid << 20, {"--help"}).status == 0 ? high : low) = mid;
  }
  return high << 20;
}
#endif

// An endless key file is refused at its limit with status 2, under a memory limit it would
// otherwise run into.
TEST(Runner, AnEndlessKeyFileIsRefusedWithStatus2) {
  rlim_t limit = RLIM_INFINITY;
#ifndef KB_ADDRESS_SANITIZER
  limit = least_address_space() + (64 << 20);
#endif
  const Limited r = run_limited(RLIMIT_AS, limit, {"--keys", "/dev/zero"});
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err,
            "kalibagi-headless: --keys: \"/dev/zero\" lebih dari 4 MiB, lebih panjang dari skrip "
            "tombol mana pun\n");
}

// Memory running out (here while a long key script is parsed) ends the runner with its message
// and status 5, not an abort.
TEST(Runner, OutOfMemoryIsAMessageAndStatus5) {
#ifdef KB_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit this test sets";
#else
  kbtest::TempDir dir;
  const std::string keys = (dir / "keys.txt").string();
  {
    std::ofstream out(keys, std::ios::binary);
    for (size_t i = 0; i < (4u << 20) / 2; ++i) out << "1 ";
  }
  // Two million keys take some 32 MiB more than the start does.
  const Limited r = run_limited(RLIMIT_AS, least_address_space() + (16 << 20),
                                {"--keys", keys, "--max-frames", "1"});
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.err, "kalibagi-headless: memori tidak cukup\n");
#endif
}

// Under a file-size limit CONFIG.INI cannot be written: the set-up ends with the program's
// message and status 1 (the signal of the limit is ignored), and leaves nothing behind.
TEST(Runner, AFileSizeLimitIsTheProgramsWriteFailure) {
  RunDirectory dir;
  const std::vector<std::string> before = dir.file_names();
  kbtest::TempDir keys_dir;
  const std::string keys = (keys_dir / "keys.txt").string();
  std::ofstream(keys) << "2 Enter 2 Enter Esc";
  const Limited r = run_limited(RLIMIT_FSIZE, 0, {"--dir", dir.path().string(), "--keys", keys});
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "Tidak dapat menulis file CONFIG.INI...");
  EXPECT_EQ(dir.file_names(), before);
}

TEST(Runner, BadOptionsGiveUsageAndStatus2) {
  const std::vector<std::vector<std::string>> cases = {
      {"--no-such-option"},
      {"--clock", "25:00:00"},
      {"--hardware", "sb999"},
      {"--max-frames", "0"},
      {"--screenshot", "frame.png"},
      {"--keys"},
      {"--dir", "/no/such/directory"},
      {"--keys", "/no/such/keys.txt"},
      {"--keys", fs::temp_directory_path().string()},  // a directory, not a script
      {"--trace", "/no/such/dir/trace.jsonl"},
  };
  for (const auto& args : cases) {
    Result r = run_runner(args);
    EXPECT_EQ(r.status, 2) << args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find("kalibagi-headless"), std::string::npos) << args[0];
    EXPECT_TRUE(r.out.empty()) << args[0];
  }
  Result usage = run_runner({"--bogus"});
  EXPECT_NE(usage.err.find("Pemakaian: kalibagi-headless"), std::string::npos);
  EXPECT_NE(usage.err.find("--screenshot F:BERKAS"), std::string::npos);
}

TEST(Runner, BadKeyScriptGivesStatus2) {
  RunDirectory dir;
  kbscenario::Run run;
  run.keys = "1 Enter\nEntr";
  Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("baris 2: tombol tidak dikenal \"Entr\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Entr"), std::string::npos) << r.err;
}

TEST(Runner, HelpGoesToStandardOutput) {
  Result r = run_runner({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--max-frames N"), std::string::npos);
}

// With nobody at the keyboard the first-run dialog waits for ever: --max-frames ends it.
TEST(Runner, MaxFramesStopsAWaitingProgramWithStatus3) {
  RunDirectory dir;
  kbscenario::Run run;
  run.options = {"--max-frames", "500"};
  Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("tidak selesai dalam 500 frame"), std::string::npos) << r.err;
  ASSERT_FALSE(r.trace.empty());
  EXPECT_LE(r.trace.back().frame, 501u);
  EXPECT_FALSE(dir.exists("CONFIG.INI"));
}

TEST(Runner, TextDumpIsTwentyFiveLinesOfEighty) {
  RunDirectory dir;
  kbscenario::Run run;
  run.options = {"--max-frames", "3000"};
  Result r = run_program(dir, run);
  ASSERT_EQ(r.text.size(), 25u);
  for (const std::string& line : r.text) EXPECT_EQ(line.size(), 80u);
  // The dialog has been typed onto the screen by now.
  std::string all;
  for (const std::string& line : r.text) all += line;
  EXPECT_NE(all.find_first_not_of(' '), std::string::npos);
}

TEST(Runner, ScreenshotsHaveTheShownSize) {
  RunDirectory dir;
  kbscenario::Run run;
  run.options = {"--max-frames", "200"};
  run.screenshot_frames = {1, 100};
  run.screenshot_at_exit = true;
  Result r = run_program(dir, run);
  ASSERT_EQ(r.screenshots.size(), 2u) << r.err;
  for (const auto& [frame, image] : r.screenshots) {
    EXPECT_EQ(image.width, 720) << frame;
    EXPECT_EQ(image.height, 400) << frame;
  }
  EXPECT_EQ(r.at_exit.width, 720);
  EXPECT_EQ(r.at_exit.height, 400);
  // The typing shows: the screen at frame 100 is not that of frame 1.
  EXPECT_NE(r.screenshots.at(1).pixels, r.screenshots.at(100).pixels);
}

TEST(Runner, ScreenshotAfterTheEndIsReported) {
  RunDirectory dir;
  kbscenario::Run run;
  run.options = {"--max-frames", "50"};
  run.screenshot_frames = {5000};
  Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.screenshots.empty());
  EXPECT_NE(r.err.find("sebelum frame 5000"), std::string::npos) << r.err;
}

TEST(Runner, KeysAreTypedOnlyWhenTheProgramWaitsAndInOrder) {
  RunDirectory dir;
  kbscenario::Run run;
  run.keys = "1 Enter +30 1 Enter";
  run.options = {"--max-frames", "20000"};
  Result r = run_program(dir, run);
  std::vector<int64_t> codes;
  for (const auto& e : r.events<kbpc::KeyEvent>()) codes.push_back(e.event.code);
  ASSERT_GE(codes.size(), 4u) << r.err;
  EXPECT_EQ(std::vector<int64_t>(codes.begin(), codes.begin() + 4),
            (std::vector<int64_t>{'1', 13, '1', 13}));
  // The gap asked for between the two answers is there.
  auto keys = r.events<kbpc::KeyEvent>();
  EXPECT_GE(keys[2].frame, keys[1].frame + 30);
  EXPECT_TRUE(dir.exists("CONFIG.INI"));
}

TEST(Runner, ExitStatusAndStandardOutputAreTheProgramsAndTheRunIsRepeatable) {
  RunDirectory first;
  RunDirectory second;
  kbscenario::Run run;
  run.keys = "2 Enter 3 Enter";
  run.wav = true;
  Result a = run_program(first, run);
  Result b = run_program(second, run);
  ASSERT_FALSE(a.trace.empty());
  const auto* exit = kbtest::as<kbpc::ExitEvent>(a.trace.back());
  ASSERT_NE(exit, nullptr) << a.trace.back();
  EXPECT_EQ(a.status, exit->status);
  // Whatever the program printed reached the runner's standard output.
  std::string printed;
  for (const auto& e : a.events<kbpc::StdoutEvent>()) printed += e.event.text;
  EXPECT_EQ(a.out, printed);
  // The same input gives the same run, sound and all.
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.trace.size(), b.trace.size());
  EXPECT_EQ(a.wav, b.wav);
  EXPECT_FALSE(a.wav.empty());
  EXPECT_EQ(first.read_file("CONFIG.INI"), second.read_file("CONFIG.INI"));
}

}  // namespace
}  // namespace kbscenario
