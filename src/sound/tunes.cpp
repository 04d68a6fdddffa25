// The five PC-speaker tunes of the result screen, timed by the display's vertical retrace.
#include "sound/tunes.h"

#include <cstdint>

#include "platform/pc.h"

namespace {

// One note: frequency in Hz and length in units of two frames.
struct TuneNote {
  int16_t hz;
  int16_t length;
};

constexpr TuneNote kTune0[] = {
    {784, 4},  {1047, 4}, {1319, 4}, {1175, 4}, {1319, 4},  {1047, 12}, {784, 4},
    {880, 4},  {1047, 4}, {988, 4},  {880, 4},  {784, 12},  {784, 4},   {1175, 4},
    {1175, 4}, {1175, 4}, {1319, 4}, {1397, 4}, {1319, 4},  {1175, 4},  {1047, 4},
    {988, 4},  {880, 4},  {988, 4},  {1175, 4}, {1047, 12},
};
constexpr TuneNote kTune1[] = {
    {1568, 4}, {1319, 4}, {1568, 4}, {1319, 4}, {1319, 4}, {1397, 4}, {1568, 8},
    {1397, 4}, {1175, 4}, {1397, 4}, {1760, 4}, {1568, 4}, {1397, 4}, {1319, 8},
    {1760, 4}, {1397, 4}, {1760, 4}, {1397, 4}, {1760, 4}, {1976, 4}, {2093, 8},
    {2093, 8}, {1319, 4}, {1568, 4}, {1397, 4}, {1175, 4}, {1047, 8},
};
constexpr TuneNote kTune2[] = {
    {1047, 4}, {1175, 4}, {1319, 4}, {1047, 4}, {1047, 4}, {1175, 4}, {1319, 4}, {1047, 4},
    {1319, 4}, {1397, 4}, {1568, 8}, {1319, 4}, {1397, 4}, {1568, 8}, {1568, 2}, {1760, 2},
    {1568, 2}, {1397, 2}, {1319, 4}, {1047, 4}, {1568, 2}, {1760, 2}, {1568, 2}, {1397, 2},
    {1319, 4}, {1047, 4}, {1175, 4}, {784, 4},  {1047, 8}, {1175, 4}, {784, 4},  {1047, 8},
};
constexpr TuneNote kTune3[] = {
    {784, 2},  {1047, 6}, {784, 2},  {1319, 6}, {1319, 2}, {1175, 2}, {1319, 2}, {1397, 2},
    {1175, 2}, {1047, 8}, {1175, 2}, {1175, 2}, {784, 2},  {784, 2},  {1319, 2}, {1319, 2},
    {1047, 4}, {1175, 2}, {1175, 2}, {784, 2},  {784, 2},  {1175, 6}, {1319, 2}, {1047, 6},
    {1047, 2}, {1319, 8}, {1175, 2}, {1047, 2}, {988, 2},  {1047, 2}, {1175, 6}, {1319, 2},
    {1047, 6}, {1319, 2}, {1175, 8}, {1175, 2}, {1047, 2}, {988, 2},  {1175, 2}, {1047, 4},
};
constexpr TuneNote kTune4[] = {
    {1568, 4}, {1568, 4}, {1568, 6}, {1760, 2}, {1568, 4}, {1397, 4}, {1319, 8}, {1760, 4},
    {1760, 4}, {1760, 6}, {2093, 2}, {1976, 4}, {1760, 4}, {1568, 8}, {2093, 4}, {2093, 4},
    {2093, 6}, {1319, 2}, {1397, 4}, {1568, 4}, {1760, 8}, {1976, 2}, {1760, 2}, {1568, 2},
    {1397, 2}, {1319, 4}, {1568, 4}, {1568, 4}, {1568, 4}, {2093, 8},
};

struct Tune {
  const TuneNote* notes;
  int count;
};

template <int N>
constexpr Tune tune_of(const TuneNote (&notes)[N]) {
  return {notes, N};
}

constexpr Tune kTunes[5] = {tune_of(kTune0), tune_of(kTune1), tune_of(kTune2), tune_of(kTune3),
                            tune_of(kTune4)};

}  // namespace

void wait_frames(int n) {
  for (int i = 0; i < n; ++i) {
    while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
    }
    while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
    }
  }
}

void play_note(int frequency, int length) {
  for (int i = 0; i < length; ++i) {
    rt_sound(static_cast<unsigned>(frequency));
    wait_frames(2);
  }
  rt_nosound();
  wait_frames(2);
}

void play_tune(int index) {
  if (index < 0 || index > 4) return;
  const Tune& tune = kTunes[index];
  int position = 0;
  while (!key_waiting()) {
    play_note(tune.notes[position].hz, tune.notes[position].length);
    if (++position == tune.count) position = 0;
  }
}
