// What the file fuzzers share: the input written as a file of a fresh virtual PC's directory and
// a program run on that PC, ended by the program's own exits as in a real run.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/machine.h"

namespace kbfuzz {

// One directory per fuzzing process, removed when it ends; in memory where there is a tmpfs, as a
// file is written for every input. The path is never destroyed, so that the exit handler that
// removes the directory can still read it after static objects are gone.
inline std::filesystem::path* fuzz_directory_path = nullptr;

inline const std::filesystem::path& fuzz_directory() {
  if (fuzz_directory_path == nullptr) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kb-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    fuzz_directory_path = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*fuzz_directory_path, ignored);
    });
  }
  return *fuzz_directory_path;
}

inline void write_input(const char* name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen((fuzz_directory() / name).c_str(), "wb");
  if (file == nullptr) abort();
  // An empty input may come with no buffer at all, which fwrite must not be given.
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) abort();
}

// The program's exit status; its run must end by returning or by one of its exits.
inline int run_on_machine(const std::function<int()>& program) {
  kbpc::MachineConfig config;
  config.directory = fuzz_directory();
  kbpc::Machine machine(config);
  return machine.run(program);
}

}  // namespace kbfuzz
