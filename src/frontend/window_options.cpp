#include "frontend/window_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <system_error>

#include "host/command_line.h"
#include "host/error_text.h"
#include "host/host_files.h"
#include "host/system.h"
#include "record/pupils.h"
#include "record/record_directory.h"

namespace kbfront {

namespace fs = std::filesystem;

namespace {

constexpr const char kOptions[] =
    "Pemakaian: kalibagi [pilihan]\n"
    "  --fullscreen     mulai dengan layar penuh (Alt+Enter berganti)\n"
    "  --scale N        ukuran jendela pada awal: N x 320 x 240, N dari 1 sampai 8 (bawaan: 3)\n"
    "  --setup          ajukan lagi pertanyaan awal (CONFIG.INI pengguna dihapus dulu)\n"
    "  --data-dir DIR   baca berkas data dari DIR (pengaturan tetap di folder pengguna)\n"
    "  --pupil NAMA     murid yang bermain (tanpa pemilih murid)\n"
    "  --record DIR     simpan catatan latihan dan jawaban di DIR/perangkat-ID\n"
    "  --no-record      tanpa catatan\n"
    "  --help           bantuan ini\n"
    "  --version        versi program\n";

// Where the files are, in each system's words.
constexpr const char kFoldersWindows[] =
    "Berkas data dibaca dari folder program; CONFIG.INI, daftar murid murid.txt dan\n"
    "perangkat.txt disimpan di %APPDATA%\\Kalibagi, atau di folder program bila ada berkas\n"
    "portable.txt di sana, catatan di foldernya catatan. Catatan tidak pernah keluar dari\n"
    "komputer ini.\n"
    "SDL_AUDIODRIVER memilih sistem suara: wasapi (bawaan), directsound atau winmm.\n";
constexpr const char kFoldersPosix[] =
    "Bila terpasang, berkas data ada di share/kalibagi tempat program dipasang; CONFIG.INI di\n"
    "$XDG_CONFIG_HOME/kalibagi (bawaan: ~/.config/kalibagi); dijalankan dari folder build,\n"
    "keduanya di folder kerja saat ini. Dengan daftar murid $XDG_CONFIG_HOME/kalibagi/murid.txt\n"
    "(satu nama per baris) murid ditanya lebih dulu; catatan disimpan di folder perangkat ini\n"
    "dalam $XDG_DATA_HOME/kalibagi-catatan (bawaan: ~/.local/share/kalibagi-catatan; id\n"
    "perangkat disimpan di perangkat.txt di samping CONFIG.INI) dan tidak pernah keluar dari\n"
    "komputer ini. --record DIR boleh berupa folder kelas yang dipakai banyak perangkat: tiap\n"
    "perangkat menulis DIR/perangkat-ID miliknya sendiri.\n";

}  // namespace

const std::string& window_usage() {
  static const std::string usage = std::string(kOptions) +
                                   (kbhost::host_system() == kbhost::System::kWindows
                                        ? kFoldersWindows
                                        : kFoldersPosix);
  return usage;
}

std::string window_version_text() { return std::string("kalibagi ") + KB_VERSION + "\n"; }

bool parse_window_args(const std::vector<std::string>& args, WindowOptions& out,
                       std::string& error) {
  // The options without a value, and what each switches on.
  struct Flag {
    const char* name;
    bool WindowOptions::*on;
  };
  static constexpr Flag kFlags[] = {
      {"--help", &WindowOptions::help},       {"-h", &WindowOptions::help},
      {"--version", &WindowOptions::version}, {"--fullscreen", &WindowOptions::fullscreen},
      {"--setup", &WindowOptions::setup},     {"--no-record", &WindowOptions::no_record},
  };
  out = WindowOptions{};
  kbhost::CommandLine line(args);
  while (const std::string* option = line.next()) {
    const std::string& name = *option;
    const auto* const flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                          [&](const Flag& f) { return name == f.name; });
    if (flag != std::end(kFlags)) {
      out.*(flag->on) = true;
    } else if (name == "--scale" || name == "--data-dir" || name == "--record" ||
               name == "--pupil") {
      const std::string* given = line.value(error);
      if (!given) return false;
      const std::string& value = *given;
      if (name == "--scale") {
        int n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
            n > kMaxWindowScale) {
          error = "--scale: perlu bilangan bulat dari 1 sampai " + std::to_string(kMaxWindowScale) +
                  ", bukan \"" + value + "\"";
          return false;
        }
        out.scale = n;
      } else if (name == "--record") {
        if (value.empty()) {
          error = "--record: perlu nama folder";
          return false;
        }
        out.record_dir = kbhost::path_from_utf8(value);
      } else if (name == "--pupil") {
        if (kbrecord::clean_pupil_name(value).empty()) {
          error = "--pupil: perlu nama, bukan \"" + value + "\"";
          return false;
        }
        out.pupil = value;
      } else {
        std::error_code ec;
        const fs::path dir = kbhost::path_from_utf8(value);
        if (value.empty() || !fs::is_directory(dir, ec)) {
          error = "--data-dir: folder \"" + value + "\" tidak ada";
          return false;
        }
        out.data_dir = dir;
      }
    } else {
      return line.unknown(error);
    }
  }
  return true;
}

