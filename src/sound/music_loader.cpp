// The module loader: the header, the patterns and the samples, from a DOS file into DOS memory or
// from a byte buffer into the C heap, and the settings derived from the output rate.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/pc.h"
#include "sound/music.h"
#include "sound/music_internal.h"

namespace {

class Loader {
 public:
  explicit Loader(MusicState& player) : player_(player), source_(player.source) {}

  // Loads the module from the source. Status 0, 1 or 4; on failure the blocks allocated so far
  // are left for music_release.
  uint16_t load() {
    MusicModule& m = player_.module;
    player_.song.speed = 6;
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
      patterns = std::max<uint32_t>(patterns, block[kModOrderAt + i]);
    }
    patterns += 1;
    const uint32_t pattern_bytes = patterns * kModPatternBytes;
    block = static_cast<uint8_t*>(block_resize(m.block, kModHeaderBytes + pattern_bytes));
    if (block == nullptr) return 4;
    m.block = block;
    if (!read_split(block + kModHeaderBytes, kModHeaderBytes, pattern_bytes)) return 1;
    m.pattern_count = patterns;
    for (int n = 1; n <= kModSampleCount; ++n) {
      const uint32_t words = mod_sample_header(block, n).words;
      if (words == 0) continue;
      const uint32_t bytes = 2 * words;
      auto* data = static_cast<int8_t*>(block_alloc(bytes + kSamplePadBytes));
      if (data == nullptr) return 4;
      m.samples[n] = data;
      m.sample_words[n] = uint16_t(words);
      std::memset(data + bytes, 0, kSamplePadBytes);
      auto* bytes_out = reinterpret_cast<uint8_t*>(data);
      if (words >= 32768) {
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

  void* block_alloc(uint32_t bytes) {
    return source_.in_memory ? std::malloc(bytes) : dos_alloc(bytes);
  }

  void* block_resize(void* block, uint32_t bytes) {
    return source_.in_memory ? std::realloc(block, bytes) : dos_resize(block, bytes);
  }

  void block_free(void* block) {
    if (block == nullptr) return;
    if (source_.in_memory) {
      std::free(block);
    } else {
      dos_free(block);
    }
  }

 private:
  size_t source_read(uint8_t* buffer, size_t bytes) {
    if (!source_.in_memory) return dos_fread(buffer, 1, bytes, source_.file);
    const size_t n = std::min(bytes, source_.size - source_.offset);
    if (n != 0) std::memcpy(buffer, source_.data + source_.offset, n);
    source_.offset += n;
    return n;
  }

  // A read must deliver what it asks for, or exactly 4 bytes fewer (the missing bytes are
  // silence).
  bool read_exact(uint8_t* buffer, uint32_t bytes) {
    const size_t got = source_read(buffer, bytes);
    if (got == bytes) return true;
    if (bytes >= 4 && got == bytes - 4) {
      std::memset(buffer + got, 0, 4);
      return true;
    }
    return false;
  }

  // Reads `bytes` into `buffer`, which starts `offset` bytes into its block, in pieces that end
  // at every 64 KB boundary of the block.
  bool read_split(uint8_t* buffer, uint32_t offset, uint32_t bytes) {
    while (bytes > 0) {
      const uint32_t room = 0x10000 - (offset & 0xFFFF);
      const uint32_t piece = std::min(bytes, room);
      if (!read_exact(buffer, piece)) return false;
      buffer += piece;
      offset += piece;
      bytes -= piece;
    }
    return true;
  }

  MusicState& player_;
  MusicSource& source_;
};

void set_timing(MusicModule& m, uint16_t rate) {
  m.rate = rate;
  m.divisor = uint8_t(kPitHz / rate);
  m.samples_per_tick = uint16_t(rate / 51);
  m.interrupts_per_bios_tick = uint16_t(uint32_t(rate) * 10 / 182);
  m.step_numerator = uint32_t(m.divisor) * (m.long_form ? 384 : 768);
}

}  // namespace

void music_release(MusicState& player) {
  Loader loader(player);
  loader.block_free(player.module.block);
  player.module.block = nullptr;
  for (int n = 1; n <= kModSampleCount; ++n) {
    loader.block_free(player.module.samples[n]);
    player.module.samples[n] = nullptr;
    player.module.sample_words[n] = 0;
  }
  for (MusicChannel& c : player.channels) {
    c.sample = nullptr;
    c.loop_sample = nullptr;
    c.sample_data = nullptr;
  }
}

uint16_t music_load(MusicState& player, uint16_t rate) {
  const uint16_t status = Loader(player).load();
  MusicSource& source = player.source;
  if (!source.in_memory && source.file != nullptr) dos_fclose(source.file);
  source.file = nullptr;
  if (status != 0) {
    music_release(player);
    return status;
  }
  music_reset_song(player);
  set_timing(player.module, rate);
  for (MusicChannel& c : player.channels) c.channel_volume = player.module.start_volume;
  MusicOutput& o = player.output;
  o.bios_countdown = player.module.interrupts_per_bios_tick;
  o.tick_countdown = player.module.samples_per_tick;
  o.ahead_count = 0;
  o.ahead_next = 0;
  return 0;
}

uint16_t music_usable_rate(int rate) {
  return uint16_t(std::clamp(rate, kMusicLowestRate, 0xFFFF));
}

void music_set_volume(MusicState& player, uint8_t volume_ch4, uint8_t volume_ch3,
                      uint8_t volume_ch2, uint8_t volume_ch1) {
  player.module.start_volume = 255;
  for (MusicChannel& c : player.channels) c.channel_volume = 255;
  player.channels[3].channel_volume = volume_ch4;
  player.channels[2].channel_volume = volume_ch3;
  player.channels[1].channel_volume = volume_ch2;
  player.channels[0].channel_volume = volume_ch1;
}

// ---- The in-memory player ----------------------------------------------------------------------
void music_open_memory(MusicState& player, const uint8_t* data, size_t size, int end_mode,
                       int no_volume_slide, int rate, uint16_t* status) {
  if (player.output.playing) {
    *status = 2;
    return;
  }
  music_close_memory(player);
  player.source = MusicSource{};
  player.source.in_memory = true;
  player.source.data = data;
  player.source.size = size;
  player.module.end_mode = MusicEndMode(uint8_t(end_mode));
  player.module.no_volume_slide = uint8_t(no_volume_slide);
  *status = music_load(player, music_usable_rate(rate));
  if (*status == 0) player.song.stopped = false;
}

void music_close_memory(MusicState& player) {
  if (!player.source.in_memory) return;
  music_release(player);
  player.song.stopped = true;
  player.source = MusicSource{};
}
