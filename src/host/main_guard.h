// The main of a program on the command line: what escapes it told, never an abort.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace kbhost {

// What a program tells of a failure: "memori tidak cukup" (out of memory), "kesalahan internal:
// WHAT" (an exception with its text) or "kesalahan internal" (anything else).
std::string failure_text(const std::exception_ptr& failure);

// Runs `body` with SIGXFSZ ignored (a file too large is an error to report, not the end), and
// tells whatever escapes it on standard error as "PROGRAM: " and its failure_text, giving
// `failed_status` instead of an abort.
int guarded_main(const char* program, int failed_status, const std::function<int()>& body);

}  // namespace kbhost
