// The replay: one call of music_tick per song tick reads pattern rows, starts notes, applies the
// effect commands and walks the order table. All it does to the sound is write the mixer part
// of the four channels.
#include <algorithm>
#include <cstring>

#include "sound/music.h"
#include "sound/music_internal.h"

namespace {

using Effect = ModEffect;
using Extended = ModExtended;

constexpr int kLowestPeriod = 113;   // B-3
constexpr int kHighestPeriod = 856;  // C-1

// The first entry of a finetune row not greater than the period, or -1 when the period lies
// below the whole row.
int period_index(const uint16_t* row, int period) {
  for (int i = 0; i < 36; ++i) {
    if (row[i] <= period) return i;
  }
  return -1;
}

void set_effective_volume(MusicChannel& c, int volume) {
  c.volume = uint8_t((volume * c.channel_volume) >> 8);
}

void update_volume(MusicChannel& c) { set_effective_volume(c, c.note_volume); }

// A note start: position 0, fraction 0.
void restart_position(MusicChannel& c) {
  c.position = 0;
  c.fraction = 0;
}

// A retrigger (E9y) and a delayed note's start (EDy): position 0, the fraction kept.
void rewind_position(MusicChannel& c) { c.position = 0; }

// The parts of the note a channel holds.
Effect effect_of(const MusicChannel& c) { return Effect(c.note[2] & 0x0F); }
int param_of(const MusicChannel& c) { return c.note[3]; }
bool is_extended(const MusicChannel& c, Extended x) {
  return effect_of(c) == Effect::kExtended && Extended(param_of(c) >> 4) == x;
}

// The waveform value (0 to 255) at a vibrato or tremolo position. The ramp's direction follows
// the sign of the vibrato position for both.
int wave_value(int waveform, uint8_t position, uint8_t vibrato_position) {
  const int index = (position >> 2) & 31;
  switch (waveform & 3) {
    case 0: return kMusicVibratoTable[index];
    case 1: {
      const int ramp = index * 8;
      return int8_t(vibrato_position) >= 0 ? 255 - ramp : ramp;
    }
    default: return 255;
  }
}

void set_porta_target(MusicChannel& c, int period) {
  const uint16_t* row = kMusicPeriodTable[c.finetune];
  int i = period_index(row, period);
  if (i < 0) i = 35;
  if (c.finetune >= 8 && i > 0) --i;
  const int target = row[i];
  if (target == c.period) {
    c.porta_target = 0;
  } else {
    c.porta_target = uint16_t(target);
    c.porta_down = target < c.period;
  }
}

void volume_slide(MusicChannel& c, int x, int y) {
  if (x != 0) {
    c.note_volume = uint8_t(std::min(c.note_volume + x, 64));
  } else {
    c.note_volume = uint8_t(std::max(c.note_volume - y, 0));
  }
  update_volume(c);
}

void tremolo(MusicChannel& c) {
  const int value = wave_value(c.wave_control >> 4, c.tremolo_position, c.vibrato_position);
  const int delta = c.tremolo_depth * value / 64;
  int volume = int8_t(c.tremolo_position) >= 0 ? c.note_volume - delta : c.note_volume + delta;
  volume = std::clamp(volume, 0, 64);
  set_effective_volume(c, volume);
  c.tremolo_position = uint8_t(c.tremolo_position + 4 * c.tremolo_speed);
}

// One tick of a player's song.
class Replay {
 public:
  explicit Replay(MusicState& player) : player_(player), song_(player.song) {}

