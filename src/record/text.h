// Text of names as people type them: one key per pupil whatever the case, spacing or Unicode
// normal form of the name (the report's --pupil, and the merge of several devices' records),
// the width a name takes in a terminal, and the plain letter of a Latin letter with marks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kbrecord {

// (The code points of UTF-8 text, decode_utf8 and encode_utf8, are pupils.h's.)

// The key two spellings of one pupil's name share: leading and trailing blanks dropped, runs
// of blanks (space, tab, no-break space, ideographic space) made one space, letters in their
// canonical decomposition with the marks in canonical order (so "Nguyễn" typed composed or
// decomposed is one key), and in lower case. Returned as UTF-8.
std::string pupil_key(std::string_view name);

// Columns the text takes in a terminal: combining marks and zero-width characters none, East
// Asian wide characters and emoji two, everything else one.
std::size_t display_width(std::string_view utf8);

// The plain letter (A-Z, a-z) a Latin letter with marks decomposes to ("ễ" gives 'e', "Ş" 'S'),
// or 0 when `c` is none.
char plain_latin_letter(char32_t c);

// True for a combining mark (U+0300-U+036F and the other blocks of combining marks).
bool is_combining_mark(char32_t c);

}  // namespace kbrecord
