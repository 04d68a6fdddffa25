#include "host/safe_write.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "host/host_files.h"
#include "host/safe_write_host.h"

namespace kbhost {

namespace fs = std::filesystem;
namespace host = file_host;
using file_host::last_error;

namespace {

std::string temporary_name(const std::string& file_name, long pid, unsigned n) {
  return "." + file_name + ".kb" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

// ".NAME.kb<pid>-<n>.tmp" for exactly this NAME, with decimal pid and n.
bool is_temporary_of(const std::string& entry, const std::string& file_name) {
  const std::string head = "." + file_name + ".kb";
  const std::string tail = ".tmp";
  if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
      entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
  const size_t dash = middle.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && !std::isdigit(static_cast<unsigned char>(middle[i]))) return false;
  }
  return true;
}

void remove_leftovers_in(host::Handle dir, const std::string& file_name) {
  for (const std::string& name : host::list_names(dir)) {
    if (is_temporary_of(name, file_name)) host::remove_if_unlocked(dir, name);
  }
}

class WriteErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "kalibagi-write"; }
  std::string message(int code) const override {
    switch (static_cast<WriteError>(code)) {
      case WriteError::kNotRegular: return "not a regular file (left as it is)";
      case WriteError::kChanged: return "changed while it was being opened (left as it is)";
      case WriteError::kNoHeader:
        return "not a file of this kind: its first line is not the header";
    }
    return "write error";
  }
};

}  // namespace

std::error_code make_error_code(WriteError e) {
  static const WriteErrorCategory category;
  return {static_cast<int>(e), category};
}

std::size_t whole_lines_length(std::string_view text) {
  std::size_t whole = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;  // a doubled quote flips twice
    } else if (c == '\n' && !quoted) {
      whole = i + 1;
    }
  }
  return whole;
}

std::vector<std::string> temporary_names(const fs::path& target) {
  std::vector<std::string> names;
  const std::string file_name = utf8_from_path(target.filename());
  const long pid = host::process_id();
  for (unsigned n = 0; n < kTemporaryNameTries; ++n)
    names.push_back(temporary_name(file_name, pid, n));
  return names;
}

