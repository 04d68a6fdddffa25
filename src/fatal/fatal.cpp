// The fatal exits: back to text mode, one message, exit status 1.
#include "fatal/fatal.h"

#include "gfx/modex.h"
#include "platform/pc.h"

namespace {

// The messages of the codes 1-13, in code order.
const char* const kFatalMessages[13] = {
    "Memory tidak cukup...",
    "File BAHAMS.FNT tidak ditemukan...",
    "Tidak dapat membaca file BAHAMS.FNT...",
    "File ARIAL.FNT tidak ditemukan...",
    "Tidak dapat membaca file ARIAL.FNT...",
    "File L1.BTM tidak ditemukan...",
    "Tidak dapat membaca file L1.BTM...",
    "File L2.BTM tidak ditemukan...",
    "Tidak dapat membaca file L2.BTM...",
    "File L3.BTM tidak ditemukan...",
    "Tidak dapat membaca file L3.BTM...",
    "File L4.BTM tidak ditemukan...",
    "Tidak dapat membaca file L4.BTM...",
};

}  // namespace

void fatal_error(int code) {
  set_bios_video_mode(3);
  // The code is a 16-bit value: only 1 to 13 have a message.
  const uint16_t number = static_cast<uint16_t>(code);
  if (number >= 1 && number <= 13) dos_write_stdout(kFatalMessages[number - 1]);
  dos_exit(1);
}
