#include <algorithm>
#include <charconv>
#include <iterator>

#include "host/command_line.h"
#include "frontend/headless.h"
#include "host/host_files.h"
#include "record/device.h"

namespace kbfront {

const char kHeadlessUsage[] =
    "Pemakaian: kalibagi-headless [pilihan]\n"
    "  --dir DIR              folder kerja program (bawaan: folder saat ini)\n"
    "  --keys BERKAS|-        skrip tombol: tombol (1 y Y Enter Esc Backspace Space Tab Up Down\n"
    "                         Left Right F1..F12) dan +N (paling sedikit N frame sebelum tombol\n"
    "                         berikutnya)\n"
    "  --clock JJ:MM:DD       jam pada awal (bawaan: 08:00:00)\n"
    "  --hardware DAFTAR      perangkat suara terpasang, dipisah koma: lpt1 lpt2 lpt3 stereo1\n"
    "                         disney sb210..sb260, atau none (bawaan: lpt1,sb220)\n"
    "  --memory-limit BYTE    memori jauh (far) yang boleh dipakai program\n"
    "  --max-frames N         hentikan program yang belum selesai sesudah N frame, status keluar 3\n"
    "                         (bawaan: 1000000)\n"
    "  --screenshot F:BERKAS  PNG dari gambar yang tampil pada frame F, saat frame itu selesai\n"
    "                         (boleh berulang)\n"
    "  --screenshot-at-exit BERKAS\n"
    "  --text-dump BERKAS     layar teks 80 x 25 saat keluar, 25 baris berisi 80 karakter\n"
    "  --wav BERKAS           semua suara sebagai WAV mono 16-bit pada 44100 Hz\n"
    "  --trace BERKAS         peristiwa sebagai baris JSON {\"f\":frame,\"ev\":...}\n"
    "  --record DIR           simpan catatan latihan dan jawaban di DIR (dua berkas CSV)\n"
    "  --device ID            perangkat yang dinamai baris catatan; baris masuk ke\n"
    "                         DIR/perangkat-ID, satu folder per perangkat dalam folder kelas\n"
    "                         (tanpa pilihan ini: dua berkas DIR sendiri)\n"
    "  --device-name NAMA     nama perangkat dalam baris catatan\n"
    "  --no-record            tanpa catatan (juga bila ada --record)\n"
    "  --pupil NAMA           murid yang dinamai catatan (tanpa pemilih murid)\n"
    "  --class-list BERKAS    daftar murid (satu nama per baris): pemilih murid tampil lebih dulu\n"
    "Status keluar: milik program; 2 pilihan salah; 3 --max-frames tercapai; 4 keluaran gagal\n"
    "ditulis; 5 kalibagi-headless sendiri gagal (memori tidak cukup).\n";

namespace {

template <typename T>
bool parse_number(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The usual I/O ports of the three printer ports.
constexpr uint16_t kLptPorts[3] = {0x378, 0x278, 0x3BC};

}  // namespace

bool parse_clock(std::string_view text, uint32_t& seconds) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  uint32_t h = 0, m = 0, s = 0;
  if (!parse_number(text.substr(0, 2), h) || !parse_number(text.substr(3, 2), m) ||
      !parse_number(text.substr(6, 2), s)) {
    return false;
  }
  if (h > 23 || m > 59 || s > 59) return false;
  seconds = h * 3600 + m * 60 + s;
  return true;
}

bool parse_hardware_list(std::string_view list, kbpc::Hardware& out, std::string& error) {
  kbpc::Hardware hw;
  hw.lpt_ports[0] = hw.lpt_ports[1] = hw.lpt_ports[2] = 0;
  hw.sound_blaster_base = 0;
  hw.stereo_on_one_lpt = 0;
  hw.disney_lpt = 0;
  std::vector<std::string_view> items;
  size_t pos = 0;
  while (true) {
    size_t comma = list.find(',', pos);
    items.push_back(list.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  auto bad = [&](const std::string& why) {
    error = "--hardware: " + why;
    return false;
  };
  if (items.size() == 1 && items[0] == "none") {
    out = hw;
    return true;
  }
  std::vector<std::string_view> seen;
  for (std::string_view item : items) {
    if (item.empty()) return bad("ada butir kosong di \"" + std::string(list) + "\"");
    if (item == "none") return bad("\"none\" harus berdiri sendiri");
    if (std::find(seen.begin(), seen.end(), item) != seen.end()) {
      return bad("\"" + std::string(item) + "\" disebut dua kali");
    }
    seen.push_back(item);
    if (item.size() == 4 && item.substr(0, 3) == "lpt" && item[3] >= '1' && item[3] <= '3') {
      // An adapter named before it may already have fitted LPT1; naming the port too is fine.
      int n = item[3] - '1';
      hw.lpt_ports[n] = kLptPorts[n];
    } else if (item == "stereo1" || item == "disney") {
      int& lpt = item == "stereo1" ? hw.stereo_on_one_lpt : hw.disney_lpt;
      if (hw.stereo_on_one_lpt != 0 || hw.disney_lpt != 0) {
        return bad("stereo1 dan disney sama-sama memakai port LPT1");
      }
      // The adapter plugs into the first printer port, which is then fitted too.
      lpt = 1;
      hw.lpt_ports[0] = kLptPorts[0];
    } else if (item.size() == 5 && item.substr(0, 3) == "sb2" && item[4] == '0' && item[3] >= '1' &&
               item[3] <= '6') {
      if (hw.sound_blaster_base != 0) return bad("hanya satu Sound Blaster yang dapat dipasang");
      hw.sound_blaster_base = static_cast<uint16_t>(0x200 + (item[3] - '0') * 0x10);
    } else {
      return bad("perangkat tidak dikenal \"" + std::string(item) +
                 "\" (lpt1 lpt2 lpt3 stereo1 disney sb210..sb260 none)");
    }
  }
  out = hw;
  return true;
}

bool parse_headless_args(const std::vector<std::string>& args, HeadlessOptions& out,
                         std::string& error) {
  out = HeadlessOptions{};
  kbhost::CommandLine line(args);
  while (const std::string* option = line.next()) {
    const std::string& name = *option;
    if (name == "--help" || name == "-h") {
      out.help = true;
      continue;
    }
    if (name == "--no-record") {
      out.no_record = true;
      continue;
    }
    static const char* const kWithValue[] = {
        "--dir",          "--keys",       "--clock",      "--hardware",
        "--memory-limit", "--max-frames", "--screenshot", "--screenshot-at-exit",
        "--text-dump",    "--wav",        "--trace",      "--record",
        "--pupil",        "--class-list", "--device",     "--device-name"};
    if (std::find_if(std::begin(kWithValue), std::end(kWithValue),
                     [&](const char* n) { return name == n; }) == std::end(kWithValue)) {
      return line.unknown(error);
    }
    const std::string* given = line.value(error);
    if (!given) return false;
    const std::string& value = *given;
    auto bad = [&](const std::string& why) {
      error = name + ": " + why + " \"" + value + "\"";
      return false;
    };
    if (value.empty()) return bad("nilai kosong");
    if (name == "--dir") {
      out.dir = kbhost::path_from_utf8(value);
      out.dir_given = true;
    } else if (name == "--keys") {
      out.keys_path = value;
    } else if (name == "--clock") {
      if (!parse_clock(value, out.clock_seconds)) return bad("perlu JJ:MM:DD, bukan");
    } else if (name == "--hardware") {
      if (!parse_hardware_list(value, out.hardware, error)) return false;
    } else if (name == "--memory-limit") {
      uint32_t bytes = 0;
      if (!parse_number(value, bytes))
        return bad("perlu jumlah byte (paling banyak 4294967295), bukan");
      out.memory_limit = bytes;
    } else if (name == "--max-frames") {
      uint64_t n = 0;
      if (!parse_number(value, n) || n == 0) return bad("perlu jumlah frame 1 atau lebih, bukan");
      out.max_frames = n;
    } else if (name == "--screenshot") {
      size_t colon = value.find(':');
      uint64_t frame = 0;
      if (colon == std::string::npos || colon + 1 == value.size() ||
          !parse_number(std::string_view(value).substr(0, colon), frame)) {
        return bad("perlu FRAME:BERKAS, bukan");
      }
      out.screenshots.emplace_back(frame, kbhost::path_from_utf8(value.substr(colon + 1)));
    } else if (name == "--screenshot-at-exit") {
      out.screenshot_at_exit = kbhost::path_from_utf8(value);
    } else if (name == "--text-dump") {
      out.text_dump = kbhost::path_from_utf8(value);
    } else if (name == "--wav") {
      out.wav = kbhost::path_from_utf8(value);
    } else if (name == "--trace") {
      out.trace = kbhost::path_from_utf8(value);
    } else if (name == "--record") {
      out.record_dir = kbhost::path_from_utf8(value);
    } else if (name == "--device") {
      if (!kbrecord::valid_device_id(value)) {
        return bad("want 1 to 64 letters, digits, '-' or '_', not");
      }
      out.device_id = value;
    } else if (name == "--device-name") {
      out.device_label = value;
    } else if (name == "--pupil") {
      out.pupil = value;
    } else if (name == "--class-list") {
      out.class_list = kbhost::path_from_utf8(value);
    }
  }
  return true;
}

std::string format_text_dump(const std::vector<std::string>& lines) {
  std::string text;
  text.reserve(25 * 81);
  for (size_t row = 0; row < 25; ++row) {
    std::string line = row < lines.size() ? lines[row] : std::string();
    line.resize(80, ' ');
    for (char& c : line) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 32 || u == 127) c = ' ';
    }
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace kbfront
