#include "btm_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace kbtool {

std::string level_notice(int level) {
  std::string notice = "Kalibagi: gambar tingkat 1 - Tim Kalibagi";
  notice[25] = static_cast<char>('0' + level);
  return notice;
}

std::string check_level_picture(const IndexedPng& picture, const LevelPicturePlace& place) {
  if (picture.width != place.width || picture.height != place.height) {
    return "is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
           " pixels, its place needs exactly " + std::to_string(place.width) + " x " +
           std::to_string(place.height);
  }
  if (picture.palette_entries() <= place.last) {
    return "has " + std::to_string(picture.palette_entries()) + " palette entries, its colours " +
           std::to_string(place.first) + "-" + std::to_string(place.last) + " need at least " +
           std::to_string(place.last + 1);
  }
  bool drawn = false;
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    const int index = picture.pixels[i];
    if (index == 0) continue;
    if (index < place.first || index > place.last) {
      const int x = static_cast<int>(i % picture.width), y = static_cast<int>(i / picture.width);
      return "has colour index " + std::to_string(index) + " at (" + std::to_string(x) + ", " +
             std::to_string(y) + "), outside its range " + std::to_string(place.first) + "-" +
             std::to_string(place.last) + " (0 = transparent)";
    }
    drawn = true;
  }
  if (!drawn) return "has no pixel in its colours (it is all transparent)";
  return "";
}

namespace {

void append_word(std::vector<uint8_t>& out, int word) {
  out.push_back(static_cast<uint8_t>(word & 0xFF));
  out.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
}

}  // namespace

void append_level_picture(std::vector<uint8_t>& out, const IndexedPng& picture,
                          const LevelPicturePlace& place) {
  out.push_back(static_cast<uint8_t>(level_range_size(place)));
  for (int colour = place.first; colour <= place.last; ++colour)
    for (int c = 0; c < 3; ++c) out.push_back(dac8_to_6(picture.palette[colour * 3 + c]));
  append_word(out, picture.width);
  append_word(out, picture.height);
  out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
}

bool parse_level_file(const std::vector<uint8_t>& bytes, int level,
                      std::vector<LevelPictureEntry>& out, std::string& error) {
  out.clear();
  if (level < 1 || level > 4) {
    error = "level " + std::to_string(level) + " does not exist";
    return false;
  }
  const LevelSpec& level_row = level_spec(level);
  size_t at = kNoticeSize;
  auto need = [&](size_t n, const std::string& what, int k) {
    if (at + n <= bytes.size()) return true;
    error = "picture " + std::to_string(k) + ": file ends inside its " + what;
    return false;
  };
  if (bytes.size() < static_cast<size_t>(kNoticeSize)) {
    error = "file ends inside its notice";
    return false;
  }
  for (int k = 1; k <= 10; ++k) {
    const LevelPicturePlace& place = level_row.pictures[k - 1];
    LevelPictureEntry entry;
    if (!need(1, "colour count", k)) return false;
    entry.color_count = bytes[at++];
    if (!need(3 * size_t(entry.color_count), "palette", k)) return false;
    entry.palette.assign(bytes.begin() + at, bytes.begin() + at + 3 * entry.color_count);
    at += 3 * entry.color_count;
    if (!need(4, "dimensions", k)) return false;
    entry.width_word = bytes[at] | (bytes[at + 1] << 8);
    entry.height_word = bytes[at + 2] | (bytes[at + 3] << 8);
    at += 4;
    const long count = long(entry.width_word) * entry.height_word;
    if (count != level_pixel_count(place)) {
      error = "picture " + std::to_string(k) + ": holds " + std::to_string(entry.width_word) +
              " x " + std::to_string(entry.height_word) + " pixels, its place is " +
              std::to_string(place.width) + " x " + std::to_string(place.height);
      return false;
    }
    if (entry.color_count < level_range_size(place)) {
      error = "picture " + std::to_string(k) + ": " + std::to_string(entry.color_count) +
              " colours, its range " + std::to_string(place.first) + "-" +
              std::to_string(place.last) + " needs " + std::to_string(level_range_size(place));
      return false;
    }
    for (uint8_t c : entry.palette) {
      if (c > 63) {
        error = "picture " + std::to_string(k) + ": palette value " + std::to_string(c) +
                " is not a 6-bit DAC value";
        return false;
      }
    }
    if (!need(size_t(count), "pixels", k)) return false;
    entry.pixels.assign(bytes.begin() + at, bytes.begin() + at + count);
    at += count;
    for (uint8_t p : entry.pixels) {
      if (p != 0 && (p < place.first || p > place.last)) {
        error = "picture " + std::to_string(k) + ": colour index " + std::to_string(p) +
                " outside its range " + std::to_string(place.first) + "-" +
                std::to_string(place.last);
        return false;
      }
    }
    out.push_back(std::move(entry));
  }
  return true;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    if (!file) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace kbtool
