// The one way files are written on the host: a whole file replaced through a temporary file beside
// it, a row appended under a lock, a private directory made. Nothing planted in the directory (a
// symbolic link, a FIFO, a device, a directory at a name the writer may choose) can redirect a write
// out of it or make it wait for ever, and every failure is reported to the caller with nothing half
// written left behind.
//
// A temporary file is named ".NAME.kb<pid>-<n>.tmp" beside NAME and is locked (flock) by its writer
// for as long as it lives. A writer killed mid-write leaves it unlocked: the next writer of NAME
// removes the unlocked ones, whatever process or PID namespace made them, and never a locked one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kbhost {

// The writer's own refusals, as errors (their category's messages say what was left alone).
enum class WriteError {
  kNotRegular = 1,  // the name is something else than a regular file: it stays as it is
  kChanged,         // what stands at the name changed between the look and the open
  kNoHeader,        // a non-empty file whose first line is not the header given
};
std::error_code make_error_code(WriteError);

// How many names the writer tries for one temporary file before it gives up (each name taken by
// something else, whatever it is, makes it try the next).
inline constexpr unsigned kTemporaryNameTries = 16;

// The names, in the order they are tried, of the temporary file that replaces `target`: plain file
// names in target's directory.
std::vector<std::string> temporary_names(const std::filesystem::path& target);

// A file being written to replace `target` whole. Made by begin(); the bytes go to the temporary
// file; commit() puts it in place of target. Destroyed uncommitted, the temporary file is removed
// and target stays as it was.
class ReplacingFile {
 public:
  // Removes the leftovers of killed writes of target, then creates the temporary file (O_CREAT|
  // O_EXCL|O_NOFOLLOW|O_CLOEXEC, mode 0600, locked). nullptr with `error` set when it cannot.
  static std::unique_ptr<ReplacingFile> begin(const std::filesystem::path& target,
                                              std::error_code& error);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  std::error_code write(std::string_view bytes);
  // Writes over bytes already written, at `offset` (a header completed at the end).
  std::error_code write_at(std::uint64_t offset, std::string_view bytes);
  // Flushes the file to the disk, renames it over target and flushes the directory; target may be
  // missing or a regular file, anything else there is left alone (WriteError::kNotRegular). On an error
  // (or after a failed write) the temporary file is removed and target is untouched; only a
  // failed flush of the directory is reported with the new file already in place. Once only.
  std::error_code commit();
  // Removes the temporary file; target stays as it was.
  void abandon();

  // The temporary file, while there is one.
  const std::filesystem::path& temporary_path() const { return temporary_path_; }

 private:
  ReplacingFile() = default;

  std::intptr_t directory_ = -1;  // the host's handle of target's directory
  std::intptr_t file_ = -1;       // the temporary file's, locked
  std::string temporary_name_;
  std::string target_name_;
  std::filesystem::path temporary_path_;
  std::error_code failed_;  // the first failed write
};

// Replaces `target` whole with `bytes` (a ReplacingFile begun, written and committed). Returns {}
// on success, else the error, with target as it was and no temporary file left.
std::error_code write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

// How append_whole takes the lock and the file's first line.
struct AppendOptions {
  // Wait about a second for a lock another process holds (else try once, without waiting).
  bool wait_for_lock = true;
  // Refuse (WriteError::kNoHeader) a non-empty file whose first line is neither `header` nor an
  // earlier header it extends by columns at its end (a byte-order mark and the line end aside),
  // so that no row goes where its columns are not named.
  bool require_header = false;
};
// What append_whole did besides the row.
struct AppendOutcome {
  std::size_t rows_cut = 0;  // a row cut short by an earlier writer, removed before the append
};

// Appends `row` (one or more whole lines) to `file` in one write, under an exclusive lock (flock),
// creating the file (mode 0600) when it is not there. The file is opened without following a
// symbolic link and refused unless it is a regular file. A new or empty file gets `header` first,
// in the same write. When the file's last byte is not '\n' (a row cut short by a crash, maybe
// inside a quoted field), the file is first cut back to its last line end outside quotes, so that
// no reader takes the cut row and the next one for one row. A write that fails part way is cut off
// again: the file is as it was. A lock another process holds is an error (EWOULDBLOCK) after
// about a second's wait, or at once when the options say not to wait.
std::error_code append_whole(const std::filesystem::path& file, std::string_view row,
                             std::string_view header, const AppendOptions& options = {},
                             AppendOutcome* outcome = nullptr);

// Where the text's last line end outside quotes ('"', doubled within) leaves off: the length of the
// whole lines before a cut one (0 when there is none).
std::size_t whole_lines_length(std::string_view text);

// Makes `dir` and its missing parents, the new ones with mode 0700. An existing directory is
// fine; a symbolic link (or anything but a directory) at `dir` itself is refused.
std::error_code make_private_directory(const std::filesystem::path& dir);

// Removes the leftovers of killed writes of `target`: the files of the temporary naming for exactly
// target's name, in its directory, that are regular files no living writer holds locked. Symbolic
// links, FIFOs, directories and the like are left alone and never opened so that they could block.
void remove_leftover_temporaries(const std::filesystem::path& target);

// A write past the process's file-size limit (ulimit -f) then fails with an error, as a full disk
// does, instead of the signal ending the process. Call once at the start of main.
void ignore_file_size_signal();

}  // namespace kbhost

template <>
struct std::is_error_code_enum<kbhost::WriteError> : std::true_type {};
