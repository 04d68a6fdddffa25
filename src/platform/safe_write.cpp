#include "platform/safe_write.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

namespace kbpc {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

#ifndef _WIN32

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

#else  // _WIN32

// Windows: wide-character paths throughout, handles as integers (INVALID_HANDLE_VALUE is -1), a
// directory's handle kept open for its path, byte-range locks (LockFileEx) in place of flock.
// Every handle shares read, write and delete, so that a file can be renamed or removed while
// its writer still holds it (and its lock).
namespace host {

using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;  // INVALID_HANDLE_VALUE

HANDLE as_handle(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle from_handle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The error of the last call, as the portable code compares it (std::errc) where it can.
std::error_code windows_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::not_a_directory);
    default: return {static_cast<int>(code), std::system_category()};
  }
}
std::error_code windows_error() { return windows_error(GetLastError()); }

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

Handle open_directory(const fs::path& dir, std::error_code& error) {
  const fs::path at = dir.empty() ? fs::path(".") : dir;
  HANDLE h = CreateFileW(at.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) error = windows_error();
  return from_handle(h);
}

void close_handle(Handle h) {
  if (h != kNoHandle) CloseHandle(as_handle(h));
}

// Where the directory of that handle is now (it follows a rename of it).
fs::path directory_path(Handle dir) {
  std::wstring name(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetFinalPathNameByHandleW(
        as_handle(dir), name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return fs::path(name);
    }
    name.resize(n + 1);
  }
}

fs::path path_in(Handle dir, const std::string& name) { return directory_path(dir) / name; }

// Creates a new file of that name (CREATE_NEW: never what is already there, whatever it is).
Handle create_new(Handle dir, const std::string& name, std::error_code& error) {
  const fs::path at = directory_path(dir);
  if (at.empty()) {
    error = windows_error();
    return kNoHandle;
  }
  HANDLE h = CreateFileW((at / name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) error = windows_error();
  return from_handle(h);
}

bool try_lock(Handle h) {
  OVERLAPPED at{};
  return LockFileEx(as_handle(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                    MAXDWORD, &at) != 0;
}

struct Identity {
  DWORD volume = 0;
  std::uint64_t index = 0;
  bool regular = false;
};

bool identity_of_handle(Handle h, Identity& out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(as_handle(h), &info)) return false;
  out.volume = info.dwVolumeSerialNumber;
  out.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  const DWORD not_regular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                            FILE_ATTRIBUTE_DEVICE;
  out.regular = (info.dwFileAttributes & not_regular) == 0 &&
                GetFileType(as_handle(h)) == FILE_TYPE_DISK;
  return true;
}

// Opens the name itself, a link as the link, without waiting on anything.
Handle open_name(const fs::path& path, DWORD access) {
  return from_handle(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                 nullptr));
}

bool identity_of_name(Handle dir, const std::string& name, Identity& out) {
  const Handle h = open_name(path_in(dir, name), FILE_READ_ATTRIBUTES);
  if (h == kNoHandle) return false;
  const bool ok = identity_of_handle(h, out);
  close_handle(h);
  return ok;
}

bool same(const Identity& a, const Identity& b) {
  return a.volume == b.volume && a.index == b.index;
}

bool name_is_handle(Handle dir, const std::string& name, Handle h) {
  Identity by_name, by_handle;
  return identity_of_name(dir, name, by_name) && identity_of_handle(h, by_handle) &&
         same(by_name, by_handle);
}

std::error_code write_all(Handle h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(as_handle(h), bytes.data(), piece, &written, nullptr)) return windows_error();
    if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
    bytes.remove_prefix(written);
  }
  return {};
}

std::error_code sync_handle(Handle h) {
  // A directory needs nothing: the rename is written through (MOVEFILE_WRITE_THROUGH).
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(as_handle(h), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {};
  }
  if (FlushFileBuffers(as_handle(h))) return {};
  return windows_error();
}

