#include "report/laporan.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "platform/safe_write.h"
#include "report/report.h"
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "platform/host_files.h"
#endif

namespace kbreport {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLevelFile = "catatan-tingkat.csv";
constexpr const char* kAnswerFile = "catatan-jawaban.csv";

constexpr const char* kUsage =
    "Pemakaian: kalibagi-laporan [--record DIR] [--pupil NAMA] [--from TANGGAL] [--to TANGGAL]\n"
    "                            [--lancar DETIK] [--sertifikat PERSEN] [-o BERKAS]\n"
    "Membuat laporan hasil latihan Kalibagi (satu berkas HTML) dari catatan latihan.\n"
    "\n"
#ifdef _WIN32
    "  --record DIR      folder catatan (bawaan: %APPDATA%\\Kalibagi, atau folder\n"
    "                    program bila ada portable.txt di sana)\n"
#else
    "  --record DIR      folder catatan (bawaan: $XDG_DATA_HOME/kalibagi,\n"
    "                    yaitu ~/.local/share/kalibagi)\n"
#endif
    "  --pupil NAMA      hanya murid ini, sebagai halaman untuk orang tua (huruf besar\n"
    "                    atau kecil dan spasi tidak dibedakan)\n"
    "  --from TANGGAL    hanya latihan mulai tanggal ini (TTTT-BB-HH)\n"
    "  --to TANGGAL      hanya latihan sampai tanggal ini (TTTT-BB-HH)\n"
    "  --lancar DETIK    jawaban benar dalam sekian detik dihitung lancar (bawaan: 3)\n"
    "  --sertifikat PERSEN  sertifikat untuk latihan selesai dengan benar sekian persen\n"
    "                    atau lebih (bawaan: 80)\n"
    "  -o, --output BERKAS  berkas laporan (bawaan: laporan.html; - untuk keluaran standar)\n"
#ifdef _WIN32
    "  --open            buka laporan di peramban sesudah ditulis\n"
#endif
    "  --help            bantuan ini\n"
    "  --version         versi program\n"
    "\n"
    "Status keluar: 0 berhasil, 1 catatan tidak terbaca atau laporan tidak tertulis,\n"
    "2 perintah salah.\n";

bool valid_date(const std::string& d) {
  int64_t ignored;
  return d.size() == 10 && parse_iso_time(d + "T00:00:00Z", ignored);
}

// A number of seconds above 0 and at most an hour ("3", "2.5", "2,5").
bool parse_threshold(std::string text, double& seconds) {
  for (char& c : text)
    if (c == ',') c = '.';
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && seconds > 0 && seconds <= 3600;
}

enum class FileRead { kRead, kMissing, kFailed };

// Reads a record file whole; never opens it for writing. Anything but a regular file (a FIFO
// that would block, a directory) is refused.
FileRead read_file(const fs::path& path, std::string& text, std::string& error) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) {
    if (ec && ec != std::errc::no_such_file_or_directory) {
      error = ec.message();
      return FileRead::kFailed;
    }
    return FileRead::kMissing;
  }
  if (!fs::is_regular_file(st)) {
    error = "bukan berkas biasa";
    return FileRead::kFailed;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "tidak bisa dibuka";
    return FileRead::kFailed;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "gagal dibaca";
    return FileRead::kFailed;
  }
  return FileRead::kRead;
}

// The day the report is made: today's local date, or the UTC date of SOURCE_DATE_EPOCH where
// that is set (for reproducible pages, as the README's pictures).
std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char buf[16] = "";
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long fixed = epoch && *epoch ? std::strtoll(epoch, &end, 10) : -1;
  const bool use_fixed = end && *end == '\0' && fixed >= 0;
  if (use_fixed) now = static_cast<std::time_t>(fixed);
#ifdef _WIN32
  if (use_fixed) gmtime_s(&local, &now);
  else localtime_s(&local, &now);
#else
  if (use_fixed) gmtime_r(&now, &local);
  else localtime_r(&now, &local);
#endif
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

}  // namespace

fs::path default_record_directory() {
#ifdef _WIN32
  // Where the program keeps it on Windows: %APPDATA%\Kalibagi, or beside a portable copy.
  return kbpc::host::user_folder().value_or(fs::path());
#endif
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "kalibagi";
  const char* home = std::getenv("HOME");
  if (home && *home && fs::path(home).is_absolute())
    return fs::path(home) / ".local" / "share" / "kalibagi";
  return {};
}

