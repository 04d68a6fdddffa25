// Small modules built in the tests, and a player opened on one of them in memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sound/music.h"
#include "sound/music_internal.h"

namespace musictest {

struct SampleDesc {
  uint32_t words = 0;
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t loop_start = 0;
  uint16_t loop_words = 0;
  int8_t fill = 64;  // every byte of the sample, unless `data` is given
  std::vector<int8_t> data;
};

struct Note {
  int period = 0;
  int sample = 0;
  int effect = 0;
  int param = 0;
};

class TestModule {
 public:
  TestModule() : header_(kModHeaderBytes, 0) {
    std::memcpy(header_.data(), "test module", 11);
    std::memcpy(header_.data() + 1080, "M.K.", 4);
    set_orders({0});
  }

  void set_sample(int n, const SampleDesc& desc) {
    samples_[n] = desc;
    uint8_t* h = header_.data() + kModSampleHeaderAt + kModSampleHeaderBytes * (n - 1);
    auto put_word = [h](int at, uint16_t word) {
      h[at] = uint8_t(word >> 8);
      h[at + 1] = uint8_t(word);
    };
    put_word(kSampleWordsAt, uint16_t(desc.words));
    h[kSampleFinetuneAt] = desc.finetune;
    h[kSampleVolumeAt] = desc.volume;
    put_word(kSampleLoopStartAt, desc.loop_start);
    put_word(kSampleLoopWordsAt, desc.loop_words);
  }

  // Song length and the order table.
  void set_orders(const std::vector<int>& orders) {
    header_[kModSongLengthAt] = uint8_t(orders.size());
    std::memset(header_.data() + kModOrderAt, 0, 128);
    for (size_t i = 0; i < orders.size(); ++i) header_[kModOrderAt + i] = uint8_t(orders[i]);
  }
  void set_order_entry(int position, int pattern) {
    header_[kModOrderAt + position] = uint8_t(pattern);
  }
  void set_song_length(int length) { header_[kModSongLengthAt] = uint8_t(length); }

  void set_note(int pattern, int row, int channel, const Note& note) {
    if (patterns_.size() <= size_t(pattern)) patterns_.resize(pattern + 1);
    uint8_t* p = patterns_[pattern].data() + 16 * row + 4 * channel;
    p[0] = uint8_t((note.sample & 0x10) | ((note.period >> 8) & 0x0F));
    p[1] = uint8_t(note.period);
    p[2] = uint8_t(((note.sample & 0x0F) << 4) | (note.effect & 0x0F));
    p[3] = uint8_t(note.param);
  }

  // The file: header, as many patterns as the order entries 0 to 125 ask for, the samples.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out = header_;
    int highest = 0;
    for (int i = 0; i < kModOrderEntriesCounted; ++i)
      highest = std::max<int>(highest, header_[kModOrderAt + i]);
    for (int p = 0; p <= highest; ++p) {
      if (size_t(p) < patterns_.size()) {
        out.insert(out.end(), patterns_[p].begin(), patterns_[p].end());
      } else {
        out.insert(out.end(), kModPatternBytes, 0);
      }
    }
    for (int n = 1; n <= kModSampleCount; ++n) {
      const SampleDesc& s = samples_[n];
      for (uint32_t i = 0; i < 2 * s.words; ++i) {
        out.push_back(uint8_t(i < s.data.size() ? s.data[i] : s.fill));
      }
    }
    return out;
  }

 private:
  std::vector<uint8_t> header_;
  std::vector<std::array<uint8_t, kModPatternBytes>> patterns_;
  SampleDesc samples_[kModSampleCount + 1];
};

// A module opened in memory (the same loader, replay and mixer the program uses) on a player of
// its own that has played nothing before, or on a given player that may have (the next song).
class OpenModule {
 public:
  explicit OpenModule(const std::vector<uint8_t>& bytes, int end_mode = 4, int rate = 11000,
                      int no_volume_slide = 0, uint8_t channel_volume = 255)
      : own_(std::make_unique<MusicState>()), player_(*own_), bytes_(bytes) {
    open(end_mode, rate, no_volume_slide, channel_volume);
  }
  OpenModule(MusicState& player, const std::vector<uint8_t>& bytes, int end_mode = 4,
             int rate = 11000, int no_volume_slide = 0, uint8_t channel_volume = 255)
      : player_(player), bytes_(bytes) {
    open(end_mode, rate, no_volume_slide, channel_volume);
  }
  ~OpenModule() { music_close_memory(player_); }
  OpenModule(const OpenModule&) = delete;
  OpenModule& operator=(const OpenModule&) = delete;

  // n calls of music_tick.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) music_tick(player_);
  }
  // Calls music_tick until the next row is read (at most `limit` calls).
  void to_next_row(int limit = 64) {
    for (int i = 0; i < limit; ++i) {
      music_tick(player_);
      if (player_.song.row_read) return;
    }
  }
  std::vector<uint8_t> render(int count, bool stereo = false) {
    std::vector<uint8_t> left(count), right(count);
    music_render(player_, left.data(), stereo ? right.data() : nullptr, count);
    if (stereo) left.insert(left.end(), right.begin(), right.end());
    return left;
  }

  MusicState& state() const { return player_; }
  MusicSong& song() const { return player_.song; }
  MusicModule& module() const { return player_.module; }
  MusicChannel& channel(int i) const { return player_.channels[i]; }
  uint16_t status = 0xFFFF;

 private:
  void open(int end_mode, int rate, int no_volume_slide, uint8_t channel_volume) {
    music_set_volume(player_, channel_volume, channel_volume, channel_volume, channel_volume);
    music_open_memory(player_, bytes_.data(), bytes_.size(), end_mode, no_volume_slide, rate,
                      &status);
  }

  std::unique_ptr<MusicState> own_;
  MusicState& player_;
  std::vector<uint8_t> bytes_;
};

}  // namespace musictest
