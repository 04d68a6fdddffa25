// The opening: the title picture drops in from the top and bounces four times by moving the
// display window over a 320 x 360 virtual screen, rests until a key or 1800 frames, fades out.
#include <cstdint>

#include "assets/pictures.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"

namespace {

// One run of window rows: from `from` to `to` in steps of `step` (negative going down).
struct WindowRun {
  int16_t from;
  int16_t to;
  int16_t step;
};

// The title page's rise, hang and fall of one bounce.
struct Bounce {
  const WindowRun* rise;
  int rise_runs;
  int16_t top;
  int hang_frames;
  const WindowRun* fall;
  int fall_runs;
};

// The credit picture drops in on page 1, then the title screen on page 0.
constexpr WindowRun kCreditDrop = {120, 5, -5};
constexpr WindowRun kTitleDrop = {120, 0, -5};

constexpr WindowRun kRise1[] = {{0, 60, 5}, {64, 80, 4}, {83, 98, 3}, {100, 112, 2}, {113, 120, 1}};
constexpr WindowRun kFall1[] = {
    {120, 113, -1}, {112, 100, -2}, {98, 83, -3}, {80, 64, -4}, {60, 0, -5}};
constexpr WindowRun kRise2[] = {{0, 30, 5}, {34, 38, 4}, {41, 47, 3}, {49, 55, 2}, {56, 60, 1}};
constexpr WindowRun kFall2[] = {
    {60, 56, -1}, {55, 49, -2}, {47, 41, -3}, {38, 34, -4}, {30, 0, -5}};
constexpr WindowRun kRise3[] = {{0, 15, 5}, {18, 21, 3}, {23, 27, 2}, {28, 30, 1}};
constexpr WindowRun kFall3[] = {{30, 28, -1}, {27, 23, -2}, {21, 18, -3}, {15, 0, -5}};
// The last bounce is too small for regular runs: one row each.
constexpr WindowRun kRise4[] = {{0, 0, 1},   {5, 5, 1},   {10, 10, 1}, {12, 12, 1},
                                {13, 13, 1}, {14, 14, 1}, {15, 15, 1}};
constexpr WindowRun kFall4[] = {{15, 15, -1}, {14, 14, -1}, {13, 13, -1}, {12, 12, -1},
                                {10, 10, -1}, {7, 7, -1},   {2, 2, -1}};

constexpr Bounce kBounces[] = {
    {kRise1, 5, 120, 8, kFall1, 5},
    {kRise2, 5, 60, 5, kFall2, 5},
    {kRise3, 4, 30, 3, kFall3, 4},
    {kRise4, 7, 15, 2, kFall4, 7},
};

constexpr int kRestFrames = 1800;

// Shows page `page` from each row of the run in turn, one frame each.
void show_run(int page, const WindowRun& run) {
  if (run.step > 0) {
    for (int y = run.from; y <= run.to; y += run.step) vga_show_page_at(page, 0, y);
  } else {
    for (int y = run.from; y >= run.to; y += run.step) vga_show_page_at(page, 0, y);
  }
}

void show_runs(int page, const WindowRun* runs, int count) {
  for (int i = 0; i < count; ++i) show_run(page, runs[i]);
}

}  // namespace

void run_opening_sequence() {
  vga_set_mode(4, 320, 360, 2);

  // Both pages black; page 1 active, page 0 shown.
  vga_show_page(1);
  vga_clear(0);
  vga_set_active_page(1);
  vga_show_page(0);
  vga_clear(0);

  vga_set_palette(opening_palette, 1, 254, 1);

  // Page 1: the credit picture on top. Page 0: the title picture above the credit picture, so
  // that page 0 from row 120 looks like page 1 from row 0.
  vga_put_image(opening_credit_picture, 0, 0, 320, 120);
  vga_show_page_at(1, 0, 120);
  vga_set_active_page(0);
  vga_put_image(opening_title_picture, 0, 0, 320, 120);
  vga_put_image(opening_credit_picture, 0, 120, 320, 120);

  show_run(1, kCreditDrop);
  show_run(0, kTitleDrop);
  for (const Bounce& b : kBounces) {
    show_runs(0, b.rise, b.rise_runs);
    for (int i = 0; i < b.hang_frames; ++i) vga_show_page_at(0, 0, b.top);
    show_runs(0, b.fall, b.fall_runs);
  }
  vga_show_page_at(0, 0, 0);

  vga_set_active_page(1);

  // Keys typed during the motion do not shorten the rest.
  while (key_waiting()) key_read();
  for (int i = 0; i < kRestFrames; ++i) {
    vga_wait_retrace();
    if (key_waiting()) {
      discard_key();
      break;
    }
  }

  fade_to_black(opening_palette, 1, 255, 1);

  vga_clear(0);
  vga_set_active_page(0);
  vga_show_page(1);
  vga_clear(0);
  vga_set_active_page(1);
  vga_show_page(0);
}
