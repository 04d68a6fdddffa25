// The device a record's rows were played on: an id made once at random per installation, so that
// the rows of many computers in one shared folder or one report are told apart, and a label its
// user may set (the computer's name by default). Both are kept in a small file of their own beside
// CONFIG.INI, perangkat.txt:
//
//   id=3f9a2c71d4e05b86
//   nama=PC-LAB-03
//
// Lines starting with '#' and unknown keys are ignored; a missing or empty nama= is the computer's
// name at the time.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kbrecord {

inline constexpr std::string_view kDeviceFile = "perangkat.txt";
inline constexpr std::size_t kMaxDeviceIdLength = 64;
inline constexpr std::size_t kMaxDeviceLabelBytes = 200;

struct Device {
  std::string id;     // valid_device_id
  std::string label;  // cleaned as a pupil's name is; may be empty
};

// 1 to kMaxDeviceIdLength of A-Z a-z 0-9 '-' '_': it names the device's folder of a record folder.
bool valid_device_id(std::string_view id);

// A new id: 16 hex digits from the host's random source. It is not part of a run: a run's frames
// and its record in the virtual PC's time stay the same for the same input.
std::string new_device_id();

// The device of perangkat.txt's text; an id that is not valid is left empty.
Device parse_device_file(std::string_view text);
// The text of perangkat.txt for a device.
std::string device_file_text(const Device& device);

// This installation's device: read from settings_dir/perangkat.txt, made (a new id, the
// computer's name) and written there when the file is not there or has no valid id. When it
// cannot be written the device is still made for this run, and `warning` says why (the next run
// then has another id: its rows go to another folder, none is lost).
Device load_or_make_device(const std::filesystem::path& settings_dir, std::string& warning);

}  // namespace kbrecord
