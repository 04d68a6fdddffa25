// The Mode X graphics library: the unchained 256-colour VGA modes with several pages, drawing,
// palette and fades, 8 x 8 ROM-font text and picture blits. One global state, not reentrant.
// Nothing is clipped: callers keep their coordinates inside the virtual screen.
#pragma once

#include <cstdint>

struct ModeXState {
  uint16_t bytes_per_row;
  uint16_t virtual_height;
  uint16_t page_count;
  uint16_t page_start[4];
  uint16_t page_size;
  uint16_t visible_page;
  uint16_t active_page;
  uint16_t active_base;  // plane offset of the active page in segment A000h
  uint16_t window_offset;
  uint16_t max_pan_x;
  uint16_t max_pan_y;
  const uint8_t* font_low;
  const uint8_t* font_high;

  bool operator==(const ModeXState&) const = default;
};
extern ModeXState modex;

// Modes, pages and retrace.
int vga_set_mode(int mode, int width, int height, int pages);  // -1 when set, 0 when refused
int vga_set_mode_default(int mode);
void vga_set_active_page(int page);
int vga_get_active_page();
void vga_show_page(int page);
int vga_get_visible_page();
void vga_show_page_at(int page, int x, int y);
void vga_wait_retrace();
void vga_copy_page(int source, int destination);
void set_bios_video_mode(int mode);

// Drawing.
void vga_clear(int color);
void vga_put_pixel(int x, int y, int color);
int vga_get_pixel(int x, int y);
void vga_fill_rect(int x1, int y1, int x2, int y2, int color);
void vga_line(int x1, int y1, int x2, int y2, int color);
int vga_copy_rect(int source_page, int x1, int y1, int x2, int y2, int destination_page,
                  int destination_x, int destination_y);

// Palette: 6-bit red, green, blue bytes, three per colour, the first triplet being colour first.
void vga_set_color(int index, int red, int green, int blue);
void vga_get_color(int index, int16_t* red, int16_t* green, int16_t* blue);
void vga_set_palette(const uint8_t* palette, int first, int last, int wait);
void vga_get_palette(uint8_t* palette, int first, int last);
void fade_to_black(uint8_t* palette, int first, int last, int extra_waits);
void fade_from_black(uint8_t* palette, const uint8_t* target, int first, int last, int extra_waits);

// ROM-font text.
void vga_draw_char(int code, int x, int y, int foreground, int background);
void vga_draw_char_clear(int code, int x, int y, int foreground);
void vga_draw_text(const char* text, int count, int x, int y, int foreground, int background);
void vga_draw_text_clear(const char* text, int count, int x, int y, int foreground);
void vga_set_font(const uint8_t* font, int which);

// Picture blits of a PixelBlock (width x height colour indices, row by row).
void vga_put_image(const uint8_t* pixels, int x, int y, int width, int height);
void vga_put_sprite(const uint8_t* pixels, int x, int y, int width, int height);
