// libFuzzer target: arbitrary bytes as each level's picture file L1.BTM to L4.BTM, read by the
// program's reader on a virtual PC, every picture drawn at its place as the level screen does and
// every palette set over the picture's colour range. A rejected file must end with status 1.
#include <cstdint>
#include <cstdlib>

#include "assets/assets.h"
#include "assets/level_table.h"
#include "fuzz_machine.h"
#include "gfx/modex.h"
#include "platform/pc.h"

namespace {

int fuzzed_level = 1;
bool in_graphics = false;

// The graphics mode costs more than most inputs: it is set at the first picture that is read.
void draw_at_place(int picture, const uint8_t* pixels) {
  if (!in_graphics) vga_set_mode(4, 320, 240, 3);
  in_graphics = true;
  const LevelPicturePlace& place = level_spec(fuzzed_level).pictures[picture - 1];
  vga_put_sprite(pixels, place.x, place.y, place.width, place.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int level = 1; level <= 4; ++level) {
    fuzzed_level = level;
    in_graphics = false;
    kbfuzz::write_input(level_spec(level).file_name, data, size);
    const int status = kbfuzz::run_on_machine([level] {
      read_level_pictures(level, draw_at_place);
      for (int k = 0; k < 10; ++k) {
        const LevelPicturePlace& place = level_spec(level).pictures[k];
        vga_set_palette(assets.level_palettes[k], place.first, place.last, 0);
        dos_free(assets.level_palettes[k]);
        assets.level_palettes[k] = nullptr;
      }
      return 0;
    });
    if (status != 0 && status != 1) abort();
  }
  return 0;
}
