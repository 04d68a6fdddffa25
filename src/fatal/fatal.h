// The fatal exits: every part of the program that finds a missing or damaged file, or runs out
// of memory, ends the program here.
#pragma once

// Text mode, the message of the code (1-13; others write nothing), exit status 1.
[[noreturn]] void fatal_error(int code);
