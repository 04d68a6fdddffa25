#include "report/record_write.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kbreport {

namespace fs = std::filesystem;

std::error_code write_report_file(const fs::path& target, std::string_view bytes) {
#ifndef _WIN32
  // A temporary file beside the target (same file system), written, synced, renamed over it.
  fs::path dir = target.parent_path();
  std::string pattern = ((dir.empty() ? fs::path(".") : dir) / ".laporan-XXXXXX").string();
  int fd = mkstemp(pattern.data());
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code error;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && !error) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno != EINTR) error = {errno, std::generic_category()};
      continue;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The page is for reading by others too (a browser, a print service): 0644 less the umask.
  mode_t mask = umask(0);
  umask(mask);
  if (!error && fchmod(fd, 0666 & ~mask) != 0) error = {errno, std::generic_category()};
  if (!error && fsync(fd) != 0) error = {errno, std::generic_category()};
  if (::close(fd) != 0 && !error) error = {errno, std::generic_category()};
  if (!error && std::rename(pattern.c_str(), target.c_str()) != 0)
    error = {errno, std::generic_category()};
  if (error) ::unlink(pattern.c_str());
  return error;
#else
  fs::path temp = target;
  temp += L".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return std::make_error_code(std::errc::io_error);
    }
  }
  std::error_code error;
  fs::rename(temp, target, error);
  return error;
#endif
}

}  // namespace kbreport
