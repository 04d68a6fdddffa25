// CONFIG.INI: 45 bytes, a fixed 41-byte notice, the module player's device number and its
// output rate, both 16-bit little-endian.
#include <cstdint>

#include "gfx/modex.h"
#include "platform/pc.h"
#include "setup/setup.h"

namespace {

constexpr char kConfigNotice[] = "Kalibagi - pengaturan perangkat keras 1.0";
static_assert(sizeof kConfigNotice - 1 == 41, "the notice is 41 bytes long");

// The module player's device table has rows 0-15; rates below this give a timer divisor that
// does not fit in 8 bits.
constexpr uint16_t kHighestDevice = 15;
constexpr uint16_t kLowestUsableRate = 4680;

[[noreturn]] void config_write_failed() {
  dos_write_stdout("Tidak dapat menulis file CONFIG.INI...");
  dos_exit(1);
}

}  // namespace

// Any failure, of the creation, a write, or the close that puts the file in place, ends the
// program here: a half-written file never takes the name (the close of a failed file drops it).
void write_hardware_config() {
  DosFile* file = dos_fopen("CONFIG.INI", "wb");
  if (file == nullptr) config_write_failed();
  bool written = true;
  for (int i = 0; i < 41 && written; ++i) {
    written = dos_fputc(static_cast<unsigned char>(kConfigNotice[i]), file) >= 0;
  }
  auto put_word = [&](int word) { written = written && dos_putw(word, file) >= 0; };
  switch (setup.sound_choice) {
    case '1': put_word(0); break;
    case '2': put_word(1); break;
    case '3': put_word(7); break;
    default: break;
  }
  switch (setup.cpu_choice) {
    case '1': put_word(10000); break;
    case '2': put_word(11000); break;
    case '3': put_word(12000); break;
    default: break;
  }
  const bool closed = dos_fclose(file) == 0;
  if (!written || !closed) config_write_failed();
}

HardwareConfig read_hardware_config() {
  DosFile* file = dos_fopen("CONFIG.INI", "rb");
  if (file == nullptr) {
    set_bios_video_mode(3);
    dos_write_stdout("File CONFIG.INI tidak ditemukan...");
    dos_exit(1);
  }
  for (int i = 0; i < 41; ++i) dos_fgetc(file);
  // A file that ends before the rate gives the end-of-file value (-1) for the words it lacks.
  const int device = dos_getw(file);
  const int rate = dos_getw(file);
  dos_fclose(file);
  const bool complete = device >= 0 && rate >= 0;

  HardwareConfig config{};
  config.sound_device = complete ? static_cast<uint16_t>(device) : 0;
  config.output_rate = complete ? static_cast<uint16_t>(rate) : 0;
  // A short file, or one that names no row of the player's device table or a rate the player
  // cannot be set to, plays the speaker tunes instead of module music.
  if (config.sound_device > kHighestDevice ||
      (config.sound_device != 0 && config.output_rate < kLowestUsableRate)) {
    config.sound_device = 0;
  }
  return config;
}