std::optional<std::string> missing_display(const char* display, const char* wayland_display,
                                           const char* sdl_video_driver) {
  auto set = [](const char* v) { return v && v[0] != '\0'; };
  // A driver chosen by hand (kmsdrm, offscreen, ...) may need neither variable.
  if (set(display) || set(wayland_display) || set(sdl_video_driver)) return std::nullopt;
  return std::string(
      "tidak ada layar (DISPLAY dan WAYLAND_DISPLAY tidak diisi); "
      "kalibagi-headless menjalankan program tanpa layar");
}

std::string preferred_video_driver(const char* display, const char* wayland_display) {
  bool x11 = display && display[0] != '\0';
  bool wayland = wayland_display && wayland_display[0] != '\0';
  if (x11 && !wayland) return "x11";
  if (wayland && !x11) return "wayland";
  return "";
}

bool remove_user_config(const fs::path& user_dir, std::string& error) {
  std::error_code ec;
  fs::directory_iterator it(user_dir, ec);
  if (ec == std::errc::no_such_file_or_directory) return true;  // no settings yet
  // The file is found by listing (its name in any case): a directory that cannot be listed
  // would leave it there, and the set-up questions would not be asked.
  auto cannot_list = [&] {
    error = "--setup: CONFIG.INI tidak dapat dicari di \"" + kbhost::utf8_from_path(user_dir) +
            "\": " + kbhost::error_text(ec) + "; tidak ada yang dihapus";
    return false;
  };
  if (ec) return cannot_list();
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::string name = kbhost::utf8_from_path(it->path().filename());
    std::string upper;
    for (char c : name)
      upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (upper != "CONFIG.INI") continue;
    std::error_code remove_ec;
    if (!fs::is_regular_file(it->symlink_status()) && !fs::is_symlink(it->symlink_status())) {
      continue;  // not a file the program made; the set-up would not find it either
    }
    if (!fs::remove(it->path(), remove_ec)) {
      error = "--setup: \"" + kbhost::utf8_from_path(it->path()) +
              "\" tidak dapat dihapus: " + kbhost::error_text(remove_ec);
      return false;
    }
  }
  if (ec) return cannot_list();
  return true;
}

std::optional<int> prepare_window_start(const std::vector<std::string>& args,
                                        const Environment& env,
                                        const std::optional<fs::path>& installed,
                                        WindowStart& start, std::FILE* out, std::FILE* err) {
  std::string error;
  if (!parse_window_args(args, start.options, error)) {
    std::fprintf(err, "kalibagi: %s\n%s", error.c_str(), window_usage().c_str());
    return 2;
  }
  if (start.options.help || start.options.version) {
    std::fputs(start.options.help ? window_usage().c_str() : window_version_text().c_str(), out);
    return 0;
  }
  auto fail = [&](const std::string& message) {
    std::fprintf(err, "kalibagi: %s\n", message.c_str());
    return 1;
  };
  // Windows always has its desktop (a DISPLAY there, as under Wine, names no video system).
  if (kbhost::host_system() != kbhost::System::kWindows) {
    const char* display = env("DISPLAY");
    const char* wayland = env("WAYLAND_DISPLAY");
    if (auto missing = missing_display(display, wayland, env("SDL_VIDEODRIVER"))) {
      return fail(*missing);
    }
    start.video_driver = preferred_video_driver(display, wayland);
  }
  std::optional<DiskLayers> disk = choose_disk_layers(start.options.data_dir, installed,
                                                      kbhost::user_config_directory(env), error);
  if (!disk) return fail(error);
  start.disk = *disk;
  if (start.options.setup && !remove_user_config(start.disk.user, error)) return fail(error);
  if (!start.options.pupil) {
    if (std::optional<fs::path> settings = kbhost::user_config_directory(env)) {
      start.class_list = kbrecord::load_class_list(*settings / kbrecord::kClassListFile)
                             .value_or(std::vector<std::string>{});
    }
  }
  if (!start.options.no_record) {
    const bool named = start.options.record_dir.has_value();
    const fs::path record = named ? *start.options.record_dir
                                  : kbrecord::default_record_directory(env);
    if (!record.empty()) {
      // The device's id and label live in the settings' folder; a run that cannot keep them still
      // names a device (a new folder next time, nothing lost).
      std::string warning;
      start.device = kbrecord::load_or_make_device(
          kbhost::user_config_directory(env).value_or(fs::path()), warning);
      if (!warning.empty()) std::fprintf(err, "kalibagi: %s\n", warning.c_str());
      std::string notice;
      std::optional<RecordPlace> place = prepare_record_place(
          record, named, start.device.id, installed, kbhost::user_data_base(env), notice, error);
      if (!notice.empty()) std::fprintf(err, "%s", notice.c_str());
      if (!place) return fail(error);
      start.record_dir = place->folder;
      start.record_group_read = place->group_may_read;
    }
  }
  return std::nullopt;
}

}  // namespace kbfront