  void tick() {
    MusicSong& s = song_;
    s.row_read = false;
    s.row_is_revisit = false;
    if (s.stopped || player_.module.block == nullptr) return;
    if (s.tick + 1 < s.speed) {
      ++s.tick;
      for (MusicChannel& c : player_.channels) tick_effect(c);
      if (s.jump) next_position();
      return;
    }
    s.tick = 0;
    if (s.delay_running != 0) {
      for (MusicChannel& c : player_.channels) tick_effect(c);
    } else {
      read_row();
    }
    ++s.row;
    if (s.delay_requested != 0) {
      s.delay_running = s.delay_requested;
      s.delay_requested = 0;
    }
    if (s.delay_running != 0) {
      --s.delay_running;
      if (s.delay_running != 0) --s.row;
    }
    if (s.loop_jump) {
      s.loop_jump = false;
      s.row = s.loop_jump_row;
    }
    if (s.row > 63 || s.jump) next_position();
  }

 private:
  void set_step(MusicChannel& c, int period) { c.step = music_step_for(player_, period); }

  void restore_step(MusicChannel& c) { set_step(c, c.period); }

  // The position unit is a byte, or two bytes in the long form: a sample offset of 256 bytes is
  // 128 positions there.
  uint16_t offset_positions(int bytes) const {
    return uint16_t(player_.module.long_form ? bytes / 2 : bytes);
  }

  // A sample number on a row: its volume, finetune, end and loop reach the channel; the volume
  // and the loop points reach the mixer at once.
  void set_sample(MusicChannel& c, int number) {
    const ModSampleHeader header = mod_sample_header(player_.module.block, number);
    const uint32_t words = header.words;
    c.sample_number = uint8_t(number);
    c.sample_data = player_.module.samples[number];
    // Only the low nibble holds a finetune; a volume byte above 64 plays at full volume.
    c.finetune = header.finetune & 0x0F;
    c.note_volume = std::min<uint8_t>(header.volume, 64);
    const bool long_form = player_.module.long_form;
    // A sample shorter than 3 words has no room before its end: its end is position 0, so it
    // sounds at most two bytes (at position 0 and where the step lands next), then silence.
    const uint32_t end_bytes = words >= 3 ? 2 * (words - 3) : 0;
    c.sample_end = uint16_t(long_form ? end_bytes / 2 : end_bytes);
    // A loop is kept inside the sample's data; it must still be 4 words long to loop.
    const uint32_t loop_start = header.loop_start;
    uint32_t loop_words = header.loop_words;
    loop_words = loop_start >= words ? 0 : std::min(loop_words, words - loop_start);
    if (loop_words >= 4) {
      const uint32_t start_bytes = 2 * loop_start;
      const uint32_t end_loop_bytes = start_bytes + 2 * loop_words - 3;
      c.loop_start = uint16_t(long_form ? start_bytes / 2 : start_bytes);
      c.loop_end = uint16_t(long_form ? end_loop_bytes / 2 : end_loop_bytes);
    } else {
      c.loop_start = 0;
      c.loop_end = 0;
    }
    c.loop_sample = c.sample_data;
    update_volume(c);
  }

  void start_note(MusicChannel& c, int period) {
    if (c.finetune != 0) {
      // A period below the table keeps its pitch as written.
      const int i = period_index(kMusicPeriodTable[0], period);
      if (i >= 0) period = kMusicPeriodTable[c.finetune][i];
    }
    c.period = uint16_t(period);
    if (c.wave_control & 0x04) c.vibrato_position = 0;
    if (c.wave_control & 0x40) c.tremolo_position = 0;
    c.sample = c.sample_data;
    restart_position(c);
    c.end = c.sample_end;
    set_step(c, period);
    if (is_extended(c, Extended::kNoteDelay) && (param_of(c) & 0x0F) != 0) {
      // A delayed note keeps silent until its tick (a looped sample must not sound its loop
      // while it waits).
      c.sample = nullptr;
      c.delayed_start = true;
    }
  }

  void slide_up(MusicChannel& c, int amount) {
    c.period = uint16_t(std::max(c.period - amount, kLowestPeriod));
    restore_step(c);
  }

  void slide_down(MusicChannel& c, int amount) {
    c.period = uint16_t(std::min(c.period + amount, kHighestPeriod));
    restore_step(c);
  }

