// The module player's own state, shared by its loader and output code (music_player.cpp), its
// block mixer (music_mixer.cpp) and its replay (music_replay.cpp). Nothing outside src/sound uses
// this header except the player's own tests and tools.
#pragma once

#include <cstddef>
#include <cstdint>

// Header and pattern layout of a 31-sample four-channel module.
constexpr int kModSampleCount = 31;
constexpr int kModSampleHeaderAt = 20;  // + 30 * (n - 1)
constexpr int kModSongLengthAt = 950;
constexpr int kModOrderAt = 952;
constexpr int kModHeaderBytes = 1084;
constexpr int kModPatternBytes = 1024;
constexpr int kModOrderEntriesCounted = 126;  // entries 0 to 125 decide the pattern count

// Bytes of silence behind every sample block. A channel may fetch up to 256 steps of 2 bytes
// past its end (the largest step is just under 256 positions a sample, and the long form
// addresses 2 bytes a position); the block mixer also loads 16 bytes at once from the last
// fetch position.
constexpr uint32_t kSamplePadBytes = 2 * 256 + 32;

// How the interrupt routine writes its sample (a row's "output kind").
enum class MusicOutputKind : uint8_t {
  kNone,
  kSpeaker,
  kParallelDac,
  kStereoDac,
  kMonoDac2,
  kSoundBlaster,
  kStereoOnOne,
  kDisney,
};

struct MusicDevice {
  char name[22];  // 21 characters padded with blanks, zero-terminated
  uint16_t port;
  uint16_t port2;
  MusicOutputKind kind;
};
constexpr int kMusicDeviceCount = 16;

// One of the four channels. The mixer part is what every output sample reads; the pattern part
// belongs to the replay.
struct MusicChannel {
  // Mixer part.
  const int8_t* sample;  // nullptr: silent
  uint16_t position;     // bytes (short form) or 2-byte units (long form)
  uint8_t fraction;
  uint16_t end;
  uint16_t step;   // 8.8 fixed point
  uint8_t volume;  // effective volume, 0 to 63
  uint16_t loop_start;
  uint16_t loop_end;  // 0: no loop
  // The sample the loop plays: the one whose loop points these are. A sample number without a
  // period sets them while the old sound plays on; it then loops in the new sample.
  const int8_t* loop_sample;

  // Pattern part.
  uint8_t note[4];
  uint8_t sample_number;  // the remembered sample, 0 = none yet
  const int8_t* sample_data;
  uint16_t sample_end;  // the note's end, in the position unit
  uint16_t period;
  uint8_t finetune;     // 0 to 15
  uint8_t note_volume;  // 0 to 64
  uint8_t channel_volume;
  uint16_t porta_target;  // 0: none
  uint8_t porta_speed;
  bool porta_down;  // towards lower periods
  uint8_t vibrato_speed;
  uint8_t vibrato_depth;
  uint8_t vibrato_position;
  uint8_t wave_control;  // vibrato waveform in the low nibble, tremolo in the high nibble
  uint8_t tremolo_speed;
  uint8_t tremolo_depth;
  uint8_t tremolo_position;
  bool glissando;
  uint8_t offset_param;
  uint8_t loop_row;
  uint8_t loop_count;
  bool delayed_start;  // ED: the note is held silent until its tick
};

// Song sequencing.
struct MusicSong {
  uint8_t speed;
  uint8_t tick;
  uint8_t row;
  uint8_t position;
  uint8_t break_row;
  bool jump;       // B or D asked to leave the pattern
  bool loop_jump;  // E6 asked to go back to its loop row
  uint8_t loop_jump_row;
  uint8_t delay_requested;  // EE: rows to hold + 1
  uint8_t delay_running;
  bool stopped = true;  // the song no longer advances
  // What the trace shows: the row read last.
  uint8_t shown_position;
  uint8_t shown_pattern;
  uint8_t shown_row;
  bool row_read;               // this tick read a row
  bool after_position_change;  // the next row read follows a change of position
  bool row_is_revisit;  // the row read this tick follows a position change to a row played before
};

// The loaded module and the player's settings.
struct MusicModule {
  uint8_t* block;  // header and patterns
  uint32_t pattern_count;
  int8_t* samples[kModSampleCount + 1];  // index 1 to 31; nullptr when not loaded
  uint16_t sample_words[kModSampleCount + 1];
  bool long_form;
  // Settings.
  uint16_t rate;
  uint8_t divisor;
  uint16_t samples_per_tick;
  uint16_t interrupts_per_bios_tick;
  uint32_t step_numerator;
  uint8_t end_mode;
  uint8_t no_volume_slide;
  uint8_t start_volume;
  // Rows played since the start, one bit per (position, row), for the trace's repeat test.
  uint64_t rows_played[128];
};

// The output's countdowns and the samples mixed ahead of the interrupt.
struct MusicOutput {
  uint16_t bios_countdown;
  uint16_t tick_countdown;
  bool playing;
  // Samples mixed for the interrupts up to the next music_tick (the mixer state can only change
  // there), taken one per interrupt.
  uint16_t ahead_count;
  uint16_t ahead_next;
  uint8_t left[1024];
  uint8_t right[1024];
};

// The player's state: the device table, the four channels, the song, the loaded module and the
// output.
struct MusicState {
  MusicDevice devices[kMusicDeviceCount];
  // The row music_start chose after the fall-through (-1 before any start).
  int playing_device = -1;
  MusicChannel channels[4];
  MusicSong song;
  MusicModule module;
  MusicOutput output;
};
extern MusicState music;

// The period table (16 finetune rows of 36) and the vibrato half-sine.
extern const uint16_t kMusicPeriodTable[16][36];
extern const uint8_t kMusicVibratoTable[32];
extern const uint8_t kMusicSpeakerTable[256];

// The replay's state at a start: tick 0, row 0, position 0, speed 6, the channels silent and
// without sample addresses; the rest of the song and channel state is kept from the last song.
void music_reset_song();
// Mixer step for a period: step numerator / period, 8.8, 0 for period 0.
uint16_t music_step_for(int period);

// Mixes `count` samples from the channels' mixer state, exactly as `count` interrupts one after
// the other would, and leaves the channels where those interrupts would. Mono: the wrapping
// 8-bit sum of all four channels + 128 into `left`; stereo: channels 1 and 4 into `left`,
// 2 and 3 into `right`, each + 128.
// long_form: the position form of the loaded module (the output routine passes the form it was
// built for).
void music_mix_block(uint8_t* left, uint8_t* right, int count, bool stereo,
                     bool long_form = music.module.long_form);
// The same, one sample at a time by the plain rule (used at boundaries and as the reference).
void music_mix_block_reference(uint8_t* left, uint8_t* right, int count, bool stereo,
                               bool long_form = music.module.long_form);

// The interrupts from now up to and including the one that runs the next music_tick.
int music_interrupts_to_next_tick();
