// The module player's operations: device detection, loading, the timer-driven output routine and
// the stop that gives the machine its 18.2 Hz timer back.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pc.h"
#include "sound/music.h"
#include "sound/music_internal.h"

// Finds the output devices, loads a module from a DOS file or a byte buffer, and plays it on the
// timer interrupt or into the caller's buffers. music_init fills the device table that music_start
// searches; music_start then loads the file and installs an output routine that emits samples on
// each interrupt until music_stop restores the timer. music_open_memory loads through the same
// code, music_render then produces the samples, and music_close_memory releases the module. Both
// ways mix ahead, at most to the next song tick, and share this one state, so one module is loaded
// at a time.
constinit MusicState music{};

namespace {

using Kind = MusicOutputKind;

// The marker port of the rows that are always there.
constexpr uint16_t kAlwaysThere = 0x42;

struct DeviceRow {
  const char* name;
  Kind kind;
};
// The index is the device number music_start takes, and music_init fills ports by fixed row number
// (1 to 3, 4, 5, 7, 10, 11 to 13), so the rows cannot be reordered on their own. A '?' is a place
// for a digit found during detection.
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

void reset_device_table() {
  for (int i = 0; i < kMusicDeviceCount; ++i) {
    MusicDevice& d = music.devices[i];
    // Names are padded with spaces to 21 characters; the copy below leaves out the terminator, so
    // the padding survives. A longer name would overwrite the zero at index 21.
    std::memset(d.name, ' ', 21);
    d.name[21] = '\0';
    std::memcpy(d.name, kDeviceRows[i].name, std::strlen(kDeviceRows[i].name));
    d.kind = kDeviceRows[i].kind;
    // Port 0 marks a row as unavailable, and music_start skips it. Only rows 0 and 15 get a port
    // without detection.
    d.port = 0;
    d.port2 = 0;
  }
  music.devices[0].port = kAlwaysThere;
  music.devices[15].port = kAlwaysThere;
}

void set_name_digit(MusicDevice& d, char digit) {
  // Only the first '?' is replaced, and a name without one stays as it is. Once filled in, the
  // mark returns only through reset_device_table.
  if (char* mark = std::strchr(d.name, '?')) *mark = digit;
}

// Reads `port` up to `tries` times until (value & mask) == want; false when it never does.
bool wait_port(uint16_t port, uint8_t mask, uint8_t want, int tries) {
  // The limit is a number of reads, not a time, so an absent device cannot hang the caller.
  for (int i = 0; i < tries; ++i) {
    if ((port_in(port) & mask) == want) return true;
  }
  return false;
}

bool probe_sound_blaster(uint16_t base) {
  // Bit 7 of base + 0Ch is clear when the DSP accepts a byte. Where nothing answers and the port
  // reads 0xFF, the bit stays set and the probe ends here.
  if (!wait_port(base + 0x0C, 0x80, 0x00, 512)) return false;
  port_out(base + 0x0C, 0xD3);  // speaker off
  // DSP reset: 1, a short delay made of four port reads, then 0. A DSP that has reset answers with
  // 0xAA on its data port.
  port_out(base + 0x06, 1);
  for (int i = 0; i < 4; ++i) port_in(base + 0x06);
  port_out(base + 0x06, 0);
  // Up to 16 bytes are taken, so stale data ahead of the 0xAA does not hide the card. Bit 7 of
  // base + 0Eh says that a byte is waiting.
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (!wait_port(base + 0x0E, 0x80, 0x80, 512)) return false;
    if (port_in(base + 0x0A) == 0xAA) return true;
  }
  return false;
}

void enable_sound_blaster(uint16_t base) {
  // The probe turned the DSP's speaker off, so the card is reset once more and the speaker
  // switched on. The last wait lets the DSP take the command before its first sample command.
  port_out(base + 0x06, 1);
  port_in(base + 0x06);
  port_out(base + 0x06, 0);
  wait_port(base + 0x0C, 0x80, 0x00, 10 * 255);
  port_out(base + 0x0C, 0xD1);  // speaker on
  wait_port(base + 0x0C, 0x80, 0x00, 10 * 255);
}

bool is_stereo_on_one(uint16_t port) {
  // Bit 7 of the status port must be set with 0x00 on the data lines and clear with 0xFF. A port
  // whose bit does not follow the data fails one of the two tests.
  port_out(port, 0x00);
  if ((port_in(port + 1) & 0x80) == 0) return false;
  port_out(port, 0xFF);
  return (port_in(port + 1) & 0x80) == 0;
}