  void tone_portamento(MusicChannel& c) {
    if (c.porta_target == 0) return;
    int period = c.period;
    if (c.porta_down) {
      period -= c.porta_speed;
      if (period <= c.porta_target) {
        period = c.porta_target;
        c.porta_target = 0;
      }
    } else {
      period += c.porta_speed;
      if (period >= c.porta_target) {
        period = c.porta_target;
        c.porta_target = 0;
      }
    }
    c.period = uint16_t(period);
    if (c.glissando) {
      const uint16_t* row = kMusicPeriodTable[c.finetune];
      const int i = period_index(row, period);
      set_step(c, i >= 0 ? row[i] : period);
    } else {
      set_step(c, period);
    }
  }

  void vibrato(MusicChannel& c) {
    const int value = wave_value(c.wave_control & 0x0F, c.vibrato_position, c.vibrato_position);
    const int delta = c.vibrato_depth * value / 128;
    // The period is a 16-bit value: a swing below 0 wraps to a very long period (a very low
    // step).
    const int period = int8_t(c.vibrato_position) >= 0 ? c.period - delta : c.period + delta;
    set_step(c, uint16_t(period));
    c.vibrato_position = uint8_t(c.vibrato_position + 4 * c.vibrato_speed);
  }

  void arpeggio(MusicChannel& c, int x, int y) {
    const int phase = song_.tick % 3;
    if (phase == 0) {
      restore_step(c);
      return;
    }
    const uint16_t* row = kMusicPeriodTable[c.finetune];
    const int i = period_index(row, c.period);
    if (i < 0) return;
    // Offsets past the row's end stay on its highest note.
    const int j = std::min(i + (phase == 1 ? x : y), 35);
    set_step(c, row[j]);
  }

  void row_extended(MusicChannel& c, Extended x, int y, bool has_period) {
    MusicSong& s = song_;
    switch (x) {
      case Extended::kFineSlideUp: slide_up(c, y); break;
      case Extended::kFineSlideDown: slide_down(c, y); break;
      case Extended::kGlissando: c.glissando = y != 0; break;
      case Extended::kVibratoWaveform: c.wave_control = uint8_t((c.wave_control & 0xF0) | y); break;
      case Extended::kFinetune: c.finetune = uint8_t(y); break;
      case Extended::kPatternLoop:
        if (y == 0) {
          c.loop_row = s.row;
        } else {
          if (c.loop_count == 0) {
            c.loop_count = uint8_t(y);
          } else {
            --c.loop_count;
          }
          if (c.loop_count != 0) {
            s.loop_jump = true;
            s.loop_jump_row = c.loop_row;
          }
        }
        break;
      case Extended::kTremoloWaveform:
        c.wave_control = uint8_t((c.wave_control & 0x0F) | (y << 4));
        break;
      case Extended::kRetrigger:
        if (y != 0 && !has_period) rewind_position(c);
        break;
      case Extended::kFineVolumeUp:
        c.note_volume = uint8_t(std::min(c.note_volume + y, 64));
        update_volume(c);
        break;
      case Extended::kFineVolumeDown:
        c.note_volume = uint8_t(std::max(c.note_volume - y, 0));
        update_volume(c);
        break;
      case Extended::kNoteCut:
        if (y == 0) {
          c.note_volume = 0;
          update_volume(c);
        }
        break;
      case Extended::kPatternDelay:
        if (s.delay_running == 0) s.delay_requested = uint8_t(y + 1);
        break;
      case Extended::kFilter:
      case Extended::kUnused:
      case Extended::kNoteDelay:  // at the note's start
      case Extended::kInvertLoop: break;
    }
  }

