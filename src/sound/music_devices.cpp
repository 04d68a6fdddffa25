// The output device table and its detection: the parallel ports the BIOS lists, a Sound Blaster
// at 210h to 260h, a stereo-on-one adapter on a parallel port.
#include <cstring>
#include <initializer_list>

#include "platform/pc.h"
#include "sound/music.h"
#include "sound/music_internal.h"

namespace {

using Kind = MusicOutputKind;

// The marker port of the rows that are always there.
constexpr uint16_t kAlwaysThere = 0x42;

struct DeviceRow {
  const char* name;
  Kind kind;
};
constexpr DeviceRow kDeviceRows[kMusicDeviceCount] = {
    {"PC Speaker", Kind::kSpeaker},
    {"D/A converter on LPT1", Kind::kParallelDac},
    {"D/A converter on LPT2", Kind::kParallelDac},
    {"D/A converter on LPT3", Kind::kParallelDac},
    {"D/A on 1&2   (Stereo)", Kind::kStereoDac},
    {"D/A on 1&2     (Mono)", Kind::kMonoDac2},
    {"Reserved", Kind::kNone},
    {"Sound Blaster   (2?0)", Kind::kSoundBlaster},
    {"Mono D/A User Defined", Kind::kParallelDac},
    {"Stereo D/A User Def", Kind::kStereoDac},
    {"\"Stereo-on-1\"  (LPT?)", Kind::kStereoOnOne},
    {"Disney Snd Src (LPT1)", Kind::kDisney},
    {"Disney Snd Src (LPT2)", Kind::kDisney},
    {"Disney Snd Src (LPT3)", Kind::kDisney},
    {"Quad-on-one    (LPT?)", Kind::kNone},
    {"No sound", Kind::kSpeaker},
};

// Rows of the table that detection fills in.
constexpr int kFirstLptRow = 1;   // 1 to 3: a DAC on LPT1 to LPT3
constexpr int kStereoDacRow = 4;  // and 5 (mono): DACs on LPT1 and LPT2
constexpr int kMonoDacRow = 5;
constexpr int kSoundBlasterRow = 7;
constexpr int kStereoOnOneRow = 10;
constexpr int kFirstDisneyRow = 11;  // 11 to 13: on LPT1 to LPT3
constexpr int kNoSoundRow = 15;

// The BIOS data area's words holding the LPT1 to LPT3 base ports.
constexpr uint16_t kLptPortWords[3] = {8, 10, 12};

// Sound Blaster ports, from its base.
constexpr uint16_t kDspReset = 0x06;
constexpr uint16_t kDspReadData = 0x0A;
constexpr uint16_t kDspWrite = 0x0C;       // command and data; bit 7 set while busy
constexpr uint16_t kDspReadStatus = 0x0E;  // bit 7 set when data is there
constexpr uint8_t kDspReady = 0xAA;
constexpr uint8_t kDspSpeakerOn = 0xD1;
constexpr uint8_t kDspSpeakerOff = 0xD3;

void reset_device_table(MusicState& player) {
  for (int i = 0; i < kMusicDeviceCount; ++i) {
    MusicDevice& d = player.devices[i];
    std::memset(d.name, ' ', 21);
    d.name[21] = '\0';
    std::memcpy(d.name, kDeviceRows[i].name, std::strlen(kDeviceRows[i].name));
    d.kind = kDeviceRows[i].kind;
    d.port = 0;
    d.port2 = 0;
  }
  player.devices[0].port = kAlwaysThere;
  player.devices[kNoSoundRow].port = kAlwaysThere;
}

void set_name_digit(MusicDevice& d, char digit) {
  if (char* mark = std::strchr(d.name, '?')) *mark = digit;
}

bool probe_sound_blaster(uint16_t base) {
  if (!music_wait_port(base + kDspWrite, 0x80, 0x00, 512)) return false;
  port_out(base + kDspWrite, kDspSpeakerOff);
  port_out(base + kDspReset, 1);
  for (int i = 0; i < 4; ++i) port_in(base + kDspReset);
  port_out(base + kDspReset, 0);
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (!music_wait_port(base + kDspReadStatus, 0x80, 0x80, 512)) return false;
    if (port_in(base + kDspReadData) == kDspReady) return true;
  }
  return false;
}

void enable_sound_blaster(uint16_t base) {
  port_out(base + kDspReset, 1);
  port_in(base + kDspReset);
  port_out(base + kDspReset, 0);
  music_wait_port(base + kDspWrite, 0x80, 0x00, 10 * 255);
  port_out(base + kDspWrite, kDspSpeakerOn);
  music_wait_port(base + kDspWrite, 0x80, 0x00, 10 * 255);
}

// The adapter feeds data bit 7, inverted, back into status bit 7 (the status port is data + 1).
bool is_stereo_on_one(uint16_t port) {
  port_out(port, 0x00);
  if ((port_in(port + 1) & 0x80) == 0) return false;
  port_out(port, 0xFF);
  return (port_in(port + 1) & 0x80) == 0;
}

void detect_devices(MusicState& player) {
  reset_device_table(player);
  uint16_t lpt[3];
  for (int k = 0; k < 3; ++k) lpt[k] = bios_data_word(kLptPortWords[k]);
  int listed = 0;
  for (int k = 0; k < 3; ++k) {
    if (lpt[k] == 0) continue;
    player.devices[kFirstLptRow + k].port = lpt[k];
    player.devices[kFirstDisneyRow + k].port = lpt[k];
    ++listed;
  }
  if (listed >= 2) {
    for (int row : {kStereoDacRow, kMonoDacRow}) {
      player.devices[row].port = lpt[0];
      player.devices[row].port2 = lpt[1];
    }
  }
  for (uint16_t base = 0x210; base <= 0x260; base += 0x10) {
    if (!probe_sound_blaster(base)) continue;
    enable_sound_blaster(base);
    player.devices[kSoundBlasterRow].port = base;
    set_name_digit(player.devices[kSoundBlasterRow], char('0' + (base - 0x200) / 16));
    break;
  }
  for (int k = 0; k < 3 && lpt[k] != 0; ++k) {
    if (!is_stereo_on_one(lpt[k])) continue;
    player.devices[kStereoOnOneRow].port = lpt[k];
    set_name_digit(player.devices[kStereoOnOneRow], char('1' + k));
    break;
  }
}

}  // namespace

bool music_wait_port(uint16_t port, uint8_t mask, uint8_t want, int tries) {
  for (int i = 0; i < tries; ++i) {
    if ((port_in(port) & mask) == want) return true;
  }
  return false;
}

void music_init() { detect_devices(music); }