// ---- Where the module comes from ---------------------------------------------------------------
// The program loads from a DOS file into DOS memory; the in-memory entry point (tools, fuzzing,
// benchmarks) loads from a byte buffer into the C heap.
struct Source {
  // Also selects the allocator: C heap when true, DOS memory when false. It must not change
  // between a block's allocation and its release, or the block goes to the wrong heap.
  bool in_memory = false;
  DosFile* file = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
};
Source source;

size_t source_read(uint8_t* buffer, size_t bytes) {
  if (!source.in_memory) return dos_fread(buffer, 1, bytes, source.file);
  // Delivers what is left when less remains: with size 10 and offset 8, a request for 5 bytes
  // yields 2. The offset therefore never passes the size.
  const size_t n = std::min(bytes, source.size - source.offset);
  if (n != 0) std::memcpy(buffer, source.data + source.offset, n);
  source.offset += n;
  return n;
}

void* block_alloc(uint32_t bytes) {
  return source.in_memory ? std::malloc(bytes) : dos_alloc(bytes);
}

void* block_resize(void* block, uint32_t bytes) {
  return source.in_memory ? std::realloc(block, bytes) : dos_resize(block, bytes);
}

void block_free(void* block) {
  if (block == nullptr) return;
  if (source.in_memory) {
    std::free(block);
  } else {
    dos_free(block);
  }
}

// A read must deliver what it asks for, or exactly 4 bytes fewer (the missing bytes are silence).
bool read_exact(uint8_t* buffer, uint32_t bytes) {
  const size_t got = source_read(buffer, bytes);
  if (got == bytes) return true;
  // Of 100 bytes asked for, 96 pass with four zeros added, while 97 fail. A request for exactly 4
  // bytes also passes when nothing at all is left.
  if (bytes >= 4 && got == bytes - 4) {
    std::memset(buffer + got, 0, 4);
    return true;
  }
  return false;
}

// Reads `bytes` into `buffer`, which starts `offset` bytes into its block, in pieces that end at
// every 64 KB boundary of the block.
bool read_split(uint8_t* buffer, uint32_t offset, uint32_t bytes) {
  while (bytes > 0) {
    // With offset 0xFFF0 and 0x20 bytes to read, the pieces are 16 and 16 bytes. Each piece goes
    // through read_exact on its own, with its own 4-byte allowance.
    const uint32_t room = 0x10000 - (offset & 0xFFFF);
    const uint32_t piece = std::min(bytes, room);
    if (!read_exact(buffer, piece)) return false;
    buffer += piece;
    offset += piece;
    bytes -= piece;
  }
  return true;
}

// Pointers are cleared as they are freed, so a repeated call finds nothing to free. The channels'
// pointers are cleared too, since they would otherwise refer to released samples. The source must
// still be the one the module was loaded from.
void release_module() {
  block_free(music.module.block);
  music.module.block = nullptr;
  for (int n = 1; n <= kModSampleCount; ++n) {
    block_free(music.module.samples[n]);
    music.module.samples[n] = nullptr;
    music.module.sample_words[n] = 0;
  }
  for (MusicChannel& c : music.channels) {
    c.sample = nullptr;
    c.loop_sample = nullptr;
    c.sample_data = nullptr;
  }
}

uint16_t big_endian16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void set_timing(uint16_t rate) {
  MusicModule& m = music.module;
  m.rate = rate;
  // Fits a byte because usable_rate keeps the rate at 4680 or more, which gives 254 at most. A
  // rate of 10000 gives divisor 119, 196 samples per tick and 549 interrupts per BIOS tick.
  m.divisor = uint8_t(1193182 / rate);
  m.samples_per_tick = uint16_t(rate / 51);
  m.interrupts_per_bios_tick = uint16_t(uint32_t(rate) * 10 / 182);
  // Depends on long_form, so the samples must be loaded first. At 10000 the result is 119 * 768 =
  // 91392, or 45696 in the long form.
  m.step_numerator = uint32_t(m.divisor) * (m.long_form ? 384 : 768);
}

