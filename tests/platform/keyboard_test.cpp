// The BIOS keyboard buffer and the run-time's key test and read.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "test_host.h"

namespace {

TEST(Keyboard, HoldsFifteenKeysAndDropsTheRest) {
  kbpc::Keyboard kb;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.type(static_cast<uint8_t>('a' + i), 0x1E)) << i;
  EXPECT_FALSE(kb.type('z', 0x2C));
  EXPECT_EQ(kb.buffered(), 15);
  std::string got;
  while (kb.waiting()) got.push_back(static_cast<char>(kb.read()));
  EXPECT_EQ(got, "abcdefghijklmno");
  // Once read, the buffer takes keys again and wraps round its ring.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(kb.type(static_cast<uint8_t>('0' + i), 0x02));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kb.read(), '0' + i);
  }
  EXPECT_FALSE(kb.waiting());
}

struct KeyCase {
  const char* name;
  uint8_t ascii;
  uint8_t scan;
  std::vector<uint8_t> bytes;  // what getch gives, call by call
};

class KeyBytes : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyBytes, ReadAsTheRunTimeGivesThem) {
  const KeyCase& c = GetParam();
  kbpc::Keyboard kb;
  kb.type(c.ascii, c.scan);
  std::vector<uint8_t> got;
  while (kb.waiting()) got.push_back(kb.read());
  EXPECT_EQ(got, c.bytes) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyBytes,
    ::testing::Values(KeyCase{"digit", '1', 0x02, {'1'}}, KeyCase{"enter", 13, 0x1C, {13}},
                      KeyCase{"escape", 27, 0x01, {27}}, KeyCase{"backspace", 8, 0x0E, {8}},
                      KeyCase{"up_arrow", 0, 0x48, {0, 0x48}}, KeyCase{"f1", 0, 0x3B, {0, 0x3B}},
                      KeyCase{"f12", 0, 0x86, {0, 0x86}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Keyboard, SecondByteOfAnExtendedKeyCountsAsWaiting) {
  kbpc::Keyboard kb;
  kb.type(0, 0x50);
  EXPECT_EQ(kb.read(), 0);
  EXPECT_TRUE(kb.waiting());
  EXPECT_EQ(kb.read(), 0x50);
  EXPECT_FALSE(kb.waiting());
}

TEST(KeyboardMachine, BlockingReadLetsFramesPassUntilAKeyComes) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner late(m);
  std::vector<bool> input_waits;
  late.on_input_wait_hook = [&](bool blocking) {
    input_waits.push_back(blocking);
    if (input_waits.size() == 5) m.type_key(0, 0x4B);  // Left arrow at the fifth ask
  };
  uint8_t first = 1, second = 0;
  m.run([&] {
    first = key_read();
    second = key_read();
    return 0;
  });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0x4B);
  ASSERT_EQ(input_waits.size(), 5u);
  for (bool blocking : input_waits) EXPECT_TRUE(blocking);
  EXPECT_EQ(m.frame_count(), 4u) << "one frame between asks";
  EXPECT_EQ(late.result().all<kbpc::KeyEvent>(), (std::vector<kbpc::KeyEvent>{{0}, {75}}));
}

TEST(KeyboardMachine, KeyTestThenRetraceWaitIsAnInputWait) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  host.keys("7");
  std::vector<bool> input_waits;
  host.on_input_wait_hook = [&](bool blocking) { input_waits.push_back(blocking); };
  int frames_waited = 0;
  uint8_t key = 0;
  m.run([&] {
    while (!key_waiting()) {
      kbtest::wait_retrace();
      ++frames_waited;
    }
    key = key_read();
    return 0;
  });
  EXPECT_EQ(key, '7');
  ASSERT_FALSE(input_waits.empty());
  EXPECT_FALSE(input_waits[0]) << "a test and a retrace wait is not a blocking read";
  EXPECT_EQ(frames_waited, 1);
}

TEST(KeyboardMachine, RetraceWaitWithoutAKeyTestIsNoInputWait) {
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  int input_waits = 0;
  host.on_input_wait_hook = [&](bool) { ++input_waits; };
  m.run([&] {
    kbtest::wait_frames(20);
    return 0;
  });
  EXPECT_EQ(input_waits, 0);
}

TEST(KeyboardMachine, BusyKeyTestLoopMovesFrameByFrame) {
  // while (!kbhit()) {} with nothing else in the loop still lets time pass.
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  host.on_frame_hook = [&](uint64_t frame) {
    if (frame == 30) m.type_key('x', 0x2D);
  };
  m.run([&] {
    while (!key_waiting()) {
    }
    return 0;
  });
  EXPECT_EQ(m.frame_count(), 30u);
}

}  // namespace

namespace {

// A program that empties the buffer before each read, as the menus and the answer entry do,
// with a pause of ten frames (a tune, a fade) after each read.
void read_three_with_pauses(std::string& got) {
  for (int i = 0; i < 3; ++i) {
    while (key_waiting()) key_read();
    got.push_back(static_cast<char>(key_read()));
    kbtest::wait_frames(10);
  }
}

TEST(KeyboardMachine, AKeyReadEndsTheWaitForInput) {
  // The key test that found the buffer empty came before the read; the retrace waits after the
  // read are no input wait, so no key is typed into them (it would be thrown away unseen).
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  host.stop_at(500, 9);  // a read that never gets its key
  host.keys("1 2 3 4");
  std::vector<bool> input_waits;
  host.on_input_wait_hook = [&](bool blocking) { input_waits.push_back(blocking); };
  std::string got;
  int status = m.run([&] {
    read_three_with_pauses(got);
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(got, "123");
  EXPECT_EQ(input_waits, std::vector<bool>({true, true, true}));
}

TEST(KeyboardMachine, AKeyFoundWaitingEndsTheWaitForInput) {
  // A busy key test loop gets its key from the host on its own (a window's key press at a
  // frame); the pause after the loop is no input wait.
  kbpc::Machine m{kbpc::MachineConfig{}};
  kbtest::Runner host(m);
  host.on_frame_hook = [&](uint64_t frame) {
    if (frame == 3) m.type_key('a', 0x1E);
  };
  std::vector<bool> input_waits;
  host.on_input_wait_hook = [&](bool blocking) { input_waits.push_back(blocking); };
  size_t waits_in_loop = 0;
  m.run([&] {
    while (!key_waiting()) {
    }
    waits_in_loop = input_waits.size();
    kbtest::wait_frames(5);
    return 0;
  });
  EXPECT_EQ(waits_in_loop, 3u);
  EXPECT_EQ(input_waits.size(), waits_in_loop);
}

}  // namespace
