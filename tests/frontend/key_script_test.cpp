#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/temp_dir.h"
#include "frontend/key_script.h"

namespace kbfront {
namespace {

TEST(KeyScript, TokensBecomeBiosKeys) {
  struct Case {
    const char* token;
    uint8_t ascii;
    uint8_t scan;
  };
  const Case cases[] = {
      {"1", '1', 0x02},    {"0", '0', 0x0B},  {"9", '9', 0x0A},       {"y", 'y', 0x15},
      {"Y", 'Y', 0x15},    {"t", 't', 0x14},  {"T", 'T', 0x14},       {"a", 'a', 0x1E},
      {"z", 'z', 0x2C},    {"+", '+', 0x0D},  {"?", '?', 0x35},       {"\"", '"', 0x28},
      {"Enter", 13, 0x1C}, {"Esc", 27, 0x01}, {"Backspace", 8, 0x0E}, {"Space", 32, 0x39},
      {"Tab", 9, 0x0F},    {"Up", 0, 0x48},   {"Down", 0, 0x50},      {"Left", 0, 0x4B},
      {"Right", 0, 0x4D},  {"F1", 0, 0x3B},   {"F10", 0, 0x44},       {"F11", 0, 0x85},
      {"F12", 0, 0x86},
  };
  for (const Case& c : cases) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.token, script, error)) << c.token << ": " << error;
    ASSERT_EQ(script.keys.size(), 1u) << c.token;
    EXPECT_EQ(script.keys[0].key, (BiosKey{c.ascii, c.scan})) << c.token;
    EXPECT_EQ(script.keys[0].frames_before, 0u) << c.token;
  }
}