// Loads the module from the current source. Status 0, 1 or 4; on failure nothing stays allocated.
uint16_t load_module() {
  MusicModule& m = music.module;
  music.song.speed = 6;
  // The old pointers are overwritten, not freed: callers must have released the previous module
  // before loading.
  m.block = nullptr;
  m.pattern_count = 0;
  m.long_form = false;
  for (int n = 0; n <= kModSampleCount; ++n) {
    m.samples[n] = nullptr;
    m.sample_words[n] = 0;
  }
  uint8_t* block = static_cast<uint8_t*>(block_alloc(kModHeaderBytes));
  if (block == nullptr) return 4;
  m.block = block;
  if (!read_exact(block, kModHeaderBytes)) return 1;
  uint32_t patterns = 0;
  for (int i = 0; i < kModOrderEntriesCounted; ++i) {
    // The file's pattern count is derived from the order list: if the highest entry is 3, patterns
    // 0 to 3 are present and 4 are read.
    patterns = std::max<uint32_t>(patterns, block[kModOrderAt + i]);
  }
  patterns += 1;
  const uint32_t pattern_bytes = patterns * kModPatternBytes;
  // m.block is replaced only after success, so on failure release_module still has the earlier
  // pointer to free.
  block = static_cast<uint8_t*>(block_resize(m.block, kModHeaderBytes + pattern_bytes));
  if (block == nullptr) return 4;
  m.block = block;
  if (!read_split(block + kModHeaderBytes, kModHeaderBytes, pattern_bytes)) return 1;
  m.pattern_count = patterns;
  for (int n = 1; n <= kModSampleCount; ++n) {
    // Each sample header takes 30 bytes and holds its length in words at offset 22, high byte
    // first: 0x12 0x34 means 4660 words, 9320 bytes. Samples are numbered from 1, and an empty one
    // keeps a null pointer.
    const uint32_t words = big_endian16(block + kModSampleHeaderAt + 30 * (n - 1) + 22);
    if (words == 0) continue;
    const uint32_t bytes = 2 * words;
    auto* data = static_cast<int8_t*>(block_alloc(bytes + kSamplePadBytes));
    if (data == nullptr) return 4;
    // Stored before the data is read, so that a failed read leaves the block where release_module
    // finds it.
    m.samples[n] = data;
    m.sample_words[n] = uint16_t(words);
    std::memset(data + bytes, 0, kSamplePadBytes);
    auto* bytes_out = reinterpret_cast<uint8_t*>(data);
    if (words >= 32768) {
      // One sample of 64 KB or more switches the whole module to the long form. Its data is read
      // in three parts: 40000 words are 65535, 1 and 14464 bytes.
      m.long_form = true;
      if (!read_exact(bytes_out, 65535) || !read_exact(bytes_out + 65535, 1) ||
          !read_exact(bytes_out + 65536, bytes - 65536)) {
        return 1;
      }
    } else if (!read_exact(bytes_out, bytes)) {
      return 1;
    }
  }
  return 0;
}

// Opens, loads and prepares the module; status 0, 1 or 4. On failure everything is released.
uint16_t load_and_prepare(uint16_t rate) {
  uint16_t status = load_module();
  // The file is closed whether or not loading succeeded; in_memory is kept because a release still
  // needs it.
  if (!source.in_memory && source.file != nullptr) dos_fclose(source.file);
  source.file = nullptr;
  if (status != 0) {
    release_module();
    return status;
  }
  music_reset_song();
  set_timing(rate);
  for (MusicChannel& c : music.channels) c.channel_volume = music.module.start_volume;
  MusicOutput& o = music.output;
  o.bios_countdown = music.module.interrupts_per_bios_tick;
  o.tick_countdown = music.module.samples_per_tick;
  // Equal values mean that no mixed samples are left, so the first request mixes a new block.
  o.ahead_count = 0;
  o.ahead_next = 0;
  return 0;
}

// Rates below this would need a timer divisor above 255.
constexpr int kLowestRate = 4680;

// Clamping keeps both the divisor and the rate within their types: 0 becomes 4680 and 100000
// becomes 65535.
uint16_t usable_rate(int rate) { return uint16_t(std::clamp(rate, kLowestRate, 0xFFFF)); }

// ---- The output routine ------------------------------------------------------------------------
uint16_t out_port;   // the device's port (Sound Blaster: base + 0Ch)
uint16_t out_port2;  // the second port of the two-port kinds
// Both are recorded by start_output and put back by music_stop; the handler is also called from
// count_interrupt while music plays.
InterruptHandler saved_timer_handler;
uint8_t saved_mask;
Kind playing_kind;
char name_buffer[128];

