/*
 * Runs the whole program headless under a key script made from a seed, and sums up what happened
 * by reading the trace file the run leaves. A caller first fills a directory with
 * put_program_files, then calls run_soak, which prepares CONFIG.INI, has soak_keys build the
 * script, runs kalibagi_main and counts file events into a SoakResult. Runs may share a directory
 * one after another but not at once, since CONFIG.INI and the trace have fixed names. memory_use
 * reads the process's own figures for comparing between runs.
 */
#include "soak.h"

#include <fstream>
#include <random>
#include <sstream>

#include "frontend/bios_keys.h"
#include "frontend/headless.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace kbsoak {

namespace fs = std::filesystem;

namespace {

kbfront::BiosKey key_of(char c) { return *kbfront::bios_key_for_char(c); }

kbfront::BiosKey named(const char* name) { return *kbfront::bios_key_for_name(name); }

std::vector<uint8_t> config_bytes(uint16_t device, uint16_t rate) {
  // The notice fills 41 bytes and each word follows low byte first, so a rate of 11000 (0x2AF8)
  // ends the file as F8 2A.
  const std::string notice = "Kalibagi - pengaturan perangkat keras 1.0";
  std::vector<uint8_t> bytes(notice.begin(), notice.end());
  for (uint16_t word : {device, rate}) {
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  return bytes;
}

// One random key, weighted as a pupil (or a cat) would type.
kbfront::BiosKey random_key(std::mt19937_64& rng) {
  // One draw picks the kind of key and, where there is a choice, a further draw picks the key. The
  // limits are running totals: Enter, at 720 to 799, has 8 chances in 100.
  const int pick = static_cast<int>(rng() % 1000);
  if (pick < 600) return key_of(static_cast<char>('0' + rng() % 10));
  if (pick < 700) return key_of(static_cast<char>('a' + rng() % 26));
  if (pick < 720) return key_of(static_cast<char>('A' + rng() % 26));
  if (pick < 800) return named("Enter");
  if (pick < 860) return named("Backspace");
  if (pick < 900) {
    static const char* const arrows[] = {"Up", "Down", "Left", "Right"};
    return named(arrows[rng() % 4]);
  }
  if (pick < 930) return kbfront::function_key(static_cast<int>(1 + rng() % 12));
  if (pick < 960) {
    // Alt with a letter or a sign: no character, only the scan code of the key.
    static const char alt_keys[] = "bnm],./qwertyuiopasdfghjklzxcvb";
    return kbfront::BiosKey{0, *kbfront::scan_for_char(alt_keys[rng() % (sizeof alt_keys - 1)])};
  }
  if (pick < 990) return key_of(static_cast<char>(" -+*/=.,;"[rng() % 9]));
  return named("Esc");
}

}  // namespace

std::vector<MenuChoice> every_menu_choice() {
  std::vector<MenuChoice> choices;
  // The count changes fastest and the difficulty slowest: index 5 is 1, 1, 2, 1 and index 20 is 2,
  // 1, 1, 1.
  for (char d = '1'; d <= '4'; ++d)
    for (char t = '1'; t <= '2'; ++t)
      for (char l = '1'; l <= '2'; ++l)
        for (char c = '1'; c <= '5'; ++c) choices.push_back({d, t, l, c});
  return choices;
}

kbfront::KeyScript soak_keys(const SoakRun& run) {
  std::mt19937_64 rng(run.seed);
  kbfront::KeyScript script;
  auto add = [&](kbfront::BiosKey key, uint64_t frames_before) {
    script.keys.push_back({key, frames_before});
  };
  // These draws come from the same generator, so a first start gets different random keys later
  // than another set-up with the same seed.
  if (run.sound == SoundSetUp::first_start) {
    // A processor class and a sound device, each confirmed.
    add(key_of(static_cast<char>('1' + rng() % 3)), 0);
    add(named("Enter"), 0);
    add(key_of(static_cast<char>('1' + rng() % 3)), 0);
    add(named("Enter"), 0);
  }
  add(named("Space"), 0);  // the opening waits for a key
  for (char c :
       {run.choice.difficulty, run.choice.question_type, run.choice.layout, run.choice.count}) {
    add(key_of(c), 0);
  }
  // A key every 12 frames on average is far more than the run can take.
  uint64_t frames = 0;
  while (frames < run.max_frames) {
    const int pause_kind = static_cast<int>(rng() % 100);
    uint64_t pause = pause_kind < 70   ? rng() % 8
                     : pause_kind < 97 ? 8 + rng() % 40
                                       : 50 + rng() % 300;
    add(random_key(rng), pause);
    // The added one makes the total grow even when the pause is 0, so the loop ends.
    frames += pause + 1;
  }
  return script;
}

void put_program_files(const fs::path& run_dir, const fs::path& dir) {
  for (const char* name :
       {"BAHAMS.FNT", "ARIAL.FNT", "L1.BTM", "L2.BTM", "L3.BTM", "L4.BTM", "M1.MUS", "M2.MUS"}) {
    fs::copy_file(run_dir / name, dir / name, fs::copy_options::overwrite_existing);
  }
}

SoakResult run_soak(const SoakRun& run, const fs::path& dir) {
  std::error_code ec;
  // The directory may hold the file of an earlier run, which would keep a first start from showing
  // its dialogs. The error code lets a missing file pass.
  fs::remove(dir / "CONFIG.INI", ec);
  auto write_config = [&](uint16_t device, uint16_t rate) {
    const std::vector<uint8_t> bytes = config_bytes(device, rate);
    std::ofstream(dir / "CONFIG.INI", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  const uint16_t rates[] = {10000, 11000, 12000};
  const uint16_t rate = rates[run.seed % 3];
  switch (run.sound) {
    case SoundSetUp::speaker: write_config(0, rate); break;
    case SoundSetUp::dac: write_config(1, rate); break;
    case SoundSetUp::sound_blaster: write_config(7, rate); break;
    case SoundSetUp::first_start: break;
  }
  kbfront::HeadlessOptions options;
  options.dir = dir;
  options.max_frames = run.max_frames;
  options.clock_seconds = static_cast<uint32_t>(run.seed % 86400);
  options.trace = dir / "soak-trace.jsonl";
  std::ostringstream out, err;
  SoakResult result;
  result.status = kbfront::run_headless(
      options, soak_keys(run), [] { return kalibagi_main(); }, out, err, &result.frames);
  result.out = out.str();
  result.err = err.str();
  // The runner writes one event a line, a file event as {"f":N,"ev":"file","name":"L1.BTM",...}.
  std::ifstream trace(options.trace);
  for (std::string line; std::getline(trace, line);) {
    static const std::string file_event = "\"ev\":\"file\",\"name\":\"";
    const size_t at = line.find(file_event);
    if (at == std::string::npos) continue;
    const size_t from = at + file_event.size();
    const std::string name = line.substr(from, line.find('"', from) - from);
    // A six-character name such as L3.BTM counts as a level, and only the first one sets
    // first_level, here to '3'.
    if (name.size() == 6 && name[0] == 'L' && name.substr(2) == ".BTM") {
      if (result.levels++ == 0) result.first_level = name[1];
    }
    // Only opens for reading count, so the file's writing by the set-up dialogs is left out.
    if (name == "CONFIG.INI" && line.find("\"mode\":\"rb\"") != std::string::npos)
      ++result.result_screens;
    if (name == "M1.MUS" || name == "M2.MUS") ++result.songs;
  }
  trace.close();
  fs::remove(options.trace, ec);
  return result;
}

MemoryUse memory_use() {
  MemoryUse use;
  // Where the file cannot be opened the loop does not run and both figures stay 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    uint64_t kb = 0;
    fields >> name >> kb;
    if (name == "VmRSS:") use.resident_kb = kb;
    if (name == "VmHWM:") use.peak_kb = kb;
  }
  return use;
}

}  // namespace kbsoak
