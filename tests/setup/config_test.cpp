// Reading CONFIG.INI as the result screen does: the stored words, files that are short or hold
// values no dialog writes, and a missing file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/modex.h"
#include "machine_run.h"
#include "platform/pc.h"
#include "setup/setup.h"

namespace {

// One file image and what reading it must give. A device of 0 stands for the speaker, expected
// both when the file stores it and when its contents are rejected.
struct ReadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t device;
  uint16_t rate;  // checked only when device is not 0
};

// Sizes count from the file's start: the notice takes bytes 0 to 40, the device word 41 and 42,
// the rate word 43 and 44. So 44 leaves half the rate, and 43 the device with no rate.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Needs at least 41 bytes, the length of the notice; the two words after it stay as they were.
std::vector<uint8_t> with_zero_notice(std::vector<uint8_t> bytes) {
  std::fill(bytes.begin(), bytes.begin() + 41, 0);
  return bytes;
}

// The extra bytes form a plausible pair, device 9 and rate 0x4E20 = 20000, so a reader taking its
// words from the end of the file would fail the case.
std::vector<uint8_t> with_extra(std::vector<uint8_t> bytes) {
  bytes.insert(bytes.end(), {0x09, 0x00, 0x20, 0x4E});
  return bytes;
}

std::vector<ReadCase> read_cases() {
  using kbtest::config_bytes;
  // Limits are tested from both sides: device 15 is kept and 16 rejected, rate 4680 is kept and
  // 4679 rejected.
  return {
      {"speaker", config_bytes(0, 10000), 0, 0},
      {"dac_11000", config_bytes(1, 11000), 1, 11000},
      {"blaster_12000", config_bytes(7, 12000), 7, 12000},
      {"zero_notice", with_zero_notice(config_bytes(7, 10000)), 7, 10000},
      {"bytes_after_the_file_ignored", with_extra(config_bytes(1, 12000)), 1, 12000},
      {"last_device_row", config_bytes(15, 11000), 15, 11000},
      {"lowest_usable_rate", config_bytes(7, 4680), 7, 4680},
      // Files the dialogs never write play the speaker tunes.
      {"device_beyond_the_table", config_bytes(16, 11000), 0, 0},
      {"device_ffff", config_bytes(0xFFFF, 11000), 0, 0},
      {"rate_zero", config_bytes(7, 0), 0, 0},
      {"rate_too_low", config_bytes(1, 4679), 0, 0},
      {"cut_in_the_rate", cut(config_bytes(7, 12000), 44), 0, 0},
      {"cut_after_the_device", cut(config_bytes(7, 12000), 43), 0, 0},
      {"notice_only", cut(config_bytes(7, 12000), 41), 0, 0},
      {"cut_in_the_notice", cut(config_bytes(7, 12000), 20), 0, 0},
      {"empty", {}, 0, 0},
  };
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadConfig : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadConfig, GivesTheStoredWordsOrTheSpeaker) {
  const ReadCase& c = GetParam();
  kbtest::TempDir dir;
  kbtest::write_bytes(dir / "CONFIG.INI", c.bytes);
  kbpc::MachineConfig config;
  config.directory = dir.path();
  kbpc::Machine machine(config);
  // No case expects 0xAAAA, so a read that leaves the device unset fails even where 0 is expected.
  HardwareConfig read{0xAAAA, 0xAAAA};
  const int status = machine.run([&] {
    read = read_hardware_config();
    return 0;
  });
  // Short or rejected contents must not end the program, unlike the missing file below.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read.sound_device, c.device);
  if (c.device != 0) {
    EXPECT_EQ(read.output_rate, c.rate);
  }
  // The file is read, never changed.
  EXPECT_EQ(kbtest::read_bytes(dir / "CONFIG.INI"), c.bytes);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReadConfig, testing::ValuesIn(read_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadConfig, AMissingFileEndsTheProgramOnAClearedTextScreen) {
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "a directory named CONFIG.INI" : "no CONFIG.INI");
    kbtest::TempDir dir;
    if (directory) std::filesystem::create_directory(dir / "CONFIG.INI");
    kbpc::MachineConfig config;
    config.directory = dir.path();
    kbpc::Machine machine(config);
    kbtest::Recorder recorder(machine);
    bool returned = false;
    const int status = machine.run([&] {
      // Starting in a graphics mode makes the text mode check below prove that the failing read
      // switched the screen back.
      vga_set_mode(4, 320, 240, 3);
      read_hardware_config();
      // Reached only if the read comes back; status 1 alone would not show where the program
      // ended.
      returned = true;
      return 0;
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(machine.vga().text_mode());
    const std::string message = "File CONFIG.INI tidak ditemukan...";
    // Comparing all 25 rows also catches anything left below the message.
    std::vector<std::string> expected(25, kbtest::blank_line());
    expected[0] = kbtest::screen_line(message);
    EXPECT_EQ(machine.text_screen(), expected);
    EXPECT_EQ(recorder.out(), message);
  }
}

}  // namespace