  // The effect on the tick that reads the row.
  void row_effect(MusicChannel& c, bool has_period) {
    MusicSong& s = song_;
    const int param = param_of(c);
    const int x = param >> 4;
    const int y = param & 0x0F;
    switch (effect_of(c)) {
      case Effect::kSampleOffset: {
        if (param != 0) c.offset_param = uint8_t(param);
        const uint16_t offset = offset_positions(256 * c.offset_param);
        if (offset < c.end) {
          c.position = offset;
          c.fraction = 0;
        } else {
          // The note ends here. A channel already past its end keeps its end: moving the end up
          // to the position would let row after row of such offsets walk it out of its sample.
          c.end = std::min(c.end, c.position);
        }
        break;
      }
      case Effect::kPositionJump:
        if (player_.module.end_mode == MusicEndMode::kStopNoJumpBack && param < s.position) break;
        s.position = uint8_t(param - 1);
        s.break_row = 0;
        s.jump = true;
        break;
      case Effect::kSetVolume:
        c.note_volume = uint8_t(std::min(param, 64));
        update_volume(c);
        break;
      case Effect::kPatternBreak: {
        const int row = 10 * x + y;
        s.break_row = uint8_t(row > 63 ? 0 : row);
        s.jump = true;
        break;
      }
      case Effect::kExtended: row_extended(c, Extended(x), y, has_period); break;
      case Effect::kSpeed:
        if (param == 0) break;
        if (param < 32) {
          s.speed = uint8_t(param);
          s.tick = 0;
        } else {
          player_.module.samples_per_tick = uint16_t(player_.module.rate / (param * 6 / 15));
        }
        break;
      default: break;
    }
  }

  // The effect on the other ticks of the row.
  void tick_effect(MusicChannel& c) {
    MusicSong& s = song_;
    const int param = param_of(c);
    const int x = param >> 4;
    const int y = param & 0x0F;
    switch (effect_of(c)) {
      case Effect::kArpeggio:
        if (param == 0) {
          restore_step(c);
        } else {
          arpeggio(c, x, y);
        }
        break;
      case Effect::kSlideUp: slide_up(c, param); break;
      case Effect::kSlideDown: slide_down(c, param); break;
      case Effect::kTonePortamento:
        if (param != 0) c.porta_speed = uint8_t(param);
        tone_portamento(c);
        break;
      case Effect::kVibrato:
        if (x != 0) c.vibrato_speed = uint8_t(x);
        if (y != 0) c.vibrato_depth = uint8_t(y);
        vibrato(c);
        break;
      case Effect::kPortamentoVolumeSlide:
        tone_portamento(c);
        volume_slide(c, x, y);
        break;
      case Effect::kVibratoVolumeSlide:
        vibrato(c);
        volume_slide(c, x, y);
        break;
      case Effect::kTremolo:
        restore_step(c);
        if (x != 0) c.tremolo_speed = uint8_t(x);
        if (y != 0) c.tremolo_depth = uint8_t(y);
        tremolo(c);
        break;
      case Effect::kVolumeSlide:
        restore_step(c);
        if (player_.module.no_volume_slide != 1) volume_slide(c, x, y);
        break;
      case Effect::kExtended:
        switch (Extended(x)) {
          case Extended::kRetrigger:
            if (y != 0 && s.tick % y == 0) rewind_position(c);
            break;
          case Extended::kNoteCut:
            if (s.tick == y) {
              c.note_volume = 0;
              update_volume(c);
            }
            break;
          case Extended::kNoteDelay:
            if (s.tick == y) {
              if (c.delayed_start) {
                c.delayed_start = false;
                c.sample = c.sample_data;
              }
              rewind_position(c);
            }
            break;
          default: break;
        }
        break;
      case Effect::kUnused:
      case Effect::kSampleOffset:
      case Effect::kPositionJump:
      case Effect::kSetVolume:
      case Effect::kPatternBreak:
      case Effect::kSpeed: restore_step(c); break;
    }
  }

