#include "platform/dos_disk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "host/host_files.h"

namespace kbpc {

namespace fs = std::filesystem;

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The user directory (and the twins of the data directory's folders in it) is made private to
// the user, with its parents: it may be the first thing ever written under the user's
// configuration folder. One that is there already is taken as it is, also through a link.
bool make_private_directories(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  return !kbhost::make_private_directory(dir);
}

}  // namespace

DosDisk::DosDisk(const fs::path& directory)
    : data_directory_(directory), user_directory_(directory) {}

DosDisk::DosDisk(fs::path data_directory, fs::path user_directory)
    : data_directory_(std::move(data_directory)), user_directory_(std::move(user_directory)) {}

void DosDisk::set_user_only(std::vector<std::string> names) {
  for (std::string& name : names) name = upper(std::move(name));
  user_only_ = std::move(names);
}

bool DosDisk::split(const std::string& name, std::vector<std::string>& parts) {
  parts.clear();
  if (name.empty() || name.size() > 260) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string part;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (part.empty()) return false;
      parts.push_back(part);
      part.clear();
    } else if (c == '\0') {
      return false;
    } else {
      part.push_back(c);
    }
  }
  if (part.empty()) return false;
  parts.push_back(part);
  for (const std::string& p : parts) {
    if (p == "." || p == "..") return false;
  }
  return true;
}

std::optional<fs::path> DosDisk::find_in(const fs::path& dir, const std::string& part) {
  std::error_code ec;
  fs::path exact = dir / part;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  // Not under that exact spelling: the first match whatever its case, in name order so that a
  // run never depends on the order the host lists a directory in.
  std::vector<std::string> matches;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = kbhost::utf8_from_path(it->path().filename());
    if (same_ignoring_case(entry, part)) matches.push_back(entry);
  }
  if (matches.empty()) return std::nullopt;
  std::sort(matches.begin(), matches.end());
  return dir / matches.front();
}

