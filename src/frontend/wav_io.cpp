#include "frontend/wav_io.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/host_files.h"

namespace kbfront {

namespace {

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t get_u32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr size_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit: a longer run is cut at the largest whole sample count that fits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8) - 1;

void make_header(uint8_t* h, int sample_rate, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_u32(h + 16, 16);
  put_u16(h + 20, 1);  // PCM
  put_u16(h + 22, 1);  // mono
  put_u32(h + 24, static_cast<uint32_t>(sample_rate));
  put_u32(h + 28, static_cast<uint32_t>(sample_rate) * 2);
  put_u16(h + 32, 2);
  put_u16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_bytes);
}

}  // namespace

bool WavWriter::open(const std::filesystem::path& path, int sample_rate, std::string& error) {
  data_bytes_ = 0;
  if (!file_.open(path, error)) return false;
  sample_rate_ = sample_rate;
  uint8_t header[kHeaderBytes];
  make_header(header, sample_rate, 0);
  file_.write(header, kHeaderBytes);
  return true;
}

void WavWriter::write(const int16_t* samples, size_t count) {
  if (!file_.good() || count == 0) return;
  uint64_t room = (kMaxDataBytes - data_bytes_) / 2;
  if (count > room) count = room;
  uint8_t buffer[4096];
  while (count > 0 && file_.good()) {
    size_t n = count < sizeof buffer / 2 ? count : sizeof buffer / 2;
    for (size_t i = 0; i < n; ++i) put_u16(buffer + i * 2, static_cast<uint16_t>(samples[i]));
    file_.write(buffer, n * 2);
    data_bytes_ += n * 2;
    samples += n;
    count -= n;
  }
}

bool WavWriter::close(std::string& error) {
  if (file_.is_open()) {
    uint8_t header[kHeaderBytes];
    make_header(header, sample_rate_, static_cast<uint32_t>(data_bytes_));
    file_.write_at(0, header, kHeaderBytes);
  }
  return file_.close(error, "tidak ada berkas suara yang terbuka");
}

bool read_wav(const std::filesystem::path& path, WavData& out, std::string& error) {
  out = WavData{};
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = kbhost::utf8_from_path(path) + " tidak dapat dibuka";
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = kbhost::utf8_from_path(path) + " bukan berkas WAV";
    return false;
  }
  bool have_format = false;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint8_t* chunk = bytes.data() + pos;
    uint32_t size = get_u32(chunk + 4);
    size_t body = pos + 8;
    if (size > bytes.size() - body) {
      error = kbhost::utf8_from_path(path) + ": chunk melewati akhir berkas";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      if (get_u16(bytes.data() + body) != 1) {
        error = kbhost::utf8_from_path(path) + ": bukan PCM";
        return false;
      }
      out.channels = get_u16(bytes.data() + body + 2);
      out.sample_rate = static_cast<int>(get_u32(bytes.data() + body + 4));
      out.bits = get_u16(bytes.data() + body + 14);
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format || out.bits != 16) {
        error = kbhost::utf8_from_path(path) + ": bukan PCM 16-bit";
        return false;
      }
      out.samples.resize(size / 2);
      for (size_t i = 0; i < out.samples.size(); ++i) {
        out.samples[i] = static_cast<int16_t>(get_u16(bytes.data() + body + i * 2));
      }
      return true;
    }
    pos = body + size + (size & 1);
  }
  error = kbhost::utf8_from_path(path) + ": tidak ada data suara";
  return false;
}

}  // namespace kbfront
