// The host system's file calls under the safe writer (safe_write.cpp), each small, one file per
// host system: safe_write_posix.cpp and safe_write_windows.cpp. Names are file names inside an
// open directory, so that nothing planted on the way to it is followed; a name is UTF-8 text
// (host_files.h: path_from_utf8, utf8_from_path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kbhost::file_host {

// An open file or directory of the host: a descriptor on POSIX systems, a HANDLE on Windows.
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;  // also INVALID_HANDLE_VALUE

// What stands at a path.
enum class Kind { missing, directory, symlink, other };

// The last failed host call's error.
std::error_code last_error();
long process_id();

Handle open_directory(const std::filesystem::path& dir, std::error_code& error);
void close_handle(Handle);
// A new file `name` in `dir`, never an existing one or what a link points to.
Handle create_new(Handle dir, const std::string& name, std::error_code& error);
// An exclusive lock without waiting.
bool try_lock(Handle);
// `name` in `dir` is still the file open as the handle given.
bool name_is_handle(Handle dir, const std::string& name, Handle);
std::error_code write_all(Handle, std::string_view bytes);
std::error_code sync_handle(Handle);
// Renames `from` over `to` in `dir`; refused (WriteError::kNotRegular) when `to` is there and is
// anything but a regular file (a link, a device, a FIFO, a directory), looked at just before.
std::error_code rename_in(Handle dir, const std::string& from, const std::string& to);
// Writes at a position of the file (a header completed at the end).
std::error_code write_at(Handle, std::uint64_t offset, std::string_view bytes);
void remove_in(Handle dir, const std::string& name);
std::vector<std::string> list_names(Handle dir);
// Removes the regular file `name` when nobody holds it locked.
void remove_if_unlocked(Handle dir, const std::string& name);

// A regular file opened (made when missing) for appends; never a FIFO, a device or a link.
Handle open_for_append(const std::filesystem::path& file, std::error_code& error);
// An exclusive lock, waited for a short while.
bool lock_for_append(Handle);
std::error_code size_and_last_byte(Handle, std::uint64_t& size, char& last);
// The first `limit` bytes of the file (fewer when it is shorter), from position `from`.
std::error_code read_at(Handle, std::uint64_t from, std::size_t limit, std::string& out);
// Cuts the file back to `size` bytes.
std::error_code truncate_to(Handle, std::uint64_t size);
// Appends in one write; a short write is cut back to `old_size`.
std::error_code append_once(Handle, std::string_view bytes, std::uint64_t old_size);

// An existing character device or FIFO opened for writing as it is (never created, never a
// regular file: `error` says so otherwise). A FIFO's open waits for its reader, as in any tool.
Handle open_in_place(const std::filesystem::path& path, std::error_code& error);

Kind kind_of(const std::filesystem::path& path, bool follow, std::error_code& error);
std::error_code make_directory(const std::filesystem::path& dir);
void ignore_signal_of_file_size();

}  // namespace kbhost::file_host
