// The safe writer's host calls on Windows (see safe_write_host.h).
#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "host/host_files.h"
#include "host/safe_write.h"
#include "host/safe_write_host.h"

// Windows: wide-character paths throughout, handles as integers (INVALID_HANDLE_VALUE is -1), a
// directory's handle kept open for its path, byte-range locks (LockFileEx) in place of flock.
// Every handle shares read, write and delete, so that a file can be renamed or removed while
// its writer still holds it (and its lock).
namespace kbhost::file_host {

namespace fs = std::filesystem;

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

std::error_code last_error() { return windows_error(); }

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

// A name of the safe writer (UTF-8 text) in the directory of that handle.
fs::path path_in(Handle dir, const std::string& name) {
  return directory_path(dir) / path_from_utf8(name);
}

// Creates a new file of that name (CREATE_NEW: never what is already there, whatever it is).
Handle create_new(Handle dir, const std::string& name, std::error_code& error) {
  const fs::path at = directory_path(dir);
  if (at.empty()) {
    error = windows_error();
    return kNoHandle;
  }
  HANDLE h = CreateFileW((at / path_from_utf8(name)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                         kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
  const DWORD there = GetFileAttributesW((at / path_from_utf8(to)).c_str());
  if (there != INVALID_FILE_ATTRIBUTES &&
      (there & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) !=
          0) {
    return make_error_code(WriteError::kNotRegular);
  }
  if (MoveFileExW((at / path_from_utf8(from)).c_str(), (at / path_from_utf8(to)).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return windows_error();
}

std::error_code write_at(Handle h, std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(as_handle(h), bytes.data(), piece, &written, &at)) return windows_error();
    if (written == 0) return std::make_error_code(std::errc::no_space_on_device);
    bytes.remove_prefix(written);
    offset += written;
  }
  return {};
}

void remove_in(Handle dir, const std::string& name) {
  const fs::path at = directory_path(dir);
  if (!at.empty()) DeleteFileW((at / path_from_utf8(name)).c_str());
}

std::vector<std::string> list_names(Handle dir) {
  std::vector<std::string> names;
  const fs::path at = directory_path(dir);
  if (at.empty()) return names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((at / "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(utf8_from_path(fs::path(found.cFileName)));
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

std::error_code read_at(Handle h, std::uint64_t from, std::size_t limit, std::string& out) {
  out.resize(limit);
  std::size_t got = 0;
  while (got < limit) {
    const std::uint64_t offset = from + got;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(limit - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(as_handle(h), out.data() + got, piece, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      out.clear();
      return windows_error();
    }
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
  return {};
}

std::error_code truncate_to(Handle h, std::uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(as_handle(h), end, nullptr, FILE_BEGIN) && SetEndOfFile(as_handle(h)))
    return {};
  return windows_error();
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

// A device (NUL, CON) or a pipe, opened as it is.
Handle open_in_place(const fs::path& path, std::error_code& error) {
  HANDLE raw = CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    error = windows_error();
    return kNoHandle;
  }
  const DWORD type = GetFileType(raw);
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    CloseHandle(raw);
    error = make_error_code(WriteError::kChanged);
    return kNoHandle;
  }
  return from_handle(raw);
}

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

}  // namespace kbhost::file_host

#endif  // _WIN32
