// The two bitmap fonts: loading BAHAMS.FNT and ARIAL.FNT, releasing the menu font, and drawing
// text glyph by glyph as sprites.
#include <cstdint>

#include "assets/assets.h"
#include "fatal/fatal.h"
#include "gfx/modex.h"
#include "platform/pc.h"

constinit AssetsState assets{};

namespace {

constexpr int kMenuGlyphSize = 15;
constexpr int kQuizGlyphSize = 20;
constexpr int kGlyphCount = 95;  // characters 32 to 126
constexpr int kNoticeSize = 41;
// The menus fade their lettering towards the menu font's first four colours.
constexpr int kMenuFontLeastColours = 4;

enum FontFailure { kFontNotFound, kFontNoMemory, kFontShortRead };

// The menu font is loaded before anything else is on screen: its loader writes its message
// behind "Tunggu..." itself. The quiz font goes through the fatal exits.
[[noreturn]] void font_failed(bool menu, FontFailure failure) {
  if (!menu) {
    fatal_error(failure == kFontNotFound ? 4 : failure == kFontNoMemory ? 1 : 5);
  }
  if (failure == kFontNotFound) dos_write_stdout("File BAHAMS.FNT tidak ditemukan...");
  else if (failure == kFontNoMemory) dos_write_stdout("Memory tidak cukup...");
  else dos_write_stdout("Tidak dapat membaca file BAHAMS.FNT...");
  dos_exit(1);
}

// A block of 0 bytes cannot be had, as with DOS.
uint8_t* allocate_block(bool menu, uint32_t bytes) {
  void* block = bytes == 0 ? nullptr : dos_alloc(bytes);
  if (block == nullptr) font_failed(menu, kFontNoMemory);
  return static_cast<uint8_t*>(block);
}

void load_font(const char* name, bool menu, int glyph_size, BitmapFont& font) {
  DosFile* file = dos_fopen(name, "rb");
  if (file == nullptr) font_failed(menu, kFontNotFound);
  for (int i = 0; i < kNoticeSize; ++i) dos_fgetc(file);

  const uint8_t color_count = static_cast<uint8_t>(dos_fgetc(file));
  const uint32_t palette_size = 3u * color_count;
  font.palette = allocate_block(menu, palette_size);
  if (dos_fread(font.palette, 1, palette_size, file) < palette_size)
    font_failed(menu, kFontShortRead);
  // A menu font with fewer colours would have the menus read past its palette block.
  if (menu && color_count < kMenuFontLeastColours) font_failed(menu, kFontShortRead);

  const uint32_t width = static_cast<uint16_t>(dos_getw(file));
  const uint32_t height = static_cast<uint16_t>(dos_getw(file));
  // The text routines take the block as 95 glyphs of glyph_size x glyph_size, whatever the file
  // says: a block that large or larger is read whole and used so (the cells of larger glyphs
  // then hold their bytes in the routines' layout); a smaller one would have them read past
  // it, and a block over 65535 bytes is not in the format (its size is a 16-bit number), so
  // both count as damaged.
  const uint32_t glyph_bytes = width * height * kGlyphCount;
  if (glyph_bytes > 0xFFFF || glyph_bytes < uint32_t(kGlyphCount * glyph_size * glyph_size))
    font_failed(menu, kFontShortRead);
  font.glyphs = allocate_block(menu, glyph_bytes);
  if (dos_fread(font.glyphs, 1, glyph_bytes, file) < glyph_bytes) font_failed(menu, kFontShortRead);
  dos_fclose(file);
}

// Characters outside 32-126 have no glyph: they advance like a blank and draw nothing.
void draw_text(const BitmapFont& font, int glyph_size, const char* text, int count, int x, int y) {
  const int glyph_bytes = glyph_size * glyph_size;
  for (int i = 0; i < count; ++i) {
    const int glyph = static_cast<uint8_t>(text[i]) - 32;
    if (glyph < 0 || glyph >= kGlyphCount) continue;
    vga_put_sprite(font.glyphs + glyph_bytes * glyph, x + glyph_size * i, y, glyph_size,
                   glyph_size);
  }
}

}  // namespace

void load_menu_font() { load_font("BAHAMS.FNT", true, kMenuGlyphSize, assets.menu_font); }

void load_quiz_font() { load_font("ARIAL.FNT", false, kQuizGlyphSize, assets.quiz_font); }

void release_menu_font() {
  dos_free(assets.menu_font.palette);
  dos_free(assets.menu_font.glyphs);
  assets.menu_font.palette = nullptr;
  assets.menu_font.glyphs = nullptr;
}

void draw_menu_text(const char* text, int count, int x, int y) {
  draw_text(assets.menu_font, kMenuGlyphSize, text, count, x, y);
}

void draw_quiz_text(const char* text, int count, int x, int y) {
  draw_text(assets.quiz_font, kQuizGlyphSize, text, count, x, y);
}