std::error_code rename_in(Handle dir, const std::string& from, const std::string& to) {
  const fs::path at = directory_path(dir);
  if (at.empty()) return windows_error();
  if (MoveFileExW((at / from).c_str(), (at / to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return windows_error();
}

void remove_in(Handle dir, const std::string& name) {
  const fs::path at = directory_path(dir);
  if (!at.empty()) DeleteFileW((at / name).c_str());
}

std::vector<std::string> list_names(Handle dir) {
  std::vector<std::string> names;
  const fs::path at = directory_path(dir);
  if (at.empty()) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((at / "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(fs::path(found.cFileName).string());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Removes a regular file of that name when nothing holds it locked; the lock is held while the
// name is checked and removed, as on POSIX.
void remove_if_unlocked(Handle dir, const std::string& name) {
  const Handle h = open_name(path_in(dir, name), GENERIC_READ | DELETE);
  if (h == kNoHandle) return;
  Identity opened;
  if (identity_of_handle(h, opened) && opened.regular && try_lock(h) &&
      name_is_handle(dir, name, h)) {
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    SetFileInformationByHandle(as_handle(h), FileDispositionInfo, &dispose, sizeof dispose);
  }
  close_handle(h);
}

// Opens a file for appending: never through a symbolic link (the link itself is opened and
// refused), only a file on the disk (no device or pipe).
Handle open_for_append(const fs::path& file, std::error_code& error) {
  HANDLE raw = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    error = windows_error();
    return kNoHandle;
  }
  const Handle h = from_handle(raw);
  Identity identity;
  if (GetFileType(raw) != FILE_TYPE_DISK || !identity_of_handle(h, identity) || !identity.regular) {
    close_handle(h);
    error = std::make_error_code(std::errc::invalid_argument);
    return kNoHandle;
  }
  return h;
}

// The exclusive lock, tried for about a second: a writer holds it only for one write.
bool lock_for_append(Handle h) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (try_lock(h)) return true;
    if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
      errno = EIO;
      return false;
    }
    Sleep(10);
  }
  errno = EWOULDBLOCK;
  return false;
}

std::error_code size_and_last_byte(Handle h, std::uint64_t& size, char& last) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(as_handle(h), &length)) return windows_error();
  size = static_cast<std::uint64_t>(length.QuadPart);
  last = '\n';
  if (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    DWORD n = 0;
    if (!ReadFile(as_handle(h), &last, 1, &n, &at)) return windows_error();
  }
  return {};
}

// A whole append at the end (the lock keeps other writers out); one cut short is taken back.
std::error_code append_once(Handle h, std::string_view bytes, std::uint64_t old_size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(old_size);
  if (!SetFilePointerEx(as_handle(h), end, nullptr, FILE_BEGIN)) return windows_error();
  const std::error_code error = write_all(h, bytes);
  if (error &&
      (!SetFilePointerEx(as_handle(h), end, nullptr, FILE_BEGIN) || !SetEndOfFile(as_handle(h)))) {
    return windows_error();
  }
  return error;
}

enum class Kind { missing, directory, symlink, other };

Kind kind_of(const fs::path& path, bool follow, std::error_code& error) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Kind::missing;
    error = windows_error(code);
    return Kind::other;
  }
  if (!follow && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Kind::symlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Kind::directory;
  return Kind::other;
}

// A new folder under the user's own (%APPDATA%) inherits its access: the user's alone.
std::error_code make_directory(const fs::path& dir) {
  if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
  return windows_error();
}

void ignore_signal_of_file_size() {}  // Windows has no such signal

}  // namespace host

#endif  // _WIN32

