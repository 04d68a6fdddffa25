// The module player's output: the program's player on the timer interrupt (the output routine
// of each device kind, the start that installs it and the stop that gives the machine its
// 18.2 Hz timer back), and the same countdowns rendered into buffers for a player without the
// virtual PC.
#include <algorithm>
#include <cstring>

#include "platform/pc.h"
#include "sound/music.h"
#include "sound/music_internal.h"

constinit MusicState music{};

namespace {

using Kind = MusicOutputKind;

constexpr uint16_t kSoundBlasterWrite = 0x0C;  // from the base
constexpr uint8_t kDspDirectOutput = 0x10;
// The speaker's divisor when the music stops (about 896 Hz, the BIOS beep's).
constexpr uint16_t kBeepDivisor = 1331;

bool sound_blaster_ready(const MusicOutput& o) {
  return music_wait_port(o.port, 0x80, 0x00, 0x10000);
}

// Counts one interrupt: every "interrupts per BIOS tick" it is the saved handler's (which
// acknowledges the controller itself); otherwise it is acknowledged here and every "samples per
// tick" interrupts advance the song.
inline void count_interrupt(MusicState& player) {
  MusicOutput& o = player.output;
  if (--o.bios_countdown == 0) {
    o.bios_countdown = player.module.interrupts_per_bios_tick;
    o.saved_timer_handler();
    return;
  }
  port_out(kPicCommandPort, kEndOfInterrupt);
  if (--o.tick_countdown == 0) {
    o.tick_countdown = player.module.samples_per_tick;
    music_tick(player);
  }
}

template <bool kStereo, bool kLong>
inline void next_samples(MusicState& player, uint8_t& left, uint8_t& right) {
  MusicOutput& o = player.output;
  if (o.ahead_next == o.ahead_count) {
    const int n = std::min(music_interrupts_to_next_tick(player), int(sizeof o.left));
    music_mix_block(player, o.left, o.right, n, kStereo, kLong);
    o.ahead_count = uint16_t(n);
    o.ahead_next = 0;
  }
  left = o.left[o.ahead_next];
  if constexpr (kStereo) right = o.right[o.ahead_next];
  ++o.ahead_next;
}

// One straight sequence per output kind and position form: both are decided once, when the
// routine is installed, never per sample. It plays the program's player: an interrupt vector
// holds a bare routine.
template <Kind kKind, bool kLong>
void output_routine() {
  MusicState& player = music;
  const MusicOutput& o = player.output;
  constexpr bool kStereo = kKind == Kind::kStereoDac || kKind == Kind::kStereoOnOne;
  if constexpr (kKind == Kind::kSoundBlaster) {
    sound_blaster_ready(o);
    port_out(o.port, kDspDirectOutput);
  }
  uint8_t left = 0x80;
  uint8_t right = 0x80;
  next_samples<kStereo, kLong>(player, left, right);
  if constexpr (kKind == Kind::kSpeaker) {
    port_out(kPitChannel2Port, kMusicSpeakerTable[uint8_t(left ^ 0x80)]);
    cpu_enable_interrupts();
  } else if constexpr (kKind == Kind::kParallelDac) {
    port_out(o.port, left);
  } else if constexpr (kKind == Kind::kStereoDac) {
    port_out(o.port, left);
    port_out(o.port2, right);
  } else if constexpr (kKind == Kind::kMonoDac2) {
    port_out(o.port, left);
    port_out(o.port2, left);
  } else if constexpr (kKind == Kind::kSoundBlaster) {
    sound_blaster_ready(o);
    port_out(o.port, left);
  } else if constexpr (kKind == Kind::kStereoOnOne) {
    // The control port (data + 2) latches the left byte on 1, the right one on 2.
    port_out(o.port, left);
    port_out(o.port + 2, 1);
    port_out(o.port + 2, 0);
    port_out(o.port, right);
    port_out(o.port + 2, 2);
    port_out(o.port + 2, 0);
  } else if constexpr (kKind == Kind::kDisney) {
    port_out(o.port, left);
    port_out(o.port + 2, 0x0C);
    port_out(o.port + 2, 0x04);
  }
  count_interrupt(player);
}

template <bool kLong>
InterruptHandler routine_for(Kind kind) {
  switch (kind) {
    case Kind::kParallelDac: return output_routine<Kind::kParallelDac, kLong>;
    case Kind::kStereoDac: return output_routine<Kind::kStereoDac, kLong>;
    case Kind::kMonoDac2: return output_routine<Kind::kMonoDac2, kLong>;
    case Kind::kSoundBlaster: return output_routine<Kind::kSoundBlaster, kLong>;
    case Kind::kStereoOnOne: return output_routine<Kind::kStereoOnOne, kLong>;
    case Kind::kDisney: return output_routine<Kind::kDisney, kLong>;
    default: return output_routine<Kind::kSpeaker, kLong>;
  }
}

void start_output(MusicState& player, const MusicDevice& device) {
  MusicOutput& o = player.output;
  o.kind = device.kind;
  o.port = device.port;
  o.port2 = device.port2;
  if (device.kind == Kind::kSoundBlaster) o.port = uint16_t(device.port + kSoundBlasterWrite);
  if (device.kind == Kind::kDisney) port_out(device.port + 2, 0x04);
  o.saved_timer_handler = dos_get_vector(kTimerInterrupt);
  const InterruptHandler routine = player.module.long_form ? routine_for<true>(device.kind)
                                                           : routine_for<false>(device.kind);
  o.saved_mask = port_in(kPicMaskPort);
  port_out(kPicMaskPort, 0xFF);
  dos_set_vector(kTimerInterrupt, routine);
  port_out(kPitControlPort, 0x34);  // channel 0: rate generator, low then high byte
  port_out(kPitChannel0Port, player.module.divisor);
  port_out(kPitChannel0Port, 0);
  port_out(kPitControlPort, 0x90);  // channel 2: one-shot, low byte only
  port_out(kSystemControlPort, port_in(kSystemControlPort) | 0x03);
  port_out(kPicMaskPort, o.saved_mask);
  player.song.stopped = false;
  o.playing = true;
}

uint8_t from_bcd(uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); }

