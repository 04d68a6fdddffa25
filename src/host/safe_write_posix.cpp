// The safe writer's host calls on POSIX systems (see safe_write_host.h).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "host/safe_write.h"
#include "host/safe_write_host.h"

#ifndef _WIN32

// The host's calls, each small, so that another host's branch can stand beside them.
namespace kbhost::file_host {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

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
  struct stat st;
  if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return make_error_code(WriteError::kNotRegular);
  } else if (errno != ENOENT) {
    return last_error();
  }
  if (::renameat(dir, from.c_str(), dir, to.c_str()) == 0) return {};
  return last_error();
}

std::error_code write_at(Handle fd, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return std::make_error_code(std::errc::no_space_on_device);
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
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

std::error_code read_at(Handle fd, std::uint64_t from, std::size_t limit, std::string& out) {
  out.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::pread(fd, out.data() + got, limit - got, static_cast<off_t>(from + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return last_error();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return {};
}

std::error_code truncate_to(Handle fd, std::uint64_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return {};
  return last_error();
}

// A whole append, in one write unless the disk takes less; one cut short is taken back.
std::error_code append_once(Handle fd, std::string_view bytes, std::uint64_t old_size) {
  const std::error_code error = write_all(fd, bytes);
  if (error && ::ftruncate(fd, static_cast<off_t>(old_size)) != 0) return last_error();
  return error;
}

Handle open_in_place(const fs::path& path, std::error_code& error) {
  Handle fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = last_error();
    return kNoHandle;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    error = make_error_code(WriteError::kChanged);
    return kNoHandle;
  }
  return fd;
}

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

}  // namespace kbhost::file_host

#endif  // _WIN32
