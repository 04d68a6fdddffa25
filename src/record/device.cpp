#include "record/device.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "host/error_text.h"
#include "host/host_files.h"
#include "host/safe_write.h"
#include "host/system.h"
#include "record/pupils.h"

namespace kbrecord {

namespace fs = std::filesystem;

bool valid_device_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxDeviceIdLength) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string new_device_id() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t bits = source();
    for (int k = 0; k < 4; ++k, bits >>= 4) id.push_back(kHex[bits & 15]);
  }
  return id;
}

namespace {

std::string clean_label(std::string_view text) {
  std::string label = clean_pupil_name(text);
  if (label.size() > kMaxDeviceLabelBytes) label.clear();
  return label;
}

}  // namespace

Device parse_device_file(std::string_view text) {
  Device device;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (key == "id" && valid_device_id(value)) device.id = value;
    if (key == "nama") device.label = clean_label(value);
  }
  return device;
}

std::string device_file_text(const Device& device) {
  return "# Perangkat ini untuk catatan Kalibagi. id: dibuat sekali, jangan diubah.\n"
         "# nama: boleh diubah (nama komputer ini di laporan guru).\n"
         "id=" +
         device.id + "\nnama=" + device.label + "\n";
}

Device load_or_make_device(const fs::path& settings_dir, std::string& warning) {
  warning.clear();
  const fs::path file = settings_dir / fs::path(std::string(kDeviceFile));
  std::string text;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  const bool regular = !settings_dir.empty() && fs::is_regular_file(status);
  if (regular) {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() > 4096) text.resize(4096);
  }
  Device device = parse_device_file(text);
  if (device.label.empty()) device.label = clean_label(kbhost::computer_name());
  if (!device.id.empty()) return device;
  device.id = new_device_id();
  if (!settings_dir.empty() && fs::exists(status) && !regular) {  // never replaced: not ours
    warning = kbhost::utf8_from_path(file) + ": bukan berkas biasa";
    return device;
  }
  if (settings_dir.empty()) {
    warning = "tidak ada folder untuk " + std::string(kDeviceFile);
    return device;
  }
  std::error_code write_ec = kbhost::make_private_directory(settings_dir);
  if (!write_ec) write_ec = kbhost::write_file_replacing(file, device_file_text(device));
  if (write_ec) warning = kbhost::utf8_from_path(file) + ": " + kbhost::error_text(write_ec);
  return device;
}

}  // namespace kbrecord
