// The result screen after a level: the red curtain whose folds slide left, the "Prestasi Anda"
// banner, the podium and the band's figure, animated while a speaker tune or module music plays;
// a key ends it and every colour fades to black.
#include <cstdint>

#include "assets/pictures.h"
#include "gfx/modex.h"
#include "platform/pc.h"
#include "screens/screens.h"
#include "setup/setup.h"
#include "sound/music.h"
#include "sound/tunes.h"

ResultScreenState result_screen = {};

namespace {

constexpr int kBackgroundPage = 2;  // the clean background: curtain, banner, podium

constexpr int kTitleColourFirst = 1;
constexpr int kTitleColourLast = 19;
constexpr int kPodiumColourFirst = 20;
constexpr int kPodiumColourLast = 79;
constexpr int kCurtainColourFirst = 80;
constexpr int kCurtainColourLast = 99;
constexpr int kCurtainColours = kCurtainColourLast - kCurtainColourFirst + 1;
constexpr int kFigureColourFirst = 100;
constexpr int kTextColour = 255;

struct Figure {
  const uint8_t* picture;
  int width;
  int height;
  const uint8_t* palette;
  int last_colour;
  int x;
  int y[4];  // by bounce phase
  bool bounces;
  // The area restored from the background before each frame: the figure's width and the whole
  // height of its bounce.
  int x1, y1, x2, y2;
};

// The low-score figure is drawn at row 181 and restored down to row 239, the page's last row;
// it is drawn without its last row, which would fall below the page into the next one.
const Figure kFigures[4] = {
    {first_place_figure,
     84,
     111,
     figure_palette_band1,
     176,
     108,
     {67, 60, 57, 60},
     true,
     108,
     57,
     191,
     177},
    {second_place_figure,
     58,
     123,
     figure_palette_band2,
     178,
     71,
     {72, 65, 62, 65},
     true,
     71,
     62,
     128,
     194},
    {third_place_figure,
     68,
     105,
     figure_palette_band3,
     238,
     177,
     {107, 100, 97, 100},
     true,
     177,
     97,
     244,
     211},
    {low_score_figure,
     45,
     59,
     figure_palette_band4,
     163,
     245,
     {181, 181, 181, 181},
     false,
     245,
     181,
     289,
     239},
};

const Figure* figure_of(int band) { return band >= 1 && band <= 4 ? &kFigures[band - 1] : nullptr; }

// The folds slide one pixel to the left: each curtain colour takes the next higher one's value,
// the last takes the first's.
void cycle_curtain() {
  vga_get_palette(palette_work_buffer, kCurtainColourFirst, kCurtainColourLast);
  vga_set_palette(palette_work_buffer + 3, kCurtainColourFirst, kCurtainColourLast - 1, 1);
  vga_set_color(kCurtainColourLast, palette_work_buffer[0], palette_work_buffer[1],
                palette_work_buffer[2]);
}

// Restores the figure's area of the draw page from the clean background and draws the figure
// at its place in the bounce.
void draw_band_frame() {
  const Figure* f = figure_of(result_screen.band);
  if (f == nullptr) return;
  vga_copy_rect(kBackgroundPage, f->x1, f->y1, f->x2, f->y2, result_screen.draw_page, f->x1, f->y1);
  const int phase = result_screen.bounce_phase & 3;
  vga_put_sprite(f->picture, f->x, f->y[phase], f->width, f->height);
  if (f->bounces) result_screen.bounce_phase = static_cast<int16_t>((phase + 1) & 3);
}

// Shows the frame just drawn and makes the other page the drawing target.
void show_drawn_frame() {
  vga_show_page(result_screen.draw_page);
  vga_set_active_page(result_screen.shown_page);
  const int16_t drawn = result_screen.draw_page;
  result_screen.draw_page = result_screen.shown_page;
  result_screen.shown_page = drawn;
}

void draw_background() {
  vga_set_palette(result_title_palette, kTitleColourFirst, kTitleColourLast, 0);
  vga_set_palette(podium_palette, kPodiumColourFirst, kPodiumColourLast, 0);
  vga_set_color(kTextColour, 63, 63, 63);
  if (const Figure* f = figure_of(result_screen.band)) {
    vga_set_palette(f->palette, kFigureColourFirst, f->last_colour, 0);
  }

  // A red ramp: colour 99 is the darkest, colour 80 the brightest.
  for (int i = 0; i < kCurtainColours; ++i) {
    vga_set_color(kCurtainColourLast - i, 3 * i + 5, 0, 0);
  }
  for (int x = 0; x < 320; ++x) {
    vga_line(x, 0, x, 236, kCurtainColourFirst + x % kCurtainColours);
  }

  vga_put_sprite(result_title_picture, 39, 3, 241, 54);
  vga_put_sprite(podium_picture, 72, 174, 160, 65);
}

void play_speaker_tune() {
  vga_copy_page(result_screen.draw_page, result_screen.shown_page);
  result_screen.tick_count = 0;
  result_screen.previous_tick_handler = dos_get_vector(kUserTickInterrupt);
  dos_set_vector(kUserTickInterrupt, result_tick_handler);
  const int32_t r = rt_rand();
  play_tune(static_cast<int>(r * 50 / 32768 / 10));
  dos_set_vector(kUserTickInterrupt, result_screen.previous_tick_handler);
}

void play_module_music(const HardwareConfig& config) {
  vga_set_active_page(result_screen.shown_page);
  vga_draw_text_clear("Tunggu...", 9, 133, 230, kTextColour);
  vga_set_active_page(result_screen.draw_page);

  music_init();
  music_set_volume(255, 255, 255, 255);
  const int32_t r = rt_rand();
  const int32_t k = r * 20 / 32768;
  const char* file = k / 10 == 0 ? "M1.MUS" : "M2.MUS";
  uint16_t status = 0;
  music_start(file, 4, 0, config.output_rate, config.sound_device, &status);

  result_screen.bounce_phase = 0;
  vga_copy_page(result_screen.draw_page, result_screen.shown_page);
  while (!key_waiting()) {
    cycle_curtain();
    draw_band_frame();
    vga_wait_retrace();
    vga_wait_retrace();
    vga_wait_retrace();
    show_drawn_frame();
  }
  music_stop();
}

}  // namespace

