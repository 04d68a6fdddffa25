// libFuzzer target: arbitrary bytes as CONFIG.INI, read by the program's reader on a virtual PC.
// Whatever the file holds, the result names a row of the player's device table with a rate it
// can be set to, or the speaker.
#include <cstdint>
#include <cstdlib>

#include "fuzz_machine.h"
#include "setup/setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kbfuzz::write_input("CONFIG.INI", data, size);
  HardwareConfig config{};
  const int status = kbfuzz::run_on_machine([&config] {
    config = read_hardware_config();
    return 0;
  });
  if (status != 0) abort();
  if (config.sound_device > 15) abort();
  if (config.sound_device != 0 && config.output_rate < 4680) abort();
  return 0;
}
