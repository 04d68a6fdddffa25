// The replay's trace, tick by tick, against a well-known player (libxmp in its ProTracker mode
// with Amiga periods) on the program's two modules and three public-domain modules.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sound/music.h"
#include "sound/music_internal.h"

namespace {

struct ChannelLine {
  double period;
  int volume;
  int sample;
  int effect;  // the effect command of the row now playing (ours only)
  int param;
};

struct TraceLine {
  int position, pattern, row, tick, speed;
  ChannelLine ch[4];
  bool delayed = false;        // a pattern delay holds the row (ours only)
  int started_sample[4] = {};  // the sample of the channel's last note start (ours only)
};

// Our trace, as modtrace prints it: from the tick that reads the first row to the end of the
// song or to a jump back to a row already played.
std::vector<TraceLine> our_trace(const std::vector<uint8_t>& bytes, size_t limit) {
  std::vector<TraceLine> out;
  auto player = std::make_unique<MusicState>();
  const MusicSong& song = player->song;
  music_set_volume(*player, 255, 255, 255, 255);
  uint16_t status = 9;
  music_open_memory(*player, bytes.data(), bytes.size(), 0, 0, 11000, &status);
  EXPECT_EQ(status, 0);
  bool started = false;
  int started_sample[4] = {};
  bool held = false;
  while (out.size() < limit) {
    music_tick(*player);
    if (song.row_read) started = true;
    if (!started) continue;
    if (song.row_is_revisit) break;
    TraceLine line{song.shown_position, song.shown_pattern, song.shown_row,
                   song.tick,           song.speed,         {}};
    // A tick 0 that reads no row repeats a row held by a pattern delay.
    if (song.tick == 0) held = !song.row_read;
    line.delayed = held;
    for (int c = 0; c < 4; ++c) {
      const MusicChannel& m = player->channels[c];
      line.ch[c] = {double(m.period), m.note_volume, m.sample_number, m.note[2] & 0x0F, m.note[3]};
      const bool period = (m.note[0] & 0x0F) != 0 || m.note[1] != 0;
      const int effect = m.note[2] & 0x0F;
      if (song.row_read && period && effect != 3 && effect != 5)
        started_sample[c] = m.sample_number;
      line.started_sample[c] = started_sample[c];
    }
    out.push_back(line);
    if (song.stopped) break;
  }
  music_close_memory(*player);
  return out;
}

// libxmp's, frame by frame, until it reports the song's first loop.
std::vector<TraceLine> reference_trace(const std::string& path, size_t limit) {
  std::vector<TraceLine> out;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, const_cast<char*>(path.c_str())) != 0) {
    ADD_FAILURE() << "libxmp does not load " << path;
    xmp_free_context(ctx);
    return out;
  }
  // ProTracker mode is accepted only once playing; the Amiga flag goes with it. Then the player
  // starts again so that both hold from the first frame.
  xmp_start_player(ctx, 8000, XMP_FORMAT_MONO);
  xmp_set_player(ctx, XMP_PLAYER_MODE, XMP_MODE_PROTRACKER);
  xmp_set_player(ctx, XMP_PLAYER_CFLAGS, xmp_get_player(ctx, XMP_PLAYER_CFLAGS) | XMP_FLAGS_A500);
  xmp_end_player(ctx);
  xmp_start_player(ctx, 8000, XMP_FORMAT_MONO);
  xmp_frame_info fi;
  while (out.size() < limit && xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    TraceLine line{fi.pos, fi.pattern, fi.row, fi.frame, fi.speed, {}};
    for (int c = 0; c < 4; ++c) {
      const xmp_channel_info& ci = fi.channel_info[c];
      line.ch[c] = {ci.period / 4096.0, ci.volume, ci.instrument == 255 ? 0 : ci.instrument + 1, 0,
                    0};
    }
    out.push_back(line);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class AgainstLibxmp : public ::testing::TestWithParam<std::string> {};

TEST_P(AgainstLibxmp, TickByTick) {
  const std::string path = GetParam();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not there";
  const size_t limit = 51 * 60 * 30;
  const std::vector<uint8_t> bytes = read_file(path);
  const std::vector<TraceLine> ours = our_trace(bytes, limit);
  auto looped = [&](int sample) { return mod_sample_header(bytes.data(), sample).loop_words >= 4; };
  const std::vector<TraceLine> theirs = reference_trace(path, limit);
  ASSERT_GT(ours.size(), 100u);
  // Our end mode stops the song on the tick that reads its last row; libxmp plays that row's
  // other ticks before it reports the end.
  EXPECT_GE(theirs.size(), ours.size());
  EXPECT_LE(theirs.size(), ours.size() + 31);
  const size_t n = std::min(ours.size(), theirs.size());
  int failures = 0;
  for (size_t i = 0; i < n && failures < 10; ++i) {
    const TraceLine& a = ours[i];
    const TraceLine& b = theirs[i];
    const std::string at = path + " tick " + std::to_string(i) + " position " +
                           std::to_string(a.position) + " row " + std::to_string(a.row);
    // While a pattern delay holds a row, our tick within the row starts again at 0 for each
    // repetition; libxmp counts on.
    const int their_tick = a.delayed ? b.tick % b.speed : b.tick;
    bool same = a.position == b.position && a.pattern == b.pattern && a.row == b.row &&
                a.tick == their_tick && a.speed == b.speed;
    EXPECT_TRUE(same) << at << ": ours " << a.position << "/" << a.pattern << "/" << a.row << "/"
                      << a.tick << "/" << a.speed << ", libxmp " << b.position << "/" << b.pattern
                      << "/" << b.row << "/" << b.tick << "/" << b.speed;
    for (int c = 0; c < 4; ++c) {
      const ChannelLine& x = a.ch[c];
      const ChannelLine& y = b.ch[c];
      // libxmp reports the pitch sounding, with arpeggio and vibrato; ours is the stored period
      // before them. It computes periods from an equal-tempered formula where ours come from the
      // tracker's table, so they agree within a fraction of a finetune step (0.7 %).
      const bool pitch_effect = (x.effect == 0 && x.param != 0) || x.effect == 4 || x.effect == 6;
      // A note on a channel that never had a sample: ours stores its period (and is silent),
      // libxmp ignores the note.
      const bool no_sample_yet = x.sample == 0;
      // A delayed note (EDy) stores its period on the row; libxmp takes it at tick y.
      const bool delayed_note = x.effect == 0xE && (x.param >> 4) == 0xD && a.tick < (x.param & 15);
      if (!pitch_effect && !no_sample_yet && !delayed_note && x.period != 0 &&
          std::abs(x.period - y.period) > x.period * 0.0045) {
        ADD_FAILURE() << at << " channel " << c + 1 << ": period " << x.period << ", libxmp "
                      << y.period;
        same = false;
      }
      // Tremolo changes the volume libxmp reports, not the note volume; and libxmp reports 0
      // once a sample without a loop has played to its end, where the note volume stays.
      const int playing = a.started_sample[c];
      const bool ended = y.volume == 0 && playing != 0 && !looped(playing);
      if (x.effect != 7 && !ended && x.volume != y.volume) {
        ADD_FAILURE() << at << " channel " << c + 1 << ": volume " << x.volume << ", libxmp "
                      << y.volume;
        same = false;
      }
      if (x.sample != y.sample) {
        ADD_FAILURE() << at << " channel " << c + 1 << ": sample " << x.sample << ", libxmp "
                      << y.sample;
        same = false;
      }
    }
    if (!same) ++failures;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, AgainstLibxmp,
                         ::testing::Values(std::string(KB_RUN_DIR) + "/M1.MUS",
                                           std::string(KB_RUN_DIR) + "/M2.MUS",
                                           std::string(KB_TUXMATH_SOUNDS) + "/game.mod",
                                           std::string(KB_TUXMATH_SOUNDS) + "/game2.mod",
                                           std::string(KB_TUXMATH_SOUNDS) + "/game3.mod"),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param).filename().string();
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
