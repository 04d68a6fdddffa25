// Pieces shared by the three screens.
#pragma once

// Reads one key and throws it away; an extended key (0 and its scan code) goes as a whole, so
// that its second byte does not reach the next screen as a key of its own.
void discard_key();
