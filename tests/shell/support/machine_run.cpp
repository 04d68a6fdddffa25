/*
 * Gets build data files into a test's directory, and finds the sixteen text colours by clearing a
 * screen to each on a temporary machine and reading one pixel back.
 */
#include "machine_run.h"

#include "platform/pc.h"

namespace kbtest {

namespace {

// Lets a retrace already under way end first, so that calls in a row wait for separate frames.
void wait_one_retrace() {
  while (port_in(0x3DA) & 8) {
  }
  while (!(port_in(0x3DA) & 8)) {
  }
}

}  // namespace

bool copy_program_data(const std::string& name, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(KB_SHELL_TEST_RUN_DIR) / name, to / name,
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

std::array<uint32_t, 16> text_colours() {
  // The static makes the machine run once; later calls copy the stored colours.
  static std::array<uint32_t, 16> colours = [] {
    std::array<uint32_t, 16> found{};
    TempDir dir;
    kbpc::MachineConfig config;
    config.directory = dir.path();
    kbpc::Machine machine(config);
    machine.run([&] {
      bios_set_video_mode(3);
      for (int c = 0; c < 16; ++c) {
        con_set_background(static_cast<uint8_t>(c));
        con_clear();
        wait_one_retrace();
        kbpc::ShownFrame frame;
        machine.render_shown_frame(frame);
        found[c] = frame.rgb.at(frame.width * 200 + 360);
      }
      return 0;
    });
    return found;
  }();
  return colours;
}

}  // namespace kbtest