bool sound_blaster_ready() { return wait_port(out_port, 0x80, 0x00, 0x10000); }

// Counts one interrupt: every "interrupts per BIOS tick" it is the saved handler's (which
// acknowledges the controller itself); otherwise it is acknowledged here and every "samples per
// tick" interrupts advance the song.
inline void count_interrupt() {
  MusicOutput& o = music.output;
  // An interrupt passed to the saved handler still emits a sample but does not count towards the
  // song's tick, a rule music_interrupts_to_next_tick and music_render repeat.
  if (--o.bios_countdown == 0) {
    o.bios_countdown = music.module.interrupts_per_bios_tick;
    saved_timer_handler();
    return;
  }
  port_out(0x20, 0x20);
  if (--o.tick_countdown == 0) {
    o.tick_countdown = music.module.samples_per_tick;
    music_tick();
  }
}

template <bool kStereo, bool kLong>
inline void next_samples(uint8_t& left, uint8_t& right) {
  MusicOutput& o = music.output;
  if (o.ahead_next == o.ahead_count) {
    // A block never crosses a tick, because music_tick may change what the channels play. If the
    // buffer is shorter than the distance, the next block simply continues towards the same tick.
    const int n = std::min(music_interrupts_to_next_tick(), int(sizeof o.left));
    music_mix_block(o.left, o.right, n, kStereo, kLong);
    o.ahead_count = uint16_t(n);
    o.ahead_next = 0;
  }
  left = o.left[o.ahead_next];
  if constexpr (kStereo) right = o.right[o.ahead_next];
  ++o.ahead_next;
}

// One straight sequence per output kind and position form: both are decided once, when the
// routine is installed, never per sample.
template <Kind kKind, bool kLong>
void output_routine() {
  constexpr bool kStereo = kKind == Kind::kStereoDac || kKind == Kind::kStereoOnOne;
  if constexpr (kKind == Kind::kSoundBlaster) {
    sound_blaster_ready();
    port_out(out_port, 0x10);  // direct 8-bit output
  }
  uint8_t left = 0x80;
  uint8_t right = 0x80;
  next_samples<kStereo, kLong>(left, right);
  if constexpr (kKind == Kind::kSpeaker) {
    // Samples are unsigned with 0x80 as the middle; flipping the top bit gives the table index, so
    // 0x80 becomes 0 and 0xFF becomes 127. One byte is enough because start_output set channel 2
    // to low byte only.
    port_out(0x42, kMusicSpeakerTable[uint8_t(left ^ 0x80)]);
    cpu_enable_interrupts();
  } else if constexpr (kKind == Kind::kParallelDac) {
    port_out(out_port, left);
  } else if constexpr (kKind == Kind::kStereoDac) {
    port_out(out_port, left);
    port_out(out_port2, right);
  } else if constexpr (kKind == Kind::kMonoDac2) {
    port_out(out_port, left);
    port_out(out_port2, left);
  } else if constexpr (kKind == Kind::kSoundBlaster) {
    sound_blaster_ready();
    port_out(out_port, left);
  } else if constexpr (kKind == Kind::kStereoOnOne) {
    // Both bytes share the data port, so the order matters: control value 1 latches the left byte
    // before the right one replaces it, and 2 latches the right.
    port_out(out_port, left);
    port_out(out_port + 2, 1);
    port_out(out_port + 2, 0);
    port_out(out_port, right);
    port_out(out_port + 2, 2);
    port_out(out_port + 2, 0);
  } else if constexpr (kKind == Kind::kDisney) {
    // The sample must be on the data port before control bit 3 is pulsed; 0x04 is the resting
    // level start_output sets.
    port_out(out_port, left);
    port_out(out_port + 2, 0x0C);
    port_out(out_port + 2, 0x04);
  }
  count_interrupt();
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

void start_output(const MusicDevice& device) {
  playing_kind = device.kind;
  out_port = device.port;
  out_port2 = device.port2;
  if (device.kind == Kind::kSoundBlaster) out_port = uint16_t(device.port + 0x0C);
  if (device.kind == Kind::kDisney) port_out(device.port + 2, 0x04);
  // Taken before the vector changes, since count_interrupt calls this handler as soon as the new
  // routine runs.
  saved_timer_handler = dos_get_vector(8);
  const InterruptHandler routine = music.module.long_form ? routine_for<true>(device.kind)
                                                          : routine_for<false>(device.kind);
  saved_mask = port_in(0x21);
  // All interrupts stay masked while the vector and the timer are changed, so none arrives with
  // only one of them in place.
  port_out(0x21, 0xFF);
  dos_set_vector(8, routine);
  port_out(0x43, 0x34);
  port_out(0x40, music.module.divisor);
  // The divisor fits in a byte, so the high byte is zero.
  port_out(0x40, 0);
  port_out(0x43, 0x90);
  // Bits 0 and 1 open timer channel 2's gate and connect it to the speaker.
  port_out(0x61, port_in(0x61) | 0x03);
  port_out(0x21, saved_mask);
  music.song.stopped = false;
  music.output.playing = true;
}

// 0x59 becomes 5 * 10 + 9 = 59.
uint8_t from_bcd(uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); }

