#include "host/error_text.h"

#include <cerrno>

namespace kbhost {

std::string error_text(const std::error_code& ec) {
  struct Words {
    std::errc error;
    const char* text;
  };
  static constexpr Words kWords[] = {
      {std::errc::no_such_file_or_directory, "tidak ada"},
      {std::errc::permission_denied, "izin ditolak"},
      {std::errc::operation_not_permitted, "izin ditolak"},
      {std::errc::no_space_on_device, "disk penuh"},
      {std::errc::read_only_file_system, "disk hanya dapat dibaca"},
      {std::errc::not_a_directory, "bukan folder"},
      {std::errc::is_a_directory, "berupa folder"},
      {std::errc::file_exists, "sudah ada"},
      {std::errc::file_too_large, "berkas terlalu besar"},
      {std::errc::filename_too_long, "nama terlalu panjang"},
      {std::errc::too_many_files_open, "terlalu banyak berkas terbuka"},
      {std::errc::not_enough_memory, "memori tidak cukup"},
      {std::errc::device_or_resource_busy, "sedang dipakai"},
      {std::errc::io_error, "kesalahan baca-tulis pada disk"},
      {std::errc::directory_not_empty, "folder tidak kosong"},
  };
  for (const Words& w : kWords) {
    if (ec == w.error) return w.text;
  }
#ifdef EDQUOT
  // A full quota has no std::errc of its own: its errno, as the system or the library gives it.
  const bool errno_value = ec.category() == std::system_category() ||
                           ec.category() == std::generic_category();
  if (errno_value && ec.value() == EDQUOT) return "kuota disk habis";
#endif
  return ec.message();
}

}  // namespace kbhost