std::unique_ptr<ReplacingFile> ReplacingFile::begin(const fs::path& target,
                                                    std::error_code& error) {
  error.clear();
  const std::string file_name = utf8_from_path(target.filename());
  if (file_name.empty() || file_name == "." || file_name == "..") {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  const host::Handle dir = host::open_directory(target.parent_path(), error);
  if (dir == host::kNoHandle) return nullptr;
  remove_leftovers_in(dir, file_name);
  for (const std::string& name : temporary_names(target)) {
    std::error_code create_error;
    const host::Handle fd = host::create_new(dir, name, create_error);
    if (fd == host::kNoHandle) {
      if (create_error == std::errc::file_exists) continue;  // taken: the next name
      error = create_error;
      host::close_handle(dir);
      return nullptr;
    }
    // Another writer's clean-up may have taken the file for a leftover between the creation and
    // the lock: then it is not ours any more, and the next name is tried.
    if (!host::try_lock(fd) || !host::name_is_handle(dir, name, fd)) {
      host::close_handle(fd);
      continue;
    }
    std::unique_ptr<ReplacingFile> file(new ReplacingFile());
    file->directory_ = dir;
    file->file_ = fd;
    file->temporary_name_ = name;
    file->target_name_ = file_name;
    file->temporary_path_ = target.parent_path() / name;
    return file;
  }
  host::close_handle(dir);
  error = std::make_error_code(std::errc::file_exists);
  return nullptr;
}

ReplacingFile::~ReplacingFile() { abandon(); }

std::error_code ReplacingFile::write_at(std::uint64_t offset, std::string_view bytes) {
  if (file_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (failed_) return failed_;
  failed_ = host::write_at(static_cast<host::Handle>(file_), offset, bytes);
  return failed_;
}

std::error_code ReplacingFile::write(std::string_view bytes) {
  if (file_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (failed_) return failed_;
  failed_ = host::write_all(static_cast<host::Handle>(file_), bytes);
  return failed_;
}

std::error_code ReplacingFile::commit() {
  if (file_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code error = failed_;
  if (!error) error = host::sync_handle(static_cast<host::Handle>(file_));
  if (!error)
    error = host::rename_in(static_cast<host::Handle>(directory_), temporary_name_, target_name_);
  if (error) {
    abandon();
    return error;
  }
  // In place: the lock goes with the handle, after the name has gone.
  host::close_handle(static_cast<host::Handle>(file_));
  file_ = -1;
  error = host::sync_handle(static_cast<host::Handle>(directory_));
  host::close_handle(static_cast<host::Handle>(directory_));
  directory_ = -1;
  temporary_path_.clear();
  return error;
}

void ReplacingFile::abandon() {
  if (file_ >= 0) {
    // Removed while still locked, so no clean-up can mistake a newer file of that name for it.
    host::remove_in(static_cast<host::Handle>(directory_), temporary_name_);
    host::close_handle(static_cast<host::Handle>(file_));
    file_ = -1;
  }
  host::close_handle(static_cast<host::Handle>(directory_));
  directory_ = -1;
  temporary_path_.clear();
}

std::error_code write_file_replacing(const fs::path& target, std::string_view bytes) {
  std::error_code error;
  std::unique_ptr<ReplacingFile> file = ReplacingFile::begin(target, error);
  if (!file) return error;
  error = file->write(bytes);
  if (error) return error;  // abandoned as it goes
  return file->commit();
}

namespace {

// A line without its byte-order mark and line end.
std::string_view bare_line(std::string_view line) {
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  const std::size_t end = line.find_first_of("\r\n");
  return end == std::string_view::npos ? line : line.substr(0, end);
}

// The file's first line is `header`'s (each with or without a byte-order mark).
std::error_code check_header(host::Handle fd, std::string_view header) {
  const std::string_view wanted = bare_line(header);
  std::string head;
  if (std::error_code error = host::read_at(fd, 0, wanted.size() + 8, head)) return error;
  std::string_view first = head;
  if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
  // The file's first line: `header` itself, or an earlier header that `header` extends by columns
  // at its end (a file begun by an earlier version; its readers take the longer rows).
  const std::size_t end = first.find_first_of("\r\n");
  if (end == std::string_view::npos) return make_error_code(WriteError::kNoHeader);
  const std::string_view line = first.substr(0, end);
  const bool same = line == wanted;
  const bool extended = !line.empty() && line.size() < wanted.size() &&
                        wanted.substr(0, line.size()) == line && wanted[line.size()] == ',';
  if (!same && !extended) return make_error_code(WriteError::kNoHeader);
  return {};
}

// A row an earlier writer left without its line end. Cut inside a quoted field, it is removed
// (the file cut back to its last line end outside quotes), so that no reader runs it into the next
// row; otherwise it is ended, and a reader finds it short or whole, on a line of its own.
std::error_code mend_cut_row(host::Handle fd, std::uint64_t& size, std::string& line_end,
                             AppendOutcome& outcome) {
  std::string text;
  if (std::error_code error = host::read_at(fd, 0, static_cast<std::size_t>(size), text))
    return error;
  bool quoted = false;
  for (char c : text) quoted = quoted != (c == '"');
  if (!quoted) return {};  // line_end stays
  const std::size_t whole = whole_lines_length(text);
  if (std::error_code error = host::truncate_to(fd, whole)) return error;
  size = whole;
  line_end.clear();
  outcome.rows_cut = 1;
  return {};
}

}  // namespace

std::error_code append_whole(const fs::path& file, std::string_view row, std::string_view header,
                             const AppendOptions& options, AppendOutcome* outcome) {
  AppendOutcome done;
  std::error_code error;
  const host::Handle fd = host::open_for_append(file, error);
  if (fd == host::kNoHandle) return error;
  if (!(options.wait_for_lock ? host::lock_for_append(fd) : host::try_lock(fd))) {
    error = options.wait_for_lock ? last_error()
                                  : std::make_error_code(std::errc::operation_would_block);
    host::close_handle(fd);
    return error;
  }
  std::uint64_t size = 0;
  char last = '\n';
  error = host::size_and_last_byte(fd, size, last);
  std::string line_end;
  if (!error && size > 0 && last != '\n') {
    const bool crlf = row.size() >= 2 && row.substr(row.size() - 2) == "\r\n";
    line_end = crlf ? "\r\n" : "\n";
    error = mend_cut_row(fd, size, line_end, done);
  }
  if (!error && size > 0 && options.require_header) error = check_header(fd, header);
  if (!error) {
    std::string bytes;
    if (size == 0) bytes.append(header);
    bytes.append(size == 0 ? std::string() : line_end);
    bytes.append(row);
    error = host::append_once(fd, bytes, size);
  }
  host::close_handle(fd);  // and the lock with it
  if (outcome) *outcome = done;
  return error;
}

std::error_code make_private_directory(const fs::path& dir) {
  if (dir.empty()) return std::make_error_code(std::errc::invalid_argument);
  std::error_code error;
  switch (host::kind_of(dir, false, error)) {
    case host::Kind::directory: return {};
    case host::Kind::symlink: return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    case host::Kind::other: return error ? error : std::make_error_code(std::errc::not_a_directory);
    case host::Kind::missing: break;
  }
  // The parents may be links (a home directory often is one): they are followed.
  const fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) {
    const host::Kind above = host::kind_of(parent, true, error);
    if (error) return error;
    if (above == host::Kind::missing) {
      error = make_private_directory(parent);
      if (error) return error;
    } else if (above != host::Kind::directory) {
      return std::make_error_code(std::errc::not_a_directory);
    }
  }
  error = host::make_directory(dir);
  if (error == std::errc::file_exists) {
    // Made meanwhile by someone else: fine if it is a directory.
    std::error_code again;
    if (host::kind_of(dir, false, again) == host::Kind::directory) return {};
  }
  return error;
}

void remove_leftover_temporaries(const fs::path& target) {
  std::error_code error;
  const host::Handle dir = host::open_directory(target.parent_path(), error);
  if (dir == host::kNoHandle) return;
  remove_leftovers_in(dir, utf8_from_path(target.filename()));
  host::close_handle(dir);
}

void ignore_file_size_signal() { host::ignore_signal_of_file_size(); }

}  // namespace kbhost