  void process_note(MusicChannel& c, const uint8_t* note) {
    std::memcpy(c.note, note, 4);
    c.delayed_start = false;
    const int period = (note[0] & 0x0F) << 8 | note[1];
    const int number = (note[0] & 0x10) | (note[2] >> 4);
    const Effect effect = effect_of(c);
    if (number != 0) set_sample(c, number);
    if (period == 0) {
      row_effect(c, false);
      return;
    }
    if (is_extended(c, Extended::kFinetune)) c.finetune = uint8_t(param_of(c) & 0x0F);
    if (effect == Effect::kTonePortamento || effect == Effect::kPortamentoVolumeSlide) {
      set_porta_target(c, period);
      row_effect(c, true);
      return;
    }
    if (effect == Effect::kSampleOffset) row_effect(c, true);
    start_note(c, period);
    row_effect(c, true);
  }

  void next_position() {
    MusicSong& s = song_;
    if (player_.module.end_mode == MusicEndMode::kStopAtFirstPattern) {
      s.stopped = true;
      return;
    }
    s.row = s.break_row;
    s.break_row = 0;
    s.jump = false;
    s.position = uint8_t((s.position + 1) % 128);
    s.after_position_change = true;
    if (s.position == player_.module.block[kModSongLengthAt]) {
      s.position = 0;
      if (player_.module.end_mode != MusicEndMode::kLoop) s.stopped = true;
    }
  }

  void read_row() {
    MusicSong& s = song_;
    MusicModule& module = player_.module;
    const uint8_t pattern = module.block[kModOrderAt + s.position];
    s.shown_position = s.position;
    s.shown_pattern = pattern;
    s.shown_row = s.row;
    s.row_read = true;
    const uint64_t bit = uint64_t(1) << s.row;
    s.row_is_revisit = s.after_position_change && (module.rows_played[s.position] & bit);
    s.after_position_change = false;
    module.rows_played[s.position] |= bit;
    // An order entry past the loaded patterns (positions 126 and 127 may name one) reads as
    // empty rows: the channels keep what they play.
    static constexpr uint8_t kEmptyRow[16] = {};
    const uint8_t* row = kEmptyRow;
    if (pattern < module.pattern_count) {
      row = module.block + kModHeaderBytes + kModPatternBytes * pattern + 16 * s.row;
    }
    for (int ch = 0; ch < 4; ++ch) process_note(player_.channels[ch], row + 4 * ch);
  }

  MusicState& player_;
  MusicSong& song_;
};

}  // namespace

uint16_t music_step_for(const MusicState& player, int period) {
  if (period <= 0) return 0;
  // A period too small for an 8.8 step gives the highest step.
  const uint32_t step = player.module.step_numerator / uint32_t(period);
  return uint16_t(std::min<uint32_t>(step, 0xFFFF));
}

void music_reset_song(MusicState& player) {
  MusicSong& s = player.song;
  s.tick = 0;
  s.row = 0;
  s.position = 0;
  s.speed = 6;
  // Nothing the last song asked for is pending: a pattern delay would hold the new song's first
  // row silent, a jump or break (end mode 1 stops with one asked for) would skip its first rows.
  s.break_row = 0;
  s.jump = false;
  s.loop_jump = false;
  s.loop_jump_row = 0;
  s.delay_requested = 0;
  s.delay_running = 0;
  // What the trace reports of rows played starts afresh with each song.
  s.shown_position = s.shown_pattern = s.shown_row = 0;
  s.row_read = s.row_is_revisit = false;
  s.after_position_change = true;
  std::memset(player.module.rows_played, 0, sizeof player.module.rows_played);
  // The channels fall silent, forget where their samples were (in the module just released) and
  // start with no pattern loop counted, so a loop left half done is played whole again; what
  // else they hold (effect settings, remembered sample number and offset, pattern-loop row,
  // finetune, volumes, period) stays as the last song left it.
  for (MusicChannel& c : player.channels) {
    c.sample = nullptr;
    c.loop_sample = nullptr;
    c.sample_data = nullptr;
    c.loop_count = 0;
  }
}

void music_tick(MusicState& player) { Replay(player).tick(); }