void result_tick_handler() {
  ++result_screen.tick_count;
  if (result_screen.tick_count <= 2) return;
  cycle_curtain();
  draw_band_frame();
  vga_wait_retrace();
  vga_wait_retrace();
  show_drawn_frame();
  result_screen.tick_count = 0;
  if (result_screen.previous_tick_handler != nullptr) result_screen.previous_tick_handler();
}

void show_result_screen(int band) {
  const HardwareConfig config = read_hardware_config();

  result_screen.band = static_cast<int16_t>(band);
  result_screen.draw_page = static_cast<int16_t>(vga_get_active_page());
  result_screen.shown_page = static_cast<int16_t>(vga_get_visible_page());
  vga_clear(0);
  vga_set_active_page(result_screen.shown_page);
  vga_show_page(result_screen.draw_page);
  vga_clear(0);
  vga_set_active_page(result_screen.draw_page);
  vga_show_page(result_screen.shown_page);

  draw_background();
  vga_copy_page(result_screen.draw_page, kBackgroundPage);

  // The run-time's seed is 16 bits wide: the low 16 bits of the time, as the level run seeds.
  rt_srand(rt_time() & 0xFFFF);
  while (key_waiting()) key_read();

  if (config.sound_device == 0) {
    play_speaker_tune();
  } else {
    play_module_music(config);
  }
  // Colours 1-255 as they are on screen down to black, two frames a step; colour 0 is left.
  vga_get_palette(palette_work_buffer, 1, 255);
  fade_to_black(palette_work_buffer, 1, 255, 1);
}
