#include "platform/host_files.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kbpc::host {

namespace fs = std::filesystem;

#ifdef _WIN32

bool sync_file(std::FILE* stream) {
  const intptr_t handle = _get_osfhandle(_fileno(stream));
  return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle));
}

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

bool process_may_run(long pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

bool make_private_directory_here(const fs::path& dir) {
  // The user's folders (%APPDATA%) are the user's alone already; a new folder inherits that.
  if (CreateDirectoryW(dir.c_str(), nullptr)) return true;
  std::error_code ec;
  return GetLastError() == ERROR_ALREADY_EXISTS && fs::is_directory(dir, ec);
}

#else

bool sync_file(std::FILE* stream) { return ::fsync(::fileno(stream)) == 0; }

long process_id() { return static_cast<long>(::getpid()); }

bool process_may_run(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool make_private_directory_here(const fs::path& dir) {
  std::error_code ec;
  return ::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && fs::is_directory(dir, ec));
}

#endif

}  // namespace kbpc::host