void set_clock_from_rtc() {
  const RtcTime rtc = bios_read_rtc();
  dos_set_time(
      DosTime{from_bcd(rtc.hours_bcd), from_bcd(rtc.minutes_bcd), from_bcd(rtc.seconds_bcd), 0});
}

}  // namespace

int music_interrupts_to_next_tick() {
  // Interrupt j (from 1) is the saved handler's when j = bios countdown + k * reload; the song
  // ticks at the tick-countdown-th of the others.
  const uint32_t b = music.output.bios_countdown;
  const uint32_t t = music.output.tick_countdown;
  const uint32_t r = music.module.interrupts_per_bios_tick;
  // Example with b = 3, r = 4: interrupts 3, 7 and 11 are the saved handler's. For t = 5 the
  // others are 1, 2, 4, 5, 6, and the formula gives 3 + 0 + 3 = 6; for t = 6 it gives 3 + 4 + 1 =
  // 8.
  if (t <= b - 1) return int(t);
  const uint32_t later = t - (b - 1);
  // Subtracting 1 keeps an exact multiple of r - 1 in the earlier period. r must be at least 2;
  // the lowest usable rate gives 257.
  const uint32_t periods = (later - 1) / (r - 1);
  return int(b + periods * r + (later - periods * (r - 1)));
}

void music_init() {
  reset_device_table();
  // The BIOS data area lists the base ports of LPT1 to LPT3 here, with 0 for a port that is
  // absent.
  const uint16_t lpt[3] = {bios_data_word(8), bios_data_word(10), bios_data_word(12)};
  int listed = 0;
  for (int k = 0; k < 3; ++k) {
    if (lpt[k] == 0) continue;
    music.devices[1 + k].port = lpt[k];
    music.devices[11 + k].port = lpt[k];
    ++listed;
  }
  if (listed >= 2) {
    for (int row : {4, 5}) {
      music.devices[row].port = lpt[0];
      music.devices[row].port2 = lpt[1];
    }
  }
  for (uint16_t base = 0x210; base <= 0x260; base += 0x10) {
    if (!probe_sound_blaster(base)) continue;
    enable_sound_blaster(base);
    music.devices[7].port = base;
    // Base 0x220 gives '2', which turns "(2?0)" into "(220)". The first card that answers is
    // taken.
    set_name_digit(music.devices[7], char('0' + (base - 0x200) / 16));
    break;
  }
  for (int k = 0; k < 3 && lpt[k] != 0; ++k) {
    if (!is_stereo_on_one(lpt[k])) continue;
    music.devices[10].port = lpt[k];
    set_name_digit(music.devices[10], char('1' + k));
    break;
  }
}

void music_set_volume(uint8_t volume_ch4, uint8_t volume_ch3, uint8_t volume_ch2,
                      uint8_t volume_ch1) {
  // Later loads start every channel at 255; the four separate volumes hold only for the channels
  // as they are now.
  music.module.start_volume = 255;
  for (MusicChannel& c : music.channels) c.channel_volume = 255;
  music.channels[3].channel_volume = volume_ch4;
  music.channels[2].channel_volume = volume_ch3;
  music.channels[1].channel_volume = volume_ch2;
  music.channels[0].channel_volume = volume_ch1;
}

