// The fonts of the virtual PC, made at build time: the text screen's 8 x 16 glyphs (from a
// freely licensed console font, in code page 437 order) and the 8 x 8 glyphs that the BIOS
// font service hands out (the project's own drawing in art/romfont). 256 glyphs each, one byte
// a row, bit 7 the leftmost pixel.
#pragma once

namespace kbpc {
extern const unsigned char kTextFont8x16[4096];
extern const unsigned char kRomFont8x8[2048];
}  // namespace kbpc
