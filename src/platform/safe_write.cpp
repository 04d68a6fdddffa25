#include "platform/safe_write.h"

#include <cctype>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kbpc {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The host's calls, each small, so that another host's branch can stand beside them.
namespace host {

// An open file or directory of the host.
using Handle = int;
constexpr Handle kNoHandle = -1;

long process_id() { return static_cast<long>(::getpid()); }

Handle open_directory(const fs::path& dir, std::error_code& error) {
  const fs::path at = dir.empty() ? fs::path(".") : dir;
  Handle fd;
  do {
    fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) error = last_error();
  return fd;
}

void close_handle(Handle fd) {
  if (fd >= 0) ::close(fd);
}

// Creates a new file of that name; never opens what is already there, whatever it is.
Handle create_new(Handle dir, const std::string& name, std::error_code& error) {
  Handle fd;
  do {
    fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) error = last_error();
  return fd;
}

bool try_lock(Handle fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;
};

bool identity_of_name(Handle dir, const std::string& name, Identity& out) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  out = {st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
  return true;
}

bool identity_of_handle(Handle fd, Identity& out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  out = {st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
  return true;
}

bool same(const Identity& a, const Identity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The name still is the open file (nobody removed or replaced it meanwhile).
bool name_is_handle(Handle dir, const std::string& name, Handle fd) {
  Identity by_name, by_handle;
  return identity_of_name(dir, name, by_name) && identity_of_handle(fd, by_handle) &&
         same(by_name, by_handle);
}

std::error_code write_all(Handle fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

std::error_code sync_handle(Handle fd) {
  if (::fsync(fd) == 0) return {};
  // A file system that cannot sync a directory (EINVAL) has nothing more to do for it.
  if (errno == EINVAL) return {};
  return last_error();
}

std::error_code rename_in(Handle dir, const std::string& from, const std::string& to) {
  if (::renameat(dir, from.c_str(), dir, to.c_str()) == 0) return {};
  return last_error();
}

void remove_in(Handle dir, const std::string& name) { ::unlinkat(dir, name.c_str(), 0); }

std::vector<std::string> list_names(Handle dir) {
  std::vector<std::string> names;
  const Handle copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return names;
  }
  ::rewinddir(listing);
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// Removes a regular file of that name when nothing holds it locked. The lock is held while the
// name is checked and removed: every party removes a temporary file only under its lock, so the
// name cannot change hands in between.
void remove_if_unlocked(Handle dir, const std::string& name) {
  Identity before;
  if (!identity_of_name(dir, name, before) || !before.regular) return;
  const Handle fd = ::openat(dir, name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  Identity opened;
  if (identity_of_handle(fd, opened) && opened.regular && same(opened, before) && try_lock(fd) &&
      name_is_handle(dir, name, fd)) {
    remove_in(dir, name);
  }
  ::close(fd);
}

// Opens a file for appending: never through a symbolic link, never waiting on a FIFO.
Handle open_for_append(const fs::path& file, std::error_code& error) {
  Handle fd;
  do {
    fd = ::open(file.c_str(),
                O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = last_error();
    return -1;
  }
  Identity identity;
  if (!identity_of_handle(fd, identity) || !identity.regular) {
    ::close(fd);
    error = std::make_error_code(std::errc::invalid_argument);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = last_error();
    ::close(fd);
    return -1;
  }
  return fd;
}

// The exclusive lock, tried for about a second: a writer holds it only for one write.
bool lock_for_append(Handle fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (try_lock(fd)) return true;
    if (errno != EWOULDBLOCK) return false;
    const timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  errno = EWOULDBLOCK;
  return false;
}

std::error_code size_and_last_byte(Handle fd, std::uint64_t& size, char& last) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return last_error();
  size = static_cast<std::uint64_t>(st.st_size);
  last = '\n';
  if (size > 0) {
    ssize_t n;
    do {
      n = ::pread(fd, &last, 1, st.st_size - 1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return last_error();
  }
  return {};
}

// A whole append, in one write unless the disk takes less; one cut short is taken back.
std::error_code append_once(Handle fd, std::string_view bytes, std::uint64_t old_size) {
  const std::error_code error = write_all(fd, bytes);
  if (error && ::ftruncate(fd, static_cast<off_t>(old_size)) != 0) return last_error();
  return error;
}

enum class Kind { missing, directory, symlink, other };

Kind kind_of(const fs::path& path, bool follow, std::error_code& error) {
  struct stat st;
  const int result = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (result != 0) {
    if (errno == ENOENT) return Kind::missing;
    error = last_error();
    return Kind::other;
  }
  if (S_ISDIR(st.st_mode)) return Kind::directory;
  if (S_ISLNK(st.st_mode)) return Kind::symlink;
  return Kind::other;
}

std::error_code make_directory(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  return last_error();
}

void ignore_signal_of_file_size() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace host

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

}  // namespace

std::vector<std::string> temporary_names(const fs::path& target) {
  std::vector<std::string> names;
  const std::string file_name = target.filename().string();
  const long pid = host::process_id();
  for (unsigned n = 0; n < kTemporaryNameTries; ++n)
    names.push_back(temporary_name(file_name, pid, n));
  return names;
}

std::unique_ptr<ReplacingFile> ReplacingFile::begin(const fs::path& target,
                                                    std::error_code& error) {
  error.clear();
  const std::string file_name = target.filename().string();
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

std::error_code append_whole(const fs::path& file, std::string_view row, std::string_view header) {
  std::error_code error;
  const host::Handle fd = host::open_for_append(file, error);
  if (fd == host::kNoHandle) return error;
  if (!host::lock_for_append(fd)) {
    error = last_error();
    host::close_handle(fd);
    return error;
  }
  std::uint64_t size = 0;
  char last = '\n';
  error = host::size_and_last_byte(fd, size, last);
  if (!error) {
    std::string bytes;
    if (size == 0) {
      bytes.append(header);
    } else if (last != '\n') {
      const bool crlf = row.size() >= 2 && row.substr(row.size() - 2) == "\r\n";
      bytes.append(crlf ? "\r\n" : "\n");
    }
    bytes.append(row);
    error = host::append_once(fd, bytes, size);
  }
  host::close_handle(fd);  // and the lock with it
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
  remove_leftovers_in(dir, target.filename().string());
  host::close_handle(dir);
}

void ignore_file_size_signal() { host::ignore_signal_of_file_size(); }

}  // namespace kbpc