void music_start(const char* file_name, int end_mode, int no_volume_slide, int rate, int device,
                 uint16_t* status) {
  // Music already playing is left alone altogether, its volume-slide switch included.
  if (music.output.playing) {
    *status = 2;
    return;
  }
  // Must come before the source is replaced, because freeing an in-memory module depends on
  // in_memory.
  music_close_memory();
  // A name that does not fit the buffer cannot name a DOS file.
  const size_t length = file_name ? strnlen(file_name, sizeof name_buffer) : sizeof name_buffer;
  // 127 characters is the longest name accepted. A null name counts as too long and ends in status
  // 1, like a file that does not open.
  const bool name_fits = length < sizeof name_buffer;
  if (name_fits) {
    std::memcpy(name_buffer, file_name, length);
    name_buffer[length] = '\0';
  }
  music.module.no_volume_slide = uint8_t(no_volume_slide);
  // Only the low four bits count. The search moves on to the next row with a port, wrapping after
  // 15; music_init must have run, since the ports it gives rows 0 and 15 guarantee an end.
  int row = device & 0x0F;
  while (music.devices[row].port == 0) row = (row + 1) % kMusicDeviceCount;
  music.module.end_mode = uint8_t(end_mode);
  source = Source{};
  source.file = name_fits ? dos_fopen(name_buffer, "rb") : nullptr;
  uint16_t result = 1;
  if (source.file != nullptr) result = load_and_prepare(usable_rate(rate));
  if (result != 0) {
    set_clock_from_rtc();
    *status = result;
    return;
  }
  music.playing_device = row;
  start_output(music.devices[row]);
  *status = 0;
}

void music_stop() {
  if (!music.output.playing) return;
  music.song.stopped = true;
  music.output.playing = false;
  port_out(0x21, 0xFF);
  port_out(0x61, port_in(0x61) & ~0x03);
  port_out(0x43, 0x34);
  // Divisor 0 counts as 65536, which is the 18.2 Hz rate.
  port_out(0x40, 0);
  port_out(0x40, 0);
  port_out(0x43, 0xB6);
  // 1331 is 0x0533, so 0x33 goes first and 0x05 second, as mode 0xB6 expects.
  port_out(0x42, 1331 & 0xFF);
  port_out(0x42, 1331 >> 8);
  // The vector is restored before the mask, so no interrupt can reach the output routine again;
  // only then may release_module free the samples it reads.
  dos_set_vector(8, saved_timer_handler);
  port_out(0x21, saved_mask);
  if (playing_kind == Kind::kDisney) port_out(out_port + 2, 0x0C);
  set_clock_from_rtc();
  release_module();
}

// ---- The in-memory player ----------------------------------------------------------------------
void music_open_memory(const uint8_t* data, size_t size, int end_mode, int no_volume_slide,
                       int rate, uint16_t* status) {
  if (music.output.playing) {
    *status = 2;
    return;
  }
  // A module opened from memory earlier is replaced, not refused; only playback on the timer gives
  // status 2.
  music_close_memory();
  source = Source{};
  source.in_memory = true;
  source.data = data;
  source.size = size;
  music.module.end_mode = uint8_t(end_mode);
  music.module.no_volume_slide = uint8_t(no_volume_slide);
  *status = load_and_prepare(usable_rate(rate));
  if (*status == 0) music.song.stopped = false;
}

void music_close_memory() {
  // Does nothing for a module loaded from a file, which music_stop releases.
  if (!source.in_memory) return;
  release_module();
  music.song.stopped = true;
  source = Source{};
}

// Needs a loaded module, whose countdowns and reload values it uses. A null `right` selects mono.
// The position is kept between calls, so the size of the requests does not change the result.
void music_render(uint8_t* left, uint8_t* right, int count) {
  MusicOutput& o = music.output;
  const bool stereo = right != nullptr;
  while (count > 0) {
    if (o.ahead_next == o.ahead_count) {
      const int n = std::min(music_interrupts_to_next_tick(), int(sizeof o.left));
      music_mix_block(o.left, o.right, n, stereo);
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
    const uint32_t r = music.module.interrupts_per_bios_tick;
    // Counts how many of the n interrupts are the saved handler's. With b = 3, r = 4 and n = 6 it
    // is one, the third; the BIOS countdown becomes 4 - 3 = 1 and the tick countdown drops by 5.
    const uint32_t chains = uint32_t(n) < b ? 0 : 1 + (uint32_t(n) - b) / r;
    o.bios_countdown = uint16_t(uint32_t(n) < b ? b - n : r - (uint32_t(n) - b) % r);
    o.tick_countdown = uint16_t(o.tick_countdown - (uint32_t(n) - chains));
    if (o.tick_countdown == 0) {
      o.tick_countdown = music.module.samples_per_tick;
      music_tick();
    }
  }
}
