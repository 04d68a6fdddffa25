// The port bus alone, the port faces of the timer and the sound devices (board_ports.h), and
// the machine's port map.
#include "platform/port_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/board_ports.h"
#include "platform/lpt_dac.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace {

// Answers every read with the low byte of the port and records what it was given.
struct Probe : kbpc::PortDevice {
  std::string name;
  std::vector<std::pair<uint16_t, int>> accesses;  // port, value written (-1 for a read)
  explicit Probe(std::string n) : name(std::move(n)) {}
  uint8_t port_read(uint16_t port) override {
    accesses.emplace_back(port, -1);
    return static_cast<uint8_t>(port);
  }
  void port_write(uint16_t port, uint8_t value) override { accesses.emplace_back(port, value); }
};

TEST(PortBus, RangesGoToTheirDeviceWithThePortAsAddressedAndTheRestIsOpen) {
  kbpc::PortBus bus;
  Probe a("a"), b("b");
  bus.map(0x3C0, 0x3CF, a);
  bus.map(0x3D4, 0x3D5, a);
  bus.map(0x3C8, 0x3C9, b);     // a later entry takes ports of an earlier one
  bus.map(0xFFFE, 0x10001, b);  // cut at FFFFh
  struct Case {
    uint16_t port;
    const Probe* device;
  };
  const Case cases[] = {{0x3BF, nullptr}, {0x3C0, &a},  {0x3C7, &a},      {0x3C8, &b},
                        {0x3C9, &b},      {0x3CA, &a},  {0x3CF, &a},      {0x3D0, nullptr},
                        {0x3D4, &a},      {0x3D5, &a},  {0x3DA, nullptr}, {0x0000, nullptr},
                        {0xFFFE, &b},     {0xFFFF, &b}, {0x0001, nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(bus.device_at(c.port), c.device) << std::hex << c.port;
    EXPECT_EQ(bus.read(c.port), c.device ? static_cast<uint8_t>(c.port) : 0xFF)
        << std::hex << c.port;
  }
  a.accesses.clear();
  b.accesses.clear();
  bus.write(0x3C4, 2);
  bus.write(0x3C9, 9);
  bus.write(0x3DA, 1);  // nobody: ignored
  EXPECT_EQ(a.accesses, (std::vector<std::pair<uint16_t, int>>{{0x3C4, 2}}));
  EXPECT_EQ(b.accesses, (std::vector<std::pair<uint16_t, int>>{{0x3C9, 9}}));
}

TEST(PortBus, StringOperationsAreSingleAccessesUnlessTheDeviceDoesThemInBulk) {
  kbpc::PortBus bus;
  Probe a("a");
  bus.map(0x300, 0x300, a);
  const uint8_t out[3] = {1, 2, 3};
  bus.write_block(0x300, out, 3);
  bus.write_block(0x301, out, 3);
  uint8_t in[2] = {0, 0};
  bus.read_block(0x300, in, 2);
  EXPECT_EQ(a.accesses, (std::vector<std::pair<uint16_t, int>>{
                            {0x300, 1}, {0x300, 2}, {0x300, 3}, {0x300, -1}, {0x300, -1}}));
  EXPECT_EQ(in[0], 0x00);
  bus.read_block(0x301, in, 2);
  EXPECT_EQ(in[0], 0xFF);
  EXPECT_EQ(in[1], 0xFF);
}

// Records the sound devices' calls to the machine, with what the speaker sounds at each.
struct SoundCalls : kbpc::SoundListener {
  std::vector<std::string> calls;
  void before_sound_change() override { calls.push_back("mix"); }
  void speaker_changed() override { calls.push_back("speaker"); }
};

struct NoListener : kbpc::ClockListener {
  int refresh_hz() const override { return 70; }
  void frame_ending(uint64_t) override {}
  void retrace_started(uint64_t) override {}
  void timer_interrupt() override {}
};

struct TimerPortsTest : ::testing::Test {
  kbpc::Pit pit;
  kbpc::Pic pic;
  NoListener listener;
  kbpc::Scheduler clock{pit, pic, listener};
  kbpc::Speaker speaker{pit};
  SoundCalls sound;
  kbpc::TimerPorts ports{pit, speaker, clock, sound};
  TimerPortsTest() { clock.start(70); }
};

TEST_F(TimerPortsTest, Port61hGatesTheSpeakerAndReadsTheRefreshToggle) {
  ports.port_write(0x61, 0x03);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"mix", "speaker"}));
  EXPECT_TRUE(pit.channel(2).gate);
  EXPECT_TRUE(speaker.data());
  uint8_t first = ports.port_read(0x61);
  uint8_t second = ports.port_read(0x61);
  EXPECT_EQ(first & 0x0F, 0x03);
  EXPECT_EQ((first ^ second) & 0x10, 0x10);  // flips on every read
  EXPECT_EQ((first & 0x20) != 0, pit.output_high(2, clock.now()));
  ports.port_write(0x61, 0x00);
  EXPECT_FALSE(speaker.data());
  EXPECT_FALSE(pit.channel(2).gate);
}

