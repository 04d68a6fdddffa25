// The module player's state and what its parts hand each other: the device table and detection
// (music_devices.cpp), the loader (music_loader.cpp), the output routine and the in-memory
// renderer (music_output.cpp), the block mixer (music_mixer.cpp) and the replay
// (music_replay.cpp). Nothing outside src/sound uses this header except the player's own tests
// and tools.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

// Header and pattern layout of a 31-sample four-channel module (16-bit fields big-endian).
constexpr int kModSampleCount = 31;
constexpr int kModSampleHeaderAt = 20;  // sample n's header: + kModSampleHeaderBytes * (n - 1)
constexpr int kModSampleHeaderBytes = 30;
constexpr int kModSongLengthAt = 950;
constexpr int kModOrderAt = 952;
constexpr int kModHeaderBytes = 1084;
constexpr int kModPatternBytes = 1024;
constexpr int kModOrderEntriesCounted = 126;  // entries 0 to 125 decide the pattern count

// The fields of a sample header, from its start (the 22 bytes before them are its name).
constexpr int kSampleWordsAt = 22;      // 2 bytes: length in 2-byte words, 0 = no data
constexpr int kSampleFinetuneAt = 24;   // 1 byte: finetune in the low nibble
constexpr int kSampleVolumeAt = 25;     // 1 byte: volume 0 to 64
constexpr int kSampleLoopStartAt = 26;  // 2 bytes: loop start in words
constexpr int kSampleLoopWordsAt = 28;  // 2 bytes: loop length in words

// A sample header as the loader and the replay read it.
struct ModSampleHeader {
  uint16_t words;
  uint8_t finetune;  // the byte as stored
  uint8_t volume;    // the byte as stored
  uint16_t loop_start;
  uint16_t loop_words;
};
// Sample n's (1 to 31) header in a module's first kModHeaderBytes bytes.
inline ModSampleHeader mod_sample_header(const uint8_t* module, int n) {
  const uint8_t* h = module + kModSampleHeaderAt + kModSampleHeaderBytes * (n - 1);
  auto word = [h](int at) { return uint16_t(h[at] << 8 | h[at + 1]); };
  return {word(kSampleWordsAt), h[kSampleFinetuneAt], h[kSampleVolumeAt], word(kSampleLoopStartAt),
          word(kSampleLoopWordsAt)};
}

// The effect commands, the low nibble of a note's third byte.
enum class ModEffect : uint8_t {
  kArpeggio = 0x0,
  kSlideUp = 0x1,
  kSlideDown = 0x2,
  kTonePortamento = 0x3,
  kVibrato = 0x4,
  kPortamentoVolumeSlide = 0x5,
  kVibratoVolumeSlide = 0x6,
  kTremolo = 0x7,
  kUnused = 0x8,
  kSampleOffset = 0x9,
  kVolumeSlide = 0xA,
  kPositionJump = 0xB,
  kSetVolume = 0xC,
  kPatternBreak = 0xD,
  kExtended = 0xE,
  kSpeed = 0xF,
};

// The extended commands Exy, by x.
enum class ModExtended : uint8_t {
  kFilter = 0x0,
  kFineSlideUp = 0x1,
  kFineSlideDown = 0x2,
  kGlissando = 0x3,
  kVibratoWaveform = 0x4,
  kFinetune = 0x5,
  kPatternLoop = 0x6,
  kTremoloWaveform = 0x7,
  kUnused = 0x8,
  kRetrigger = 0x9,
  kFineVolumeUp = 0xA,
  kFineVolumeDown = 0xB,
  kNoteCut = 0xC,
  kNoteDelay = 0xD,
  kPatternDelay = 0xE,
  kInvertLoop = 0xF,
};

// What the song does at its end (the low byte of music_start's end_mode). Any other value
// stops it as kStop does.
enum class MusicEndMode : uint8_t {
  kStop = 0,
  kStopAtFirstPattern = 1,  // stops at the end of the first pattern played or at its first jump
  kStopNoJumpBack = 2,      // stops; a position jump back to an earlier position is ignored
  kLoop = 4,                // starts again at position 0
};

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
  MusicEndMode end_mode;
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
  // The device being played and what its start changed on the machine.
  MusicOutputKind kind;
  uint16_t port;   // the device's port (Sound Blaster: base + 0Ch)
  uint16_t port2;  // the second port of the two-port kinds
  InterruptHandler saved_timer_handler;
  uint8_t saved_mask;
};

// Where the loader takes the module from: a DOS file into DOS memory (the program), or a byte
// buffer into the C heap (tools, fuzzing, benchmarks). The module's blocks are released the way
// they were allocated.
struct MusicSource {
  bool in_memory = false;
  DosFile* file = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
};

// The player's state, all of it: the device table, the four channels, the song, the loaded
// module, its source and the output. Every part of the player is handed the one it works on.
struct MusicState {
  MusicDevice devices[kMusicDeviceCount];
  // The row music_start chose after the fall-through (-1 before any start).
  int playing_device = -1;
  MusicChannel channels[4];
  MusicSong song;
  MusicModule module;
  MusicSource source;
  MusicOutput output;
};

// The period table (16 finetune rows of 36) and the vibrato half-sine.
extern const uint16_t kMusicPeriodTable[16][36];
extern const uint8_t kMusicVibratoTable[32];
extern const uint8_t kMusicSpeakerTable[256];

// ---- Between the player's parts -----------------------------------------------------------------
// Reads `port` up to `tries` times until (value & mask) == want; false when it never does.
bool music_wait_port(uint16_t port, uint8_t mask, uint8_t want, int tries);

// The loader (music_loader.cpp): loads the module from player.source and readies the song and
// the output countdowns for `rate`; status 0, 1 or 4. On failure nothing stays allocated.
uint16_t music_load(MusicState& player, uint16_t rate);
// Releases the module's blocks and makes the channels forget the addresses into them.
void music_release(MusicState& player);
// Rates below this would need a timer divisor above 255.
constexpr int kMusicLowestRate = 4680;
uint16_t music_usable_rate(int rate);

// The replay's state at a start: tick 0, row 0, position 0, speed 6, no pattern delay, jump or
// break pending, the channels silent, without sample addresses and with no pattern loop
// counted; the rest of the channels' state is kept from the last song.
void music_reset_song(MusicState& player);
// Mixer step for a period: step numerator / period, 8.8, 0 for period 0.
uint16_t music_step_for(const MusicState& player, int period);

// Mixes `count` samples from the channels' mixer state, exactly as `count` interrupts one after
// the other would, and leaves the channels where those interrupts would. Mono: the wrapping
// 8-bit sum of all four channels + 128 into `left`; stereo: channels 1 and 4 into `left`,
// 2 and 3 into `right`, each + 128.
// long_form: the position form (the output routine passes the form it was built for; without
// it, the loaded module's).
void music_mix_block(MusicState& player, uint8_t* left, uint8_t* right, int count, bool stereo,
                     bool long_form);
void music_mix_block(MusicState& player, uint8_t* left, uint8_t* right, int count, bool stereo);
// The same, one sample at a time by the plain rule (used at boundaries and as the reference).
void music_mix_block_reference(MusicState& player, uint8_t* left, uint8_t* right, int count,
                               bool stereo, bool long_form);
void music_mix_block_reference(MusicState& player, uint8_t* left, uint8_t* right, int count,
                               bool stereo);

// The interrupts from now up to and including the one that runs the next music_tick.
int music_interrupts_to_next_tick(const MusicState& player);
