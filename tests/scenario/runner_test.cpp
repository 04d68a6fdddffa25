// kalibagi-headless's own behaviour: options, exit statuses and the files it writes.
#include <gtest/gtest.h>

#include <set>

#include "scenario/scenario.h"

namespace kbscenario {
namespace {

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
  EXPECT_NE(usage.err.find("usage:"), std::string::npos);
  EXPECT_NE(usage.err.find("--screenshot F:PATH"), std::string::npos);
}

TEST(Runner, BadKeyScriptGivesStatus2) {
  RunDirectory dir;
  kbscenario::Run run;
  run.keys = "1 Enter\nEntr";
  Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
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
  EXPECT_NE(r.err.find("did not end within 500 frames"), std::string::npos) << r.err;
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
  EXPECT_NE(r.err.find("before frame 5000"), std::string::npos) << r.err;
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