TEST_F(TimerPortsTest, AChannel2CountTellsOfTheToneOnlyOnceComplete) {
  ports.port_write(0x43, 0xB6);
  EXPECT_EQ(sound.calls, std::vector<std::string>{"mix"});
  sound.calls.clear();
  ports.port_write(0x42, 0x9B);
  EXPECT_EQ(sound.calls, std::vector<std::string>{"mix"});  // the low byte alone
  sound.calls.clear();
  ports.port_write(0x42, 0x08);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"mix", "speaker"}));
  sound.calls.clear();
  ports.port_write(0x43, 0x34);  // channel 0: no sound device changes
  ports.port_write(0x40, 0x00);
  EXPECT_TRUE(sound.calls.empty());
  EXPECT_EQ(ports.port_read(0x43), 0xFF);
}

TEST(SoundDevicePorts, AWriteMixesWhatWasSoundedFirstAndGoesToTheOffset) {
  kbpc::LptDac dac(kbpc::LptDac::Kind::kDac);
  SoundCalls sound;
  kbpc::SoundDevicePorts<kbpc::LptDac> ports(dac, 0x278, sound);
  ports.port_write(0x278, 0xC0);
  EXPECT_EQ(sound.calls, std::vector<std::string>{"mix"});
  EXPECT_EQ(dac.left(), 0xC0);
  sound.calls.clear();
  ports.port_read(0x279);
  EXPECT_TRUE(sound.calls.empty());
}

}  // namespace

namespace {

// The machine's port map: where configured devices overlap, the board's devices answer first,
// then the lower printer port, then the Sound Blaster.
TEST(PortMap, OverlappingDevicesAnswerInTheBoardsOrder) {
  struct Case {
    const char* name;
    kbpc::Hardware hardware;
    uint16_t write_port;
    uint8_t value;
    uint16_t read_port;
    uint8_t expect;
  };
  auto hw = [](uint16_t lpt1, uint16_t lpt2, int stereo_lpt, uint16_t sb) {
    kbpc::Hardware h;
    h.lpt_ports[0] = lpt1;
    h.lpt_ports[1] = lpt2;
    h.lpt_ports[2] = 0;
    h.stereo_on_one_lpt = stereo_lpt;
    h.sound_blaster_base = sb;
    return h;
  };
  const Case cases[] = {
      // The printer port's data latch reads back; the Sound Blaster's base port would not.
      {"printer port over sound blaster", hw(0x220, 0, 0, 0x220), 0x220, 0x5A, 0x220, 0x5A},
      // LPT2's stereo-on-one status would read FFh for data bit 7 clear; LPT1's plain DAC is idle.
      {"lpt1 over lpt2", hw(0x278, 0x278, 2, 0), 0x278, 0x00, 0x279, 0x7F},
      // 3CAh is the VGA's feature control (00h), not the printer port's control (E0h).
      {"vga over printer port", hw(0x3C8, 0, 0, 0), 0x3C8, 0x05, 0x3CA, 0x00},
      // 62h is not the board's: the printer port's control answers there.
      {"printer port beside port 61h", hw(0x60, 0, 0, 0), 0x61, 0x03, 0x62, 0xE0},
      {"port 61h over printer port", hw(0x60, 0, 0, 0), 0x61, 0x03, 0x61, 0x03},
  };
  for (const Case& c : cases) {
    kbpc::MachineConfig config;
    config.hardware = c.hardware;
    kbpc::Machine machine(config);
    uint8_t got = 0;
    machine.run([&] {
      port_out(c.write_port, c.value);
      got = port_in(c.read_port);
      if (c.read_port == 0x61) got &= 0x0F;
      return 0;
    });
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

}  // namespace