std::optional<fs::path> DosDisk::resolve_in(const fs::path& dir,
                                            const std::vector<std::string>& parts) {
  fs::path at = dir;
  for (const std::string& part : parts) {
    std::optional<fs::path> next = find_in(at, part);
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

std::optional<fs::path> DosDisk::resolve(const std::string& name) const {
  std::vector<std::string> parts;
  if (!split(name, parts)) return std::nullopt;
  if (std::optional<fs::path> mine = resolve_in(user_directory_, parts)) return mine;
  if (data_directory_ == user_directory_) return std::nullopt;
  if (parts.size() == 1 &&
      std::find(user_only_.begin(), user_only_.end(), upper(parts[0])) != user_only_.end()) {
    return std::nullopt;
  }
  return resolve_in(data_directory_, parts);
}

std::optional<fs::path> DosDisk::writable_folder(const std::vector<std::string>& parts) const {
  std::error_code ec;
  fs::path dir = user_directory_;
  fs::path data = data_directory_;
  bool in_data = data_directory_ != user_directory_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::optional<fs::path> next = find_in(dir, parts[i]);
    std::optional<fs::path> below = in_data ? find_in(data, parts[i]) : std::nullopt;
    in_data = below && fs::is_directory(*below, ec);
    if (in_data) data = *below;
    if (next) {
      if (!fs::is_directory(*next, ec)) return std::nullopt;
      dir = *next;
    } else if (in_data) {
      // Only the data directory has the folder: it gets its twin in the user directory, under
      // the data directory's spelling.
      dir /= below->filename();
      if (!make_private_directories(dir)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return dir;
}

bool DosDisk::find_first(const std::string& name) const {
  std::optional<fs::path> path = resolve(name);
  if (!path) return false;
  std::error_code ec;
  return fs::is_regular_file(*path, ec);
}

std::unique_ptr<DosDisk::File> DosDisk::open(const std::string& name,
                                             const std::string& mode) const {
  bool reading = mode == "rb" || mode == "r";
  bool writing = mode == "wb" || mode == "w";
  if (!reading && !writing) return nullptr;
  std::error_code ec;
  if (reading) {
    std::optional<fs::path> path = resolve(name);
    if (!path || !fs::is_regular_file(*path, ec)) return nullptr;
    std::FILE* stream = kbhost::open_file(*path, "rb");
    if (!stream) return nullptr;
    std::unique_ptr<File> file(new File());
    file->stream_ = stream;
    return file;
  }
  std::vector<std::string> parts;
  if (!split(name, parts)) return nullptr;
  // The folders must exist (in either layer); the file itself gets the upper-case name, in the
  // user directory.
  if (data_directory_ != user_directory_ && !make_private_directories(user_directory_)) {
    return nullptr;
  }
  std::optional<fs::path> folder = writable_folder(parts);
  if (!folder) return nullptr;
  fs::path dir = *folder;
  std::string file_name = upper(parts.back());
  std::optional<fs::path> existing = find_in(dir, parts.back());
  if (existing) {
    fs::file_status status = fs::status(*existing, ec);
    if (ec || !fs::is_regular_file(status)) return nullptr;  // a directory or a device
  }
  const fs::path target = dir / file_name;
  if (faults_.fail_create) {
    kbhost::remove_leftover_temporaries(target);
    return nullptr;
  }
  std::error_code error;
  std::unique_ptr<kbhost::ReplacingFile> replacing = kbhost::ReplacingFile::begin(target, error);
  if (!replacing) return nullptr;
  std::unique_ptr<File> file(new File());
  file->writing_ = true;
  file->faults_ = faults_;
  file->replacing_ = std::move(replacing);
  if (existing && existing->filename() != file_name) file->replaced_ = *existing;
  return file;
}

namespace {
// A file being written is handed to the disk in pieces of this size (a file the program writes
// is far smaller and goes in one piece, when it is closed).
constexpr size_t kWritePiece = 64 * 1024;
}  // namespace

DosDisk::File::~File() {
  if (stream_) std::fclose(stream_);
  abandon();
}

int DosDisk::File::get() {
  if (!stream_ || writing_) return -1;
  int c = std::fgetc(stream_);
  return c == EOF ? -1 : c;
}

size_t DosDisk::File::read(void* buffer, size_t bytes) {
  if (!stream_ || writing_ || bytes == 0) return 0;
  return std::fread(buffer, 1, bytes, stream_);
}

bool DosDisk::File::flush_pending() {
  if (!replacing_) return false;
  if (pending_.empty()) return true;
  const bool ok = !replacing_->write(pending_);
  pending_.clear();
  return ok;
}

int DosDisk::File::put(int c) {
  if (!replacing_ || failed_) return -1;
  if (faults_.fail_write_after && written_ >= *faults_.fail_write_after) {
    failed_ = true;
    return -1;
  }
  pending_.push_back(static_cast<char>(c & 0xFF));
  if (pending_.size() >= kWritePiece && !flush_pending()) {
    failed_ = true;
    return -1;
  }
  ++written_;
  return c & 0xFF;
}

bool DosDisk::File::close() {
  if (!writing_) {
    if (!stream_) return false;
    std::FILE* stream = stream_;
    stream_ = nullptr;
    return std::fclose(stream) == 0;
  }
  if (!replacing_) return false;
  bool ok = !failed_ && flush_pending() && !faults_.fail_close && !faults_.fail_rename;
  if (ok) ok = !replacing_->commit();
  replacing_.reset();  // removes the temporary file when it was not committed
  if (!ok) return false;
  // DOS has one file per name: an old spelling of it in another case is the file just replaced.
  std::error_code ec;
  if (replaced_) fs::remove(*replaced_, ec);
  return true;
}

void DosDisk::File::abandon() {
  if (replacing_) {
    replacing_->abandon();
    replacing_.reset();
  }
  pending_.clear();
}

}  // namespace kbpc
