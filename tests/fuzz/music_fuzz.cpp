// libFuzzer target: arbitrary bytes loaded as a module by the player's own loader, played for a
// few seconds of song ticks and mixed, mono and stereo, then started again as a second song that
// inherits what the first left in the channels. The block mixer is checked against the plain
// per-sample rule as it goes; any difference, and any out-of-block access the sanitizers see, is
// a finding. Each input plays on a new player, as at the program's start.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/music.h"
#include "sound/music_internal.h"

namespace {

// The length a module's header asks for: header, patterns, samples.
size_t wanted_length(const uint8_t* data, size_t size) {
  if (size < size_t(kModHeaderBytes)) return kModHeaderBytes;
  int patterns = 0;
  for (int i = 0; i < kModOrderEntriesCounted; ++i)
    patterns = std::max<int>(patterns, data[kModOrderAt + i]);
  size_t length = kModHeaderBytes + size_t(patterns + 1) * kModPatternBytes;
  for (int n = 1; n <= kModSampleCount; ++n) {
    length += 2 * size_t(mod_sample_header(data, n).words);
  }
  return length;
}

// A quarter of a second through the output countdowns, then `ticks` song ticks with a short
// block of mixing after each, checked against the plain rule every eighth tick.
void play_and_check(MusicState& player, bool stereo, int rate, int ticks) {
  static uint8_t left[8192], right[8192], left2[256], right2[256];
  music_render(player, left, stereo ? right : nullptr, rate / 4);
  for (int tick = 0; tick < ticks; ++tick) {
    music_tick(player);
    if (tick % 8 == 0) {
      MusicChannel saved[4];
      std::memcpy(saved, player.channels, sizeof saved);
      music_mix_block(player, left, right, 200, stereo);
      MusicChannel after[4];
      std::memcpy(after, player.channels, sizeof after);
      std::memcpy(player.channels, saved, sizeof saved);
      music_mix_block_reference(player, left2, right2, 200, stereo);
      if (std::memcmp(left, left2, 200) != 0 || (stereo && std::memcmp(right, right2, 200) != 0)) {
        __builtin_trap();
      }
      for (int c = 0; c < 4; ++c) {
        if (after[c].position != player.channels[c].position ||
            after[c].end != player.channels[c].end ||
            after[c].sample != player.channels[c].sample) {
          __builtin_trap();
        }
      }
    } else {
      music_mix_block(player, left, right, 24, stereo);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses how to play: end mode, volume slides, stereo, rate, and whether a
  // short file is filled up with zeros (so that cut-down real modules play too).
  const uint8_t how = data[0];
  ++data;
  --size;
  const int end_modes[4] = {0, 1, 2, 4};
  const int end_mode = end_modes[how & 3];
  const int no_volume_slide = (how >> 2) & 1;
  const bool stereo = (how >> 3) & 1;
  const int rate = (how & 0x10) ? 4680 : 11000;
  std::vector<uint8_t> bytes(data, data + size);
  if (how & 0x80) {
    const size_t want = wanted_length(bytes.data(), bytes.size());
    if (bytes.size() < want && want <= (300u << 10)) bytes.resize(want, 0);
  }
  auto player = std::make_unique<MusicState>();
  music_set_volume(*player, 255, 255, 255, 255);
  if (how & 0x20) music_set_volume(*player, uint8_t(how * 7), 255, uint8_t(how * 13), 128);
  for (int song = 0; song < 2; ++song) {
    uint16_t status = 0;
    music_open_memory(*player, bytes.data(), bytes.size(), end_mode, no_volume_slide, rate,
                      &status);
    if (status != 0) return 0;
    play_and_check(*player, stereo, rate, song == 0 ? 3 * 51 : 51);
    music_close_memory(*player);
  }
  return 0;
}
