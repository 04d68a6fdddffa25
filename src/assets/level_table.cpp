// Compile-time checks that keep the rows of the level table consistent.
#include "assets/level_table.h"

namespace {

// The ten ranges of a level follow one another without gaps from N + 1 and stay below the quiz
// mark colours (237 on); every picture lies inside the 320 x 240 page and fits a 16-bit block.
constexpr bool level_rows_consistent(const LevelSpec& level_row) {
  int next = level_row.last_base_colour + 1;
  for (const LevelPicturePlace& place : level_row.pictures) {
    if (place.first != next || place.last < place.first) return false;
    next = place.last + 1;
    if (place.x < 0 || place.y < 0 || place.width <= 0 || place.height <= 0) return false;
    if (place.x + place.width > 320 || place.y + place.height > 240) return false;
    if (level_pixel_count(place) > 65535) return false;
  }
  return next - 1 <= 236 && level_row.first_white <= level_row.last_base_colour + 1;
}

static_assert(level_rows_consistent(kLevelSpecs[0]));
static_assert(level_rows_consistent(kLevelSpecs[1]));
static_assert(level_rows_consistent(kLevelSpecs[2]));
static_assert(level_rows_consistent(kLevelSpecs[3]));

}  // namespace