TEST(KeyScript, BadTokensAreRejectedWithTheirLine) {
  struct Case {
    const char* text;
    const char* in_message;
  };
  const Case cases[] = {
      {"1 Enter\nenter", "skrip tombol baris 2"},  // names are case-sensitive
      {"F13", "F13"},
      {"F0", "F0"},
      {"F01", "F01"},
      {"+x", "+x"},
      {"+10x", "+10x"},
      {"+-3", "+-3"},
      {"1\n\n  12", "skrip tombol baris 3"},  // two characters are no key
      {"\x01", "skrip tombol baris 1"},
      {"+99999999999999999999", "+9999"},
      {"\xc3\xa9", "skrip tombol baris 1"},
  };
  for (const Case& c : cases) {
    KeyScript script;
    std::string error;
    EXPECT_FALSE(parse_key_script(c.text, script, error)) << c.text;
    EXPECT_NE(error.find(c.in_message), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(KeyScript, WaitsAddUpBeforeTheNextKey) {
  KeyScript script;
  std::string error;
  ASSERT_TRUE(parse_key_script("+5 1\t+10 +20\r\nEnter Esc +7", script, error)) << error;
  ASSERT_EQ(script.keys.size(), 3u);
  EXPECT_EQ(script.keys[0].frames_before, 5u);
  EXPECT_EQ(script.keys[1].frames_before, 30u);
  EXPECT_EQ(script.keys[1].key, (BiosKey{13, 0x1C}));
  EXPECT_EQ(script.keys[2].frames_before, 0u);
}

TEST(KeyScript, EmptyScriptHasNoKeys) {
  for (const char* text : {"", "   \n\t ", "+100"}) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parse_key_script(text, script, error)) << error;
    EXPECT_TRUE(script.keys.empty());
    KeyFeeder feeder(script);
    BiosKey key;
    EXPECT_FALSE(feeder.next_due(1000, key));
    EXPECT_TRUE(feeder.finished());
  }
}

TEST(KeyFeeder, TypesOneKeyPerWaitAndHonoursTheFrameGaps) {
  KeyScript script;
  std::string error;
  ASSERT_TRUE(parse_key_script("a b +10 c +3 d", script, error)) << error;
  KeyFeeder feeder(script);
  BiosKey key;
  // Both "a" and "b" are due at once, but each wait takes only one.
  ASSERT_TRUE(feeder.next_due(4, key));
  EXPECT_EQ(key.ascii, 'a');
  ASSERT_TRUE(feeder.next_due(4, key));
  EXPECT_EQ(key.ascii, 'b');
  // "c" waits for 10 frames after "b" (typed at frame 4).
  EXPECT_FALSE(feeder.next_due(4, key));
  EXPECT_FALSE(feeder.next_due(13, key));
  ASSERT_TRUE(feeder.next_due(14, key));
  EXPECT_EQ(key.ascii, 'c');
  // A late wait types at once; the next gap counts from then.
  EXPECT_FALSE(feeder.next_due(16, key));
  ASSERT_TRUE(feeder.next_due(40, key));
  EXPECT_EQ(key.ascii, 'd');
  EXPECT_TRUE(feeder.finished());
  EXPECT_EQ(feeder.typed(), 4u);
  EXPECT_FALSE(feeder.next_due(1000, key));
}

TEST(KeyFeeder, LeadingWaitCountsFromTheStart) {
  KeyScript script;
  std::string error;
  ASSERT_TRUE(parse_key_script("+60 Enter", script, error));
  KeyFeeder feeder(script);
  BiosKey key;
  EXPECT_FALSE(feeder.next_due(0, key));
  EXPECT_FALSE(feeder.next_due(59, key));
  EXPECT_TRUE(feeder.next_due(60, key));
}

TEST(KeyFeeder, HugeWaitNeverOverflowsIntoAnEarlyKey) {
  KeyScript script;
  std::string error;
  ASSERT_TRUE(parse_key_script("a +18446744073709551615 b", script, error)) << error;
  KeyFeeder feeder(script);
  BiosKey key;
  ASSERT_TRUE(feeder.next_due(5, key));
  EXPECT_FALSE(feeder.next_due(1000000, key));
}

// A script file is read whole up to the limit; an endless or longer one (or none) is refused with
// a message naming it, and nothing of it is kept.
TEST(KeyScriptFile, ReadUpToTheLimitOnly) {
  kbtest::TempDir dir;
  std::string text = "old", error;
  EXPECT_FALSE(read_key_script_file("/dev/zero", text, error));
  EXPECT_EQ(error,
            "--keys: \"/dev/zero\" lebih dari 4 MiB, lebih panjang dari skrip tombol mana pun");
  EXPECT_EQ(text, "");
  const std::filesystem::path big = dir / "big.txt";
  {
    std::ofstream out(big, std::ios::binary);
    out << std::string(kMaxKeyScriptBytes - 6, ' ') << "Enter\n";
  }
  EXPECT_TRUE(read_key_script_file(big.string(), text, error)) << error;
  EXPECT_EQ(text.size(), kMaxKeyScriptBytes);
  KeyScript script;
  ASSERT_TRUE(parse_key_script(text, script, error)) << error;
  EXPECT_EQ(script.keys.size(), 1u);
  // One byte more, or a huge file with holes, is too long.
  std::ofstream(big, std::ios::binary | std::ios::app) << " ";
  EXPECT_FALSE(read_key_script_file(big.string(), text, error));
  EXPECT_NE(error.find("lebih dari 4 MiB"), std::string::npos) << error;
  std::filesystem::resize_file(big, 1ull << 32);
  EXPECT_FALSE(read_key_script_file(big.string(), text, error));
  EXPECT_NE(error.find("lebih dari 4 MiB"), std::string::npos) << error;
  for (const std::string& missing : {std::string("/no/such/keys.txt"), dir.path().string()}) {
    EXPECT_FALSE(read_key_script_file(missing, text, error));
    EXPECT_EQ(error, "--keys: \"" + missing + "\" tidak dapat dibaca");
  }
}

}  // namespace
}  // namespace kbfront
