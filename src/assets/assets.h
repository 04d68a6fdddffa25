// The bitmap fonts, the level picture files and the compiled-in pictures and palettes.
#pragma once

#include <cstdint>

struct BitmapFont {
  uint8_t* palette;
  uint8_t* glyphs;
};

// What the readers have loaded: the two fonts, from start-up to shutdown, and the palettes of
// the level pictures read last (read_level_pictures allocates them, the level run releases them).
struct AssetsState {
  BitmapFont menu_font;  // BAHAMS.FNT, 15 x 15 glyphs
  BitmapFont quiz_font;  // ARIAL.FNT, 20 x 20 glyphs
  uint8_t* level_palettes[10];
};
extern AssetsState assets;

void load_menu_font();
void load_quiz_font();
void release_menu_font();
void draw_menu_text(const char* text, int count, int x, int y);
void draw_quiz_text(const char* text, int count, int x, int y);

// Reads the ten pictures of a level's BTM file; picture k's palette becomes
// assets.level_palettes[k-1] and draw(k, pixels) is called before the pixels are released.
using LevelPictureDraw = void (*)(int picture, const uint8_t* pixels);
void read_level_pictures(int level, LevelPictureDraw draw);
