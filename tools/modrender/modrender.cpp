// modrender FILE OUT.wav [--rate N] [--device N] [--seconds S]: plays a module through the
// player's real output routine on the virtual PC (fitted with the device asked for) and writes
// what the machine sounds as a 16-bit mono WAV file at 44100 Hz.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/wav_io.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "sound/music.h"
#include "sound/music_internal.h"

namespace {

bool parse_int(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && out >= low && out <= high;
}

// The hardware that makes row `device` of the device table present.
kbpc::Hardware hardware_for(int device) {
  kbpc::Hardware hw;
  hw.lpt_ports[0] = 0x378;
  hw.lpt_ports[1] = 0;
  hw.lpt_ports[2] = 0;
  hw.sound_blaster_base = 0;
  switch (device) {
    case 2:
    case 4:
    case 5:
    case 9:
    case 12: hw.lpt_ports[1] = 0x278; break;
    case 3:
    case 13:
      hw.lpt_ports[1] = 0x278;
      hw.lpt_ports[2] = 0x3BC;
      break;
    case 7: hw.sound_blaster_base = 0x220; break;
    case 10: hw.stereo_on_one_lpt = 1; break;
    default: break;
  }
  if (device >= 11 && device <= 13) hw.disney_lpt = device - 10;
  return hw;
}

// The sound of every frame into the WAV file.
class WavFrontEnd final : public kbfront::FrontEnd {
 public:
  explicit WavFrontEnd(kbfront::WavWriter& wav) : wav_(wav) {}
  bool play(const std::vector<int16_t>& samples) override {
    wav_.write(samples.data(), samples.size());
    samples_ += samples.size();
    return false;
  }
  size_t samples() const { return samples_; }

 private:
  kbfront::WavWriter& wav_;
  size_t samples_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: modrender FILE OUT.wav [--rate N] [--device N] [--seconds S]\n";
  if (argc < 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  long rate = 11000, device = 1, seconds = 60;
  for (int i = 3; i < argc; i += 2) {
    const std::string option = argv[i];
    long* target = option == "--rate"      ? &rate
                   : option == "--device"  ? &device
                   : option == "--seconds" ? &seconds
                                           : nullptr;
    const long low = option == "--rate" ? 4680 : 0;
    const long high = option == "--rate" ? 65535 : option == "--device" ? 15 : 24 * 3600;
    if (target == nullptr || i + 1 >= argc || !parse_int(argv[i + 1], low, high, *target)) {
      std::fprintf(stderr, "modrender: bad option '%s'\n%s", argv[i], usage);
      return 2;
    }
  }
  const std::filesystem::path file = std::filesystem::absolute(argv[1]);
  if (!std::filesystem::is_regular_file(file)) {
    std::fprintf(stderr, "modrender: cannot open %s\n", argv[1]);
    return 1;
  }
  kbpc::MachineConfig config;
  config.directory = file.parent_path();
  config.hardware = hardware_for(int(device));
  kbpc::Machine machine(config);
  kbfront::WavWriter wav;
  std::string error;
  if (!wav.open(argv[2], kbpc::Machine::kAudioRate, error)) {
    std::fprintf(stderr, "modrender: %s\n", error.c_str());
    return 1;
  }
  WavFrontEnd front_end(wav);
  kbfront::FrameLoop loop(machine, front_end);
  const std::string name = file.filename().string();
  uint16_t status = 0;
  loop.run([&] {
    music_init();
    music_set_volume(255, 255, 255, 255);
    music_start(name.c_str(), 4, 0, int(rate), int(device), &status);
    if (status != 0) return 1;
    // Text mode: 70 retraces a second.
    for (long frame = 0; frame < seconds * 70; ++frame) {
      while (port_in(vga::port::kInputStatus1) & vga::status::kRetrace) {
      }
      while (!(port_in(vga::port::kInputStatus1) & vga::status::kRetrace)) {
      }
    }
    music_stop();
    return 0;
  });
  if (!wav.close(error)) {
    std::fprintf(stderr, "modrender: %s\n", error.c_str());
    return 1;
  }
  if (status != 0) {
    std::fprintf(stderr, "modrender: %s does not play (status %u)\n", argv[1], status);
    return 1;
  }
  std::printf("%s: %ld s on row %d \"%s\", %zu samples\n", argv[2], seconds, music.playing_device,
              music.devices[music.playing_device].name, front_end.samples());
  return 0;
}