std::string temporary_name(const std::string& file_name, long pid, unsigned n) {
  return "." + file_name + ".kb" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

// ".NAME.kb<pid>-<n>.tmp" for exactly this NAME, with decimal pid and n.
bool is_temporary_of(const std::string& entry, const std::string& file_name) {
  const std::string head = "." + file_name + ".kb";
  const std::string tail = ".tmp";
  // The size test keeps head and tail from overlapping and leaves at least one character between
  // them. For the name "a.txt", the entry ".a.txt.kb120-3.tmp" leaves "120-3".
  if (entry.size() <= head.size() + tail.size() || entry.compare(0, head.size(), head) != 0 ||
      entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
  const size_t dash = middle.find('-');
  // The first dash needs something on both sides; a second one fails the digit test below, so
  // "12-3-4" is refused.
  if (dash == std::string::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (size_t i = 0; i < middle.size(); ++i) {
    // The cast matters: isdigit is undefined for a negative char other than EOF, and names may
    // hold bytes above 7Fh.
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
  // A path that ends in a slash has an empty file name. Refused before anything is opened, so
  // there is nothing to close.
  if (file_name.empty() || file_name == "." || file_name == "..") {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  // This function owns dir until a ReplacingFile takes it over; each return before that has to
  // close it.
  const host::Handle dir = host::open_directory(target.parent_path(), error);
  if (dir == host::kNoHandle) return nullptr;
  // Done before the names are tried, since a killed writer with the same pid may have left one of
  // them behind.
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
  // Reached only when each name was taken, could not be locked or was lost to another writer.
  host::close_handle(dir);
  error = std::make_error_code(std::errc::file_exists);
  return nullptr;
}

ReplacingFile::~ReplacingFile() { abandon(); }

std::error_code ReplacingFile::write(std::string_view bytes) {
  if (file_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  // After a failure some bytes may be missing, so nothing more is written and the first error is
  // returned again.
  if (failed_) return failed_;
  failed_ = host::write_all(static_cast<host::Handle>(file_), bytes);
  return failed_;
}

std::error_code ReplacingFile::commit() {
  if (file_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code error = failed_;
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (!error) error = host::sync_handle(static_cast<host::Handle>(file_));
  if (!error)
    error = host::rename_in(static_cast<host::Handle>(directory_), temporary_name_, target_name_);
  if (error) {
    abandon();
    return error;
  }
  // In place: the lock goes with the handle, after the name has gone.
  host::close_handle(static_cast<host::Handle>(file_));
  // With file_ at -1 the destructor's abandon() removes nothing, and a later write() or commit()
  // returns bad_file_descriptor.
  file_ = -1;
  error = host::sync_handle(static_cast<host::Handle>(directory_));
  host::close_handle(static_cast<host::Handle>(directory_));
  directory_ = -1;
  temporary_path_.clear();
  return error;
}

// May run more than once, as when commit() fails and the destructor follows: the handles are reset
// to -1, which close_handle ignores.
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
  // Read only under the lock: the size decides whether the header is written and is the length
  // append_once cuts back to, so no other appender may change it in between.
  error = host::size_and_last_byte(fd, size, last);
  if (!error) {
    std::string bytes;
    if (size == 0) {
      bytes.append(header);
    } else if (last != '\n') {
      // A file ending in "a,b" that gets the row "c,d\r\n" is extended by "\r\nc,d\r\n".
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
    // kind_of also answers other when the lookup itself failed; error is set then and is returned
    // in place of not_a_directory.
    case host::Kind::other: return error ? error : std::make_error_code(std::errc::not_a_directory);
    case host::Kind::missing: break;
  }
  // The parents may be links (a home directory often is one): they are followed.
  const fs::path parent = dir.parent_path();
  // An empty parent (a relative path of one part) or a root, which is its own parent, ends the
  // recursion. For a/b/c with only a present, the call for a/b makes b first, then c is made here.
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
  // The caller is not told of a failure here: the leftovers simply stay until a later clean-up,
  // such as the one in begin().
  if (dir == host::kNoHandle) return;
  remove_leftovers_in(dir, target.filename().string());
  host::close_handle(dir);
}

void ignore_file_size_signal() { host::ignore_signal_of_file_size(); }

}  // namespace kbpc