int laporan_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  fs::path record;
  bool record_given = false;
  fs::path output = "laporan.html";
  Filter filter;
  Judging judging;
  [[maybe_unused]] bool open_after = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool has_value = false;
    if (arg.rfind("--", 0) == 0) {
      std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        has_value = true;
      }
    }
    auto take = [&](std::string& into) {
      if (has_value) {
        into = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        err << "kalibagi-laporan: " << arg << " perlu nilai\n"
            << "Coba: kalibagi-laporan --help\n";
        return false;
      }
      into = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return kExitOk;
    } else if (arg == "--version") {
      out << "kalibagi-laporan " << KB_VERSION << "\n";
      return kExitOk;
#ifdef _WIN32
    } else if (arg == "--open") {
      open_after = true;
#endif
    } else if (arg == "--record") {
      if (!take(v)) return kExitUsage;
      record = v;
      record_given = true;
    } else if (arg == "--pupil") {
      if (!take(v)) return kExitUsage;
      filter.one_pupil = true;
      filter.pupil = v;
    } else if (arg == "--from" || arg == "--to") {
      if (!take(v)) return kExitUsage;
      if (!valid_date(v)) {
        err << "kalibagi-laporan: tanggal salah untuk " << arg << ": '" << v
            << "' (tulis TTTT-BB-HH, misalnya 2026-12-25)\n";
        return kExitUsage;
      }
      (arg == "--from" ? filter.from : filter.to) = v;
    } else if (arg == "--lancar") {
      if (!take(v)) return kExitUsage;
      if (!parse_threshold(v, judging.fluent_seconds)) {
        err << "kalibagi-laporan: batas lancar salah: '" << v
            << "' (tulis detik, misalnya 3 atau 2,5)\n";
        return kExitUsage;
      }
    } else if (arg == "--sertifikat") {
      if (!take(v)) return kExitUsage;
      char* end = nullptr;
      const long bar = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || !end || *end != '\0' || bar < 0 || bar > 100) {
        err << "kalibagi-laporan: batas sertifikat salah: '" << v
            << "' (tulis persen dari 0 sampai 100)\n";
        return kExitUsage;
      }
      judging.certificate_percent = static_cast<int>(bar);
    } else if (arg == "-o" || arg == "--output") {
      if (!take(v)) return kExitUsage;
      if (v.empty()) {
        err << "kalibagi-laporan: nama berkas laporan kosong\n";
        return kExitUsage;
      }
      output = v;
    } else {
      err << "kalibagi-laporan: pilihan tidak dikenal: " << args[i] << "\n"
          << "Coba: kalibagi-laporan --help\n";
      return kExitUsage;
    }
  }
  if (!filter.from.empty() && !filter.to.empty() && filter.from > filter.to) {
    err << "kalibagi-laporan: --from " << filter.from << " jatuh sesudah --to " << filter.to
        << "\n";
    return kExitUsage;
  }
  if (!record_given) {
    record = default_record_directory();
    if (record.empty()) {
      err << "kalibagi-laporan: folder catatan tidak diketahui (HOME tidak diisi); pakai "
             "--record DIR\n";
      return kExitFailed;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(record, ec)) {
    err << "kalibagi-laporan: folder catatan tidak ada: " << record.string() << "\n"
        << "(Catatan dibuat oleh kalibagi setelah latihan pertama.)\n";
    return kExitFailed;
  }

  ReportBuilder builder(filter, judging);
  for (const char* name : {kLevelFile, kAnswerFile}) {
    std::string text, error;
    switch (read_file(record / name, text, error)) {
      case FileRead::kMissing: break;
      case FileRead::kFailed:
        err << "kalibagi-laporan: " << (record / name).string() << ": " << error << "\n";
        return kExitFailed;
      case FileRead::kRead:
        if (name == kLevelFile) builder.read_level_file(text);
        else builder.read_answer_file(text);
        break;
    }
  }
  Report report = builder.finish();
  HtmlOptions options;
  options.made_on = today();
  options.source = record.string();
  options.parent_page = filter.one_pupil;
  std::string html = render_html(report, options);

  const bool to_stdout = output == "-";
  std::ostream& summary = to_stdout ? err : out;
  if (to_stdout) {
    out << html;
    out.flush();
    if (!out) {
      err << "kalibagi-laporan: laporan gagal ditulis ke keluaran standar\n";
      return kExitFailed;
    }
  } else if (std::error_code wec = kbpc::write_file_replacing(output, html)) {
    err << "kalibagi-laporan: " << output.string() << ": laporan gagal ditulis: " << wec.message()
        << "\n";
    return kExitFailed;
  }
  summary << render_summary(report);
  if (!to_stdout) summary << "Laporan ditulis ke " << output.string() << "\n";
#ifdef _WIN32
  // The Start menu's entry shows the report at once, in the browser Windows opens pages with.
  if (open_after && !to_stdout) {
    const fs::path page = fs::absolute(output, ec);
    if (reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32) {
      err << "kalibagi-laporan: " << output.string() << ": tidak dapat dibuka\n";
      return kExitFailed;
    }
  }
#endif
  return kExitOk;
}

}  // namespace kbreport
