// WAV files of a run's sound: 16-bit signed mono PCM. The writer streams, so a long run never
// holds its sound in memory; the sizes in the header are filled in when it is closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/output_file.h"

namespace kbfront {

class WavWriter {
 public:
  bool open(const std::filesystem::path& path, int sample_rate, std::string& error);
  bool is_open() const { return file_.is_open(); }
  void write(const int16_t* samples, size_t count);
  // Completes the header. False when anything failed to reach the disk.
  bool close(std::string& error);

 private:
  OutputFile file_;
  uint64_t data_bytes_ = 0;
  int sample_rate_ = 0;
};

struct WavData {
  int sample_rate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<int16_t> samples;
};

// Reads a 16-bit PCM WAV file (the chunks this program writes, skipping any others).
bool read_wav(const std::filesystem::path& path, WavData& out, std::string& error);

}  // namespace kbfront
