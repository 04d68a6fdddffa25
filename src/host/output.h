// An output a program writes by a name the user gives (the report's page, a run's trace, sound,
// pictures, text dump): a regular file or a new name is replaced whole through the safe writer
// (safe_write.h); a character device or a FIFO (/dev/null, /dev/stdout on a terminal or a pipe) is
// opened and written as it is, as other tools do; anything else (a directory, a socket, a block
// device, a link to nothing) is refused and left as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kbhost {

enum class OutputWay {
  kReplace,  // a regular file or a new name, at `path`: the file a link names, when it is one
  kInPlace,  // a character device or a FIFO, written as it is
  kRefused,  // `refusal` says why
};

enum class OutputRefusal {
  kNone,
  kDirectory,      // a folder (or a name ending in a slash that is one)
  kTrailingSlash,  // a name ending in a slash: a folder's name, not a file's
  kNotAFile,       // a socket, a block device or something else again
  kDanglingLink,   // a symbolic link to nothing
  kUnreadable,     // what stands there cannot be looked at (`error`)
};

struct OutputPlace {
  OutputWay way = OutputWay::kRefused;
  std::filesystem::path path;  // where it is written
  OutputRefusal refusal = OutputRefusal::kNone;
  std::error_code error;
};

// What stands at `given` and how an output there is written.
OutputPlace place_output(const std::filesystem::path& given);

// Why an output is refused, in English for the runner's messages ("is a directory").
std::string refusal_text(const OutputPlace& place);

// An output being written: the bytes in order, a few written again at an offset (a header
// completed at the end); finish() puts a replaced file in place. Destroyed unfinished, a replaced
// file's old content stays.
class OutputWriter {
 public:
  // nullptr with `error` set when it cannot be opened (a refused place is invalid_argument).
  static std::unique_ptr<OutputWriter> open(const OutputPlace& place, std::error_code& error);
  virtual ~OutputWriter() = default;
  virtual std::error_code write(std::string_view bytes) = 0;
  // On a FIFO or device, which cannot go back, nothing is written again (not an error).
  virtual std::error_code write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // The first error of the writes, else the one of putting the output in place. Once only.
  virtual std::error_code finish() = 0;
};

// The whole output at once.
std::error_code write_output(const OutputPlace& place, std::string_view bytes);

}  // namespace kbhost
