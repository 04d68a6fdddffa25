// The pupil picker: a small program of its own on the virtual PC, run before the drill when the
// class list has names. On the blue text screen of the set-up dialogs it asks who is playing,
// lists the names numbered (fifteen a page, the arrow or page keys for the other pages), reads
// a number (digits, Backspace, Enter) and gives it back; Esc plays without a name. It leaves the
// text screen as the machine starts, so the drill begins as it always does.
#pragma once

#include <string>
#include <vector>

// Names a page of the picker shows.
inline constexpr int kPickerNamesPerPage = 15;

// `names` in code page 437 (at most 999 are offered). Returns 1..N for the name chosen, 0 for
// none (Esc, or no names).
int pick_pupil(const std::vector<std::string>& names);
