// The compiled-in pictures and palettes. Pictures are PixelBlocks (width x height colour indices,
// row by row); palettes are 6-bit red, green, blue triplets, the first being the first colour of
// the item's range. The definitions are generated at build time from the sources in art/.
#pragma once

#include <cstdint>

// Opening: title (upper half, colours 1-254) and credit (lower half, colours 1-228) pictures.
// The opening palette is faded in place by the opening sequence (all zero afterwards).
extern uint8_t opening_palette[255 * 3];  // DAC 1-255
extern const uint8_t opening_title_picture[320 * 120];
extern const uint8_t opening_credit_picture[320 * 120];

// Closing: the caption (colour 1 on transparent ground) and the companion-title picture.
extern const uint8_t closing_caption_colour[1 * 3];  // DAC 1
extern const uint8_t closing_caption[150 * 22];
extern const uint8_t closing_palette[253 * 3];  // DAC 1-253
extern const uint8_t closing_picture[240 * 180];

// Result screen.
extern const uint8_t result_title_palette[19 * 3];  // DAC 1-19
extern const uint8_t result_title_picture[241 * 54];
extern const uint8_t podium_palette[60 * 3];  // DAC 20-79
extern const uint8_t podium_picture[160 * 65];
extern const uint8_t figure_palette_band1[77 * 3];  // DAC 100-176
extern const uint8_t first_place_figure[84 * 111];
extern const uint8_t figure_palette_band2[79 * 3];  // DAC 100-178
extern const uint8_t second_place_figure[58 * 123];
extern const uint8_t figure_palette_band3[139 * 3];  // DAC 100-238
extern const uint8_t third_place_figure[68 * 105];
extern const uint8_t figure_palette_band4[64 * 3];  // DAC 100-163
extern const uint8_t low_score_figure[45 * 60];
extern uint8_t palette_work_buffer[768];

// Menus: one 320 x 240 background in two halves.
extern const uint8_t menu_palette[154 * 3];          // DAC 5-158
extern const uint8_t menu_upper_picture[320 * 120];  // colours 6-158, no colour 0
extern const uint8_t menu_lower_picture[320 * 120];  // colours 5-69, no colour 0

// Quiz screen.
extern const uint8_t quiz_base_palette[50 * 3];           // DAC 1-50, colours 24-50 black
extern const uint8_t quiz_background_picture[320 * 200];  // colours 0-23, drawn opaque
extern const uint8_t quiz_mark_palette_a[6 * 3];          // DAC 237-242
extern const uint8_t quiz_mark_a[30 * 30];                // the tick
extern const uint8_t quiz_mark_palette_b[6 * 3];          // DAC 243-248
extern const uint8_t quiz_mark_b[30 * 30];                // the cross
extern uint8_t quiz_palette_work_buffer[768];
