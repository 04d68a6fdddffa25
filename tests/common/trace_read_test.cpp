// The reader of the headless runner's trace files.
#include "common/trace_read.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "frontend/trace_writer.h"

namespace kbtest {
namespace {

// Lines typed by hand pin the file format itself, without help from the writer, so a change made
// to writer and reader alike still shows up here.
TEST(ReadTrace, EveryKindOfEventWithItsMembers) {
  // The input varies the layout as well as the kinds: a blank second line, a CRLF after the first
  // tone, and a last line with spaces around its tokens, "ev" ahead of "f" and no newline at its
  // end. The seed 4294967295 is the largest unsigned 32-bit value, so reading it through a signed
  // int would spoil it.
  const std::vector<Event> events = read_trace(
      "{\"f\":0,\"ev\":\"mode\",\"kind\":\"text\",\"w\":720,\"h\":400}\n"
      "\n"
      "{\"f\":1,\"ev\":\"mode\",\"kind\":\"x\",\"w\":320,\"h\":240}\n"
      "{\"f\":2,\"ev\":\"show\",\"start\":19200,\"pan\":3}\n"
      "{\"f\":12,\"ev\":\"tone\",\"hz\":-1}\r\n"
      "{\"f\":12,\"ev\":\"bell\"}\n"
      "{\"f\":12,\"ev\":\"key\",\"code\":27}\n"
      "{\"f\":13,\"ev\":\"file\",\"name\":\"CONFIG.INI\",\"mode\":\"wb\",\"ok\":true}\n"
      "{\"f\":13,\"ev\":\"file\",\"name\":\"M1.MUS\",\"mode\":\"rb\",\"ok\":false}\n"
      "{\"f\":14,\"ev\":\"stdout\",\"text\":\"a\\\"b\\\\\\n\\u00b0\"}\n"
      "{\"f\":15,\"ev\":\"seed\",\"value\":4294967295}\n"
      "{ \"ev\" : \"exit\" , \"f\" : 99 , \"status\" : 1 }");
  const std::vector<Event> expected = {
      {0, kbpc::ModeEvent{true, 720, 400}},
      {1, kbpc::ModeEvent{false, 320, 240}},
      {2, kbpc::ShowEvent{19200, 3}},
      {12, kbpc::ToneEvent{-1}},
      {12, kbpc::BellEvent{}},
      {12, kbpc::KeyEvent{27}},
      {13, kbpc::FileEvent{"CONFIG.INI", "wb", true}},
      {13, kbpc::FileEvent{"M1.MUS", "rb", false}},
      {14, kbpc::StdoutEvent{"a\"b\\\n\xb0"}},
      {15, kbpc::SeedEvent{4294967295u}},
      {99, kbpc::ExitEvent{1}},
  };
  EXPECT_EQ(events, expected);
}

// What the headless runner writes reads back as the same events, whatever their values.
TEST(ReadTrace, TheRunnersLinesReadBackAsTheEventsWritten) {
  // The stdout string is given its length, 13, because it holds zero bytes; built from the pointer
  // alone it would end before the first one and lose the last three bytes. The question rows must
  // stay consistent sums: 7 times 8 is 56 with operation 1, 9999 divided by 9 is 1111 with
  // operation 0, and the last value repeats the number asked for. The tick 0x7FFFFFFFFFFF needs
  // more than 32 bits.
  const std::vector<Event> events = {
      {0, kbpc::ModeEvent{true, 720, 400}},
      {3, kbpc::ModeEvent{false, 320, 200}},
      {4, kbpc::ShowEvent{0xFFFF, 7}},
      {5, kbpc::ToneEvent{0}},
      {5, kbpc::ToneEvent{1193182}},
      {6, kbpc::BellEvent{}},
      {7, kbpc::KeyEvent{0}},
      {7, kbpc::KeyEvent{255}},
      {8, kbpc::StdoutEvent{std::string("\"\\/\n\r\t\x01\x7f\xb0\xff\0z\0", 13)}},
      {9, kbpc::FileEvent{"L1.BTM", "rb", true}},
      {9, kbpc::FileEvent{"", "", false}},
      {10, kbpc::SeedEvent{0xFFFFFFFFu}},
      {11, kbpc::NoteEvent{"level_start", {4, 2, 1, 50}, "", 1193182}},
      {11, kbpc::NoteEvent{"question", {50, 0, 9999, 9, 1111, 0, 9999}, "", 1193183}},
      {12, kbpc::NoteEvent{"question", {1, 1, 7, 8, 56, 2, 56}, "", 5}},
      {12, kbpc::NoteEvent{"answer", {50, 1}, "0056", 0x7FFFFFFFFFFFll}},
      {12, kbpc::NoteEvent{"answer", {1, 0}, "", 6}},
      {13, kbpc::NoteEvent{"level_esc", {3}, "", 7}},
      {13, kbpc::NoteEvent{"level_end", {0, 2, 10, 4}, "", 8}},
      {14, kbpc::NoteEvent{"other", {-1, 0, 2147483647}, "a\"b", 9}},
      {14, kbpc::NoteEvent{"", {}, "", 0}},
      {14, kbpc::NoteEvent{"level_end", {0, 2, 10, 5}, "", 8}},  // out of range: a plain note
      {1000000, kbpc::ExitEvent{-2}},
  };
  std::string text;
  // The newline is added here because the reader expects one object a line.
  for (const Event& e : events) text += kbfront::trace_line(e.frame, e.event) + "\n";
  EXPECT_EQ(read_trace(text), events) << text;
}

// Each text must be refused with a std::runtime_error whose message contains the given fragment,
// so a line refused for some other reason fails the test too.
TEST(ReadTrace, BadLinesAreErrorsNamingTheLine) {
  struct Case {
    const char* text;
    const char* in_message;
  };
  const Case cases[] = {
      {"{\"f\":1,\"ev\":\"bell\"}\n{\"ev\":\"bell\"}", "line 2"},  // no frame
      {"{\"f\":1,\"ev\":\"bell\"", "line 1"},                      // cut short
      {"{\"f\":\"1\",\"ev\":\"bell\"}", "frame"},
      {"{\"f\":-1,\"ev\":\"bell\"}", "frame"},
      {"{\"f\":1,\"ev\":3}", "ev"},
      {"{\"f\":1,\"ev\":\"bell\"} x", "after"},
      {"{\"f\":1,\"text\":\"\\q\"}", "escape"},
      {"{\"f\":1,\"n\":}", "value"},
      {"[1,2]", "line 1"},
      // Members as the runner never writes them.
      {"{\"f\":1}", "no \"ev\""},
      {"{\"f\":1,\"ev\":\"beep\"}", "unknown kind"},
      {"{\"f\":1,\"ev\":\"tone\"}", "no \"hz\""},
      {"{\"f\":1,\"ev\":\"tone\",\"hz\":\"550\"}", "\"hz\""},
      {"{\"f\":1,\"ev\":\"tone\",\"hz\":5.5}", "\"hz\""},
      {"{\"f\":1,\"ev\":\"tone\",\"hz\":550,\"ms\":3}", "unknown member \"ms\""},
      {"{\"f\":1,\"ev\":\"bell\",\"hz\":550}", "unknown member \"hz\""},
      {"{\"f\":1,\"ev\":\"show\",\"start\":0,\"pan\":256}", "\"pan\""},
      {"{\"f\":1,\"ev\":\"key\",\"code\":-1}", "\"code\""},
      {"{\"f\":1,\"ev\":\"mode\",\"kind\":\"y\",\"w\":1,\"h\":1}", "kind"},
      {"{\"f\":1,\"ev\":\"file\",\"name\":\"A\",\"mode\":\"r\",\"ok\":1}", "\"ok\""},
      {"{\"f\":1,\"ev\":\"stdout\",\"text\":7}", "\"text\""},
      {"{\"f\":1,\"ev\":\"bell\"}\n\n{\"f\":2,\"ev\":\"exit\"}", "line 3"},
      {"{\"f\":1,\"ev\":\"question\",\"no\":1,\"text\":\"7 x 8 = ?\",\"a\":7,\"op\":\"x\","
       "\"b\":8,\"c\":56,\"asked\":\"b\",\"answer\":8,\"tick\":0}",
       "is not the question"},
      {"{\"f\":1,\"ev\":\"question\",\"no\":1,\"text\":\"7 / 8 = ?\",\"a\":7,\"op\":\"/\","
       "\"b\":8,\"c\":56,\"asked\":\"c\",\"answer\":56,\"tick\":0}",
       "op"},
      {"{\"f\":1,\"ev\":\"answer\",\"no\":1,\"typed\":\"5\",\"right\":1,\"tick\":0}", "\"right\""},
      {"{\"f\":1,\"ev\":\"level_esc\",\"no\":1}", "no \"tick\""},
      {"{\"f\":1,\"ev\":\"note\",\"name\":\"n\",\"values\":\"1 x\",\"text\":\"\",\"tick\":0}",
       "values"},
  };
  for (const Case& c : cases) {
    try {
      read_trace(c.text);
      // Reached only if nothing was thrown; the failure is recorded without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos)
          << c.text << " -> " << e.what();
    }
  }
}

}  // namespace
}  // namespace kbtest
