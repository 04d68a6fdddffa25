// The harness's own pieces: run directories and the example its header gives (the trace reader's
// tests are with it in tests/common).
#include <gtest/gtest.h>

#include <stdexcept>

#include "scenario/scenario.h"

namespace kbscenario {
namespace {

TEST(RunDirectory, FreshWritableAndRemovedAfterwards) {
  fs::path where;
  {
    RunDirectory dir;
    where = dir.path();
    EXPECT_TRUE(fs::is_directory(where));
    EXPECT_TRUE(dir.file_names().empty());
    dir.write_file("CONFIG.INI", std::string("a\0b", 3));
    dir.write_file("B.TXT", "x");
    EXPECT_TRUE(dir.exists("CONFIG.INI"));
    EXPECT_FALSE(dir.exists("config.ini.tmp"));
    EXPECT_EQ(dir.read_file("CONFIG.INI"), std::string("a\0b", 3));
    EXPECT_EQ(dir.file_names(), (std::vector<std::string>{"B.TXT", "CONFIG.INI"}));
    EXPECT_THROW(dir.read_file("NONE"), std::runtime_error);
    RunDirectory other;
    EXPECT_NE(other.path(), where);
  }
  EXPECT_FALSE(fs::exists(where));
}

TEST(RunDirectory, MissingDataFileIsAnError) {
  EXPECT_THROW(RunDirectory({"NO-SUCH-DATA-FILE.FNT"}), std::runtime_error);
}

TEST(RunDirectory, TheRunnerIsWhereTheHarnessLooks) {
  EXPECT_TRUE(fs::is_regular_file(headless_path())) << headless_path();
  EXPECT_EQ(headless_path().parent_path(), run_dir());
}

// The example at the top of scenario.h, as it stands there.
TEST(Setup, FirstStartWritesConfig) {
  RunDirectory dir;
  kbscenario::Run run;
  run.keys = "1 Enter 3 Enter";
  run.screenshot_frames = {200};
  Result r = run_program(dir, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.row(25).substr(34, 9), "Tunggu...");
  EXPECT_EQ(dir.read_file("CONFIG.INI").size(), 45u);
  EXPECT_EQ(r.events<kbpc::ToneEvent>().front().event.hz, 550);
  EXPECT_EQ(r.screenshots.at(200).width, 720);
}

}  // namespace
}  // namespace kbscenario
