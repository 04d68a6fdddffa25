// The harness's own pieces: trace parsing, run directories, and the example its header gives.
#include <gtest/gtest.h>

#include <stdexcept>

#include "scenario/scenario.h"

namespace kbscenario {
namespace {

TEST(ParseTrace, EventsWithTheirMembers) {
  auto events = parse_trace(
      "{\"f\":0,\"ev\":\"mode\",\"kind\":\"text\",\"w\":720,\"h\":400}\n"
      "\n"
      "{\"f\":12,\"ev\":\"tone\",\"hz\":-1}\r\n"
      "{\"f\":13,\"ev\":\"file\",\"name\":\"CONFIG.INI\",\"mode\":\"wb\",\"ok\":true}\n"
      "{\"f\":14,\"ev\":\"stdout\",\"text\":\"a\\\"b\\\\\\n\\u00b0\"}\n"
      "{ \"ev\" : \"exit\" , \"f\" : 99 , \"status\" : 1 }");
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].frame, 0u);
  EXPECT_EQ(events[0].ev, "mode");
  EXPECT_EQ(events[0].str("kind"), "text");
  EXPECT_EQ(events[0].num("w"), 720);
  EXPECT_EQ(events[0].num("h"), 400);
  EXPECT_FALSE(events[0].has("f"));
  EXPECT_FALSE(events[0].has("ev"));
  EXPECT_EQ(events[1].num("hz"), -1);
  EXPECT_EQ(events[2].num("ok"), 1);
  EXPECT_EQ(events[2].str("name"), "CONFIG.INI");
  EXPECT_EQ(events[3].str("text"), "a\"b\\\n\xb0");
  EXPECT_EQ(events[4].frame, 99u);
  EXPECT_EQ(events[4].num("status"), 1);
  // Asking for what is not there, or of the wrong kind, says so.
  EXPECT_THROW(events[0].num("kind"), std::out_of_range);
  EXPECT_THROW(events[0].str("w"), std::out_of_range);
  EXPECT_THROW(events[4].num("code"), std::out_of_range);
}

TEST(ParseTrace, BadLinesAreErrorsNamingTheLine) {
  struct Case {
    const char* text;
    const char* in_message;
  };
  const Case cases[] = {
      {"{\"f\":1,\"ev\":\"bell\"}\n{\"ev\":\"bell\"}", "line 2"},  // no frame
      {"{\"f\":1,\"ev\":\"bell\"", "line 1"},                       // cut short
      {"{\"f\":\"1\",\"ev\":\"bell\"}", "frame"},
      {"{\"f\":1,\"ev\":3}", "ev"},
      {"{\"f\":1,\"ev\":\"bell\"} x", "after"},
      {"{\"f\":1,\"text\":\"\\q\"}", "escape"},
      {"{\"f\":1,\"n\":}", "value"},
      {"[1,2]", "line 1"},
  };
  for (const Case& c : cases) {
    try {
      parse_trace(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos)
          << c.text << " -> " << e.what();
    }
  }
}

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
  EXPECT_EQ(r.events("tone").front()->num("hz"), 550);
  EXPECT_EQ(r.screenshots.at(200).width, 720);
}

}  // namespace
}  // namespace kbscenario
