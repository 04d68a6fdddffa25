// libFuzzer target: arbitrary bytes as BAHAMS.FNT and as ARIAL.FNT, each loaded by the program's
// font loader on a virtual PC and, when accepted, every glyph drawn and the menu font's colours
// set as the menus do. A rejected file must end with exit status 1.
#include <cstdint>
#include <cstdlib>

#include "assets/assets.h"
#include "fuzz_machine.h"
#include "gfx/modex.h"
#include "platform/pc.h"

namespace {

void draw_every_glyph(void (*draw)(const char*, int, int, int)) {
  char text[95];
  for (int i = 0; i < 95; ++i) text[i] = static_cast<char>(32 + i);
  // The graphics mode costs more than most inputs: it is set only for a font that loads.
  vga_set_mode(4, 320, 240, 3);
  for (int row = 0; row < 5; ++row) draw(text + 19 * row, 19, 0, 20 * row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool menu : {true, false}) {
    kbfuzz::write_input(menu ? "BAHAMS.FNT" : "ARIAL.FNT", data, size);
    const int status = kbfuzz::run_on_machine([menu] {
      if (menu) {
        load_menu_font();
        draw_every_glyph(draw_menu_text);
        vga_set_palette(assets.menu_font.palette, 1, 4, 0);
        release_menu_font();
      } else {
        load_quiz_font();
        draw_every_glyph(draw_quiz_text);
        dos_free(assets.quiz_font.palette);
        dos_free(assets.quiz_font.glyphs);
      }
      return 0;
    });
    if (status != 0 && status != 1) abort();
  }
  return 0;
}
