#include "frontend/sdl/start_messages.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kbfront {

#ifdef _WIN32

namespace {

bool has_handle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A file in the user's temporary folder that is deleted once closed ("D"), kept in memory
// where it can be ("T").
std::FILE* scratch_file() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"kb", 0, name) == 0) {
    return nullptr;
  }
  return _wfopen(name, L"w+bTD");
}

std::string read_back(std::FILE* file) {
  std::string text;
  if (!file) return text;
  std::fflush(file);
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

}  // namespace

StartMessages::StartMessages() {
  // Redirected by whoever started us: write there.
  if (has_handle(STD_OUTPUT_HANDLE) || has_handle(STD_ERROR_HANDLE)) return;
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    return;
  }
  std::FILE* out = scratch_file();
  std::FILE* err = scratch_file();
  if (!out || !err) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    return;
  }
  out_ = out;
  err_ = err;
  collected_ = true;
}

StartMessages::~StartMessages() {
  if (!collected_) return;
  std::fclose(out_);
  std::fclose(err_);
}

void StartMessages::show(bool error) {
  if (!collected_) return;
  const std::string text = read_back(out_) + read_back(err_);
  if (text.empty()) return;
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  MessageBoxW(nullptr, wide.c_str(), L"Kalibagi",
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

#else

StartMessages::StartMessages() = default;
void StartMessages::show(bool) {}

#endif

}  // namespace kbfront
