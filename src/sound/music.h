// The module music player: four-channel 31-sample modules played from the timer interrupt.
#pragma once

#include <cstddef>
#include <cstdint>

// A player: all of its state (music_internal.h). The loader, the replay and the mixer work on
// the one they are handed.
struct MusicState;

// The program's player, the one the timer interrupt plays: the machine's interrupt vector holds
// a bare routine, so the operations on the virtual PC below work on this one instance.
extern MusicState music;

void music_init();
void music_set_volume(uint8_t volume_ch4, uint8_t volume_ch3, uint8_t volume_ch2,
                      uint8_t volume_ch1);
void music_start(const char* file_name, int end_mode, int no_volume_slide, int rate, int device,
                 uint16_t* status);
void music_stop();

// ---- Any player (the program's, or one of its own for tools, fuzzing, benchmarks) ------------
void music_set_volume(MusicState& player, uint8_t volume_ch4, uint8_t volume_ch3,
                      uint8_t volume_ch2, uint8_t volume_ch1);
// One song tick (the output routine runs it every "samples per tick" interrupts).
void music_tick(MusicState& player);

// ---- A player without the virtual PC ----------------------------------------------------------
// Loads a module from a byte buffer (which must outlive the call only) into the C heap, with the
// same loader, replay and mixer as music_start, and readies it for music_render. status as for
// music_start (2 while that player's music is playing from the timer).
void music_open_memory(MusicState& player, const uint8_t* data, size_t size, int end_mode,
                       int no_volume_slide, int rate, uint16_t* status);
// The next `count` output samples as the output routine would send them (unsigned, 128 =
// silence), song ticks included. right == nullptr: mono (the sum of all four channels);
// otherwise stereo (channels 1 and 4 left, 2 and 3 right). Samples are mixed ahead up to the next
// tick, so a module is rendered in one of the two forms throughout.
void music_render(MusicState& player, uint8_t* left, uint8_t* right, int count);
// Releases the module loaded by music_open_memory; does nothing otherwise.
void music_close_memory(MusicState& player);
