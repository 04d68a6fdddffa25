// Who is playing: the class list (murid.txt, one name a line) and the pupil's name as the record
// keeps it and as the text-mode picker shows it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kbrecord {

// A name is cut to this many characters (Unicode code points) after it has been cleaned.
constexpr size_t kMaxPupilNameChars = 40;
// Names of a class list past this many are left out (the picker takes up to three digits).
constexpr size_t kMaxClassListNames = 999;
// The class list's file in the user's settings directory ($XDG_CONFIG_HOME/kalibagi).
constexpr char kClassListFile[] = "murid.txt";

// The user's text as a name: any UTF-8 (a byte that is not UTF-8 becomes U+FFFD), control
// characters, byte-order marks and line or paragraph separators left out, tabs and runs of
// spaces one space, no space at either end, at most kMaxPupilNameChars characters.
std::string clean_pupil_name(std::string_view text);

// Any text of the record as a reader shows it: terminal escape sequences (ESC with its CSI or OSC
// sequence or one character, and the C1 introducers' sequences) and the characters
// clean_pupil_name leaves out (C0, DEL, C1, bidirectional overrides and marks) taken out, nothing
// else changed.
std::string clean_record_text(std::string_view text);

// The names of a class list file: one a line (LF, CRLF or CR), a byte-order mark at the start
// and lines that are blank once cleaned left out, at most kMaxClassListNames.
std::vector<std::string> read_class_list(std::string_view bytes);

// The class list file and its names; nothing when it does not exist, cannot be read or has no
// names. At most 1 MB is read.
std::optional<std::vector<std::string>> load_class_list(const std::filesystem::path& file);

// A name in code page 437 for the text screen: each character the code page has as itself, a
// Latin letter with a mark it lacks as the letter without the mark (Ş as S, ễ as e, by its
// Unicode decomposition; a combining mark after a letter is dropped), anything else as
// kNoGlyph (a filled square), so that a letter the screen cannot show is plainly one.
constexpr char kNoGlyph = static_cast<char>(0xFE);
std::string pupil_name_cp437(std::string_view utf8);
// Each name of a class list so, as the picker takes them.
std::vector<std::string> class_list_cp437(const std::vector<std::string>& names);

// Decodes UTF-8 one code point at a time; a malformed or overlong sequence or a surrogate gives
// U+FFFD for its first byte.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

}  // namespace kbrecord
