// The command line of the `kalibagi` window, read without SDL so that it can be tested alone.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/install_layout.h"
#include "record/device.h"

namespace kbfront {

struct WindowOptions {
  bool help = false;
  bool version = false;
  bool fullscreen = false;
  int scale = 3;       // the window's first size: scale x (320 x 240)
  bool setup = false;  // ask the set-up questions again: the user's CONFIG.INI goes first
  std::optional<std::filesystem::path> data_dir;
  bool no_record = false;                           // keep no record of levels and answers
  std::optional<std::filesystem::path> record_dir;  // keep it there instead
  std::optional<std::string> pupil;                 // the pupil (no picker)
};

constexpr int kMaxWindowScale = 8;

// The usage text of --help and of a bad command line.
const std::string& window_usage();
// "kalibagi 1.0.0\n"
std::string window_version_text();

// argv without the program name. False with a message on a bad option.
bool parse_window_args(const std::vector<std::string>& args, WindowOptions& out,
                       std::string& error);

// Why no window can open, from the display variables (DISPLAY, WAYLAND_DISPLAY and a chosen
// SDL_VIDEODRIVER, each null when unset): a message when there is plainly no display, so that
// the user reads one line of ours and not the complaints of every video system SDL tries.
std::optional<std::string> missing_display(const char* display, const char* wayland_display,
                                           const char* sdl_video_driver);
// The one video system to ask for when only one display variable is set ("x11" or "wayland"),
// so that a failing display is not followed by SDL trying the other; empty to let SDL choose.
std::string preferred_video_driver(const char* display, const char* wayland_display);

// Removes the user's CONFIG.INI (under any spelling of the name) from `user_dir`, so that the
// set-up questions are asked again. False with a message when one exists and cannot be removed,
// or when the directory is there but cannot be listed (nothing is removed then).
bool remove_user_config(const std::filesystem::path& user_dir, std::string& error);

// What the window starts with, read from the command line and the environment.
struct WindowStart {
  WindowOptions options;
  DiskLayers disk;
  std::string video_driver;  // for SDL_HINT_VIDEODRIVER; empty to let SDL choose
  // The names of the class list (murid.txt in the user's settings directory) the pupil picker
  // offers before the drill; empty for no picker (no list, no names, or --pupil).
  std::vector<std::string> class_list;
  // Where the record is kept: this device's folder of the record folder (record/device.h); empty
  // for none (--no-record, or no directory to be had).
  std::filesystem::path record_dir;
  bool record_group_read = false;  // a folder of a class folder shared by design
  kbrecord::Device device;         // this installation's, from perangkat.txt beside CONFIG.INI
};

// Everything the window does before SDL: reads the options, prints the usage, the version or a
// message, finds the disk's layers, removes CONFIG.INI for --setup, checks for a display, reads
// the class list and names the record's directory.
// Returns the exit status to end with (0 after --help or --version, 2 for a bad command line,
// 1 without a display or a user directory), or nullopt to open the window with `start`.
std::optional<int> prepare_window_start(const std::vector<std::string>& args,
                                        const Environment& env,
                                        const std::optional<std::filesystem::path>& installed,
                                        WindowStart& start, std::FILE* out, std::FILE* err);

}  // namespace kbfront