void set_clock_from_rtc() {
  const RtcTime rtc = bios_read_rtc();
  dos_set_time(
      DosTime{from_bcd(rtc.hours_bcd), from_bcd(rtc.minutes_bcd), from_bcd(rtc.seconds_bcd), 0});
}

// The longest DOS path the player's name buffer holds, with its terminating zero.
constexpr size_t kNameBufferBytes = 128;

}  // namespace

int music_interrupts_to_next_tick(const MusicState& player) {
  // Interrupt j (from 1) is the saved handler's when j = bios countdown + k * reload; the song
  // ticks at the tick-countdown-th of the others.
  const uint32_t b = player.output.bios_countdown;
  const uint32_t t = player.output.tick_countdown;
  const uint32_t r = player.module.interrupts_per_bios_tick;
  if (t <= b - 1) return int(t);
  const uint32_t later = t - (b - 1);
  const uint32_t periods = (later - 1) / (r - 1);
  return int(b + periods * r + (later - periods * (r - 1)));
}

void music_set_volume(uint8_t volume_ch4, uint8_t volume_ch3, uint8_t volume_ch2,
                      uint8_t volume_ch1) {
  music_set_volume(music, volume_ch4, volume_ch3, volume_ch2, volume_ch1);
}

void music_start(const char* file_name, int end_mode, int no_volume_slide, int rate, int device,
                 uint16_t* status) {
  MusicState& player = music;
  // Music already playing is left alone altogether, its volume-slide switch included.
  if (player.output.playing) {
    *status = 2;
    return;
  }
  music_close_memory(player);
  // A name that does not fit the buffer cannot name a DOS file.
  char name[kNameBufferBytes];
  const size_t length = file_name ? strnlen(file_name, sizeof name) : sizeof name;
  const bool name_fits = length < sizeof name;
  if (name_fits) {
    std::memcpy(name, file_name, length);
    name[length] = '\0';
  }
  player.module.no_volume_slide = uint8_t(no_volume_slide);
  int row = device & 0x0F;
  while (player.devices[row].port == 0) row = (row + 1) % kMusicDeviceCount;
  player.module.end_mode = MusicEndMode(uint8_t(end_mode));
  player.source = MusicSource{};
  player.source.file = name_fits ? dos_fopen(name, "rb") : nullptr;
  uint16_t result = 1;
  if (player.source.file != nullptr) result = music_load(player, music_usable_rate(rate));
  if (result != 0) {
    set_clock_from_rtc();
    *status = result;
    return;
  }
  player.playing_device = row;
  start_output(player, player.devices[row]);
  *status = 0;
}

void music_stop() {
  MusicState& player = music;
  MusicOutput& o = player.output;
  if (!o.playing) return;
  player.song.stopped = true;
  o.playing = false;
  port_out(kPicMaskPort, 0xFF);
  port_out(kSystemControlPort, port_in(kSystemControlPort) & ~0x03);
  port_out(kPitControlPort, 0x34);  // channel 0: divisor 0 (65536), 18.2 ticks a second
  port_out(kPitChannel0Port, 0);
  port_out(kPitChannel0Port, 0);
  port_out(kPitControlPort, 0xB6);  // channel 2: square wave, low then high byte
  port_out(kPitChannel2Port, kBeepDivisor & 0xFF);
  port_out(kPitChannel2Port, kBeepDivisor >> 8);
  dos_set_vector(kTimerInterrupt, o.saved_timer_handler);
  port_out(kPicMaskPort, o.saved_mask);
  if (o.kind == Kind::kDisney) port_out(o.port + 2, 0x0C);
  set_clock_from_rtc();
  music_release(player);
}

// ---- The in-memory player's output -------------------------------------------------------------
void music_render(MusicState& player, uint8_t* left, uint8_t* right, int count) {
  MusicOutput& o = player.output;
  const bool stereo = right != nullptr;
  while (count > 0) {
    if (o.ahead_next == o.ahead_count) {
      const int n = std::min(music_interrupts_to_next_tick(player), int(sizeof o.left));
      music_mix_block(player, o.left, o.right, n, stereo);
      o.ahead_count = uint16_t(n);
      o.ahead_next = 0;
    }
    // Hand out the block's samples and count their interrupts in one go: only the block's last
    // interrupt can tick.
    const int n = std::min(count, int(o.ahead_count - o.ahead_next));
    std::memcpy(left, o.left + o.ahead_next, size_t(n));
    if (stereo) std::memcpy(right, o.right + o.ahead_next, size_t(n));
    left += n;
    if (stereo) right += n;
    count -= n;
    o.ahead_next = uint16_t(o.ahead_next + n);
    const uint32_t b = o.bios_countdown;
    const uint32_t r = player.module.interrupts_per_bios_tick;
    const uint32_t chains = uint32_t(n) < b ? 0 : 1 + (uint32_t(n) - b) / r;
    o.bios_countdown = uint16_t(uint32_t(n) < b ? b - n : r - (uint32_t(n) - b) % r);
    o.tick_countdown = uint16_t(o.tick_countdown - (uint32_t(n) - chains));
    if (o.tick_countdown == 0) {
      o.tick_countdown = player.module.samples_per_tick;
      music_tick(player);
    }
  }
}
