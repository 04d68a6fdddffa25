// modtrace FILE [TICKS]: the module player's song state, one line per tick, from the tick that
// reads the first row: the tick number, the order position, pattern and row of the row read
// last, the tick within that row, the speed, then for each channel its stored period (after
// slides and portamento, before vibrato and arpeggio), its note volume and its sample number.
// It stops at the end of the song, before a jump leads back to a row already played, or after
// TICKS lines.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sound/music.h"
#include "sound/music_internal.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: modtrace FILE [TICKS]\n");
    return 2;
  }
  long limit = -1;
  if (argc == 3) {
    char* end = nullptr;
    limit = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || limit < 0) {
      std::fprintf(stderr, "modtrace: TICKS must be a number of ticks, not '%s'\n", argv[2]);
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "modtrace: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto player = std::make_unique<MusicState>();
  const MusicSong& song = player->song;
  music_set_volume(*player, 255, 255, 255, 255);
  uint16_t status = 0;
  // End mode 0: the song stops at its end instead of starting again.
  music_open_memory(*player, bytes.data(), bytes.size(), 0, 0, 11000, &status);
  if (status != 0) {
    std::fprintf(stderr, "modtrace: %s does not load (status %u)\n", argv[1], status);
    return 1;
  }
  long printed = 0;
  bool started = false;
  std::string line;
  // A song that neither ends nor jumps back (a song length above 128) is cut off after an hour.
  for (long call = 0; call < 51L * 3600 && (limit < 0 || printed < limit); ++call) {
    music_tick(*player);
    if (song.row_read) started = true;
    if (!started) continue;
    if (song.row_is_revisit) break;
    line = std::to_string(printed) + ' ' + std::to_string(song.shown_position) + ' ' +
           std::to_string(song.shown_pattern) + ' ' + std::to_string(song.shown_row) + ' ' +
           std::to_string(song.tick) + ' ' + std::to_string(song.speed);
    for (const MusicChannel& c : player->channels) {
      line += ' ' + std::to_string(c.period) + ' ' + std::to_string(c.note_volume) + ' ' +
              std::to_string(c.sample_number);
    }
    std::puts(line.c_str());
    ++printed;
    if (song.stopped) break;
  }
  music_close_memory(*player);
  return 0;
}
