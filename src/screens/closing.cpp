// The closing: the caption fades in and out, the companion-title picture fades in and rests,
// then the screen switches off like an old television: white lines close to a band, the band
// shrinks to a dot, the dot flashes and goes out.
#include <cstdint>

#include "assets/pictures.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"

namespace {

constexpr int kCaptionHoldFrames = 60;
constexpr int kPictureRestFrames = 600;
constexpr int kDotHoldFrames = 10;
constexpr int kLineColour = 255;

int drawing_page = 0;
int shown_page = 0;

// Shows the drawing page and makes the page shown so far the drawing page.
void flip() {
  vga_show_page(drawing_page);
  vga_set_active_page(shown_page);
  const int previous = shown_page;
  shown_page = drawing_page;
  drawing_page = previous;
}

void wait_frames_here(int frames) {
  for (int i = 0; i < frames; ++i) vga_wait_retrace();
}

void set_grey(int level) { vga_set_color(kLineColour, level, level, level); }

}  // namespace

void run_closing_sequence() {
  drawing_page = vga_get_active_page();
  shown_page = vga_get_visible_page();

  vga_clear(0);
  vga_set_active_page(shown_page);
  vga_show_page(drawing_page);
  vga_clear(0);
  vga_set_active_page(drawing_page);
  vga_show_page(shown_page);

  uint8_t buffer[768] = {};
  vga_set_palette(buffer, 0, 255, 0);

  vga_put_sprite(closing_caption, 85, 105, 150, 22);
  flip();
  fade_from_black(buffer, closing_caption_colour, 1, 1, 1);
  wait_frames_here(kCaptionHoldFrames);
  fade_to_black(buffer, 1, 1, 1);

  vga_put_image(closing_picture, 39, 29, 240, 180);
  flip();
  fade_from_black(buffer, closing_palette, 1, 253, 1);
  vga_clear(0);  // the caption on the page now hidden

  for (int i = 0; i < kPictureRestFrames; ++i) {
    vga_wait_retrace();
    if (key_waiting()) {
      discard_key();
      break;
    }
  }

  // From here on everything is drawn on the page on display.
  vga_set_active_page(shown_page);
  set_grey(63);

  // Two pairs of lines close in from the top and the bottom to a band of rows 119-120.
  for (int t = 0; t <= 120; t += 10) {
    vga_wait_retrace();
    if (t > 0) {
      vga_fill_rect(0, t - 10, 319, t - 1, 0);
      vga_fill_rect(0, 240 - t, 319, 249 - t, 0);
    }
    vga_line(0, t, 319, t, kLineColour);
    vga_line(0, t + 1, 319, t + 1, kLineColour);
    vga_line(0, 238 - t, 319, 238 - t, kLineColour);
    vga_line(0, 239 - t, 319, 239 - t, kLineColour);
  }
  vga_line(0, 118, 319, 118, 0);
  vga_line(0, 121, 319, 121, 0);

  // The band shrinks from both ends, first brightening, then dimming.
  set_grey(32);
  int grey = 63;
  for (int u = 0; u <= 160; u += 10) {
    vga_wait_retrace();
    if (u > 0) {
      vga_fill_rect(u - 10, 119, u, 120, 0);
      vga_fill_rect(319 - u, 119, 329 - u, 120, 0);
      grey -= 2;
      set_grey(grey);
    }
  }

  // The dot flashes up and goes out.
  vga_put_pixel(159, 118, kLineColour);
  vga_put_pixel(159, 120, kLineColour);
  vga_put_pixel(158, 119, kLineColour);
  vga_put_pixel(159, 119, kLineColour);
  vga_put_pixel(160, 119, kLineColour);
  wait_frames_here(kDotHoldFrames);
  for (int level = 0; level <= 62; level += 2) set_grey(level);
  wait_frames_here(kDotHoldFrames);
  for (int level = 63; level >= 1; --level) set_grey(level);
  wait_frames_here(kDotHoldFrames);

  // Both pages black, the one drawn on last shown.
  vga_clear(0);
  vga_set_active_page(shown_page);
  vga_show_page(drawing_page);
  vga_clear(0);
  vga_set_active_page(drawing_page);
  vga_show_page(shown_page);
}
