#include "report/laporan.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "host/command_line.h"
#include "host/host_files.h"
#include "host/local_clock.h"
#include "host/output.h"
#include "host/safe_write.h"
#include "host/system.h"
#include "host/user_folders.h"
#include "record/record_directory.h"
#include "record/record_output.h"
#include "record/schema.h"
#include "report/report.h"

namespace kbreport {

namespace fs = std::filesystem;

namespace {

// The usage text: the same options everywhere but --open (Windows), each system's folders named.
std::string usage() {
  const bool windows = kbhost::host_system() == kbhost::System::kWindows;
  std::string text =
      "Pemakaian: kalibagi-laporan [--record DIR] [--pupil NAMA] [--from TANGGAL] [--to TANGGAL]\n"
      "                            [--lancar DETIK] [--sertifikat PERSEN] [-o BERKAS]\n"
      "Membuat laporan hasil latihan Kalibagi (satu berkas HTML) dari catatan latihan.\n"
      "\n";
  text += windows ? "  --record DIR      folder catatan (bawaan: %APPDATA%\\Kalibagi, atau folder\n"
                    "                    program bila ada portable.txt di sana)\n"
                  : "  --record DIR      folder catatan (bawaan: $XDG_DATA_HOME/kalibagi,\n"
                    "                    yaitu ~/.local/share/kalibagi)\n";
  text +=
      "  --pupil NAMA      hanya murid ini, sebagai halaman untuk orang tua (huruf besar\n"
      "                    atau kecil dan spasi tidak dibedakan)\n"
      "  --from TANGGAL    hanya latihan mulai tanggal ini (TTTT-BB-HH)\n"
      "  --to TANGGAL      hanya latihan sampai tanggal ini (TTTT-BB-HH)\n"
      "  --lancar DETIK    jawaban benar dalam sekian detik dihitung lancar (bawaan: 3)\n"
      "  --sertifikat PERSEN  sertifikat untuk latihan selesai dengan benar sekian persen\n"
      "                    atau lebih (bawaan: 80)\n"
      "  -o, --output BERKAS  berkas laporan (bawaan: laporan.html; - untuk keluaran standar)\n";
  if (windows) text += "  --open            buka laporan di peramban sesudah ditulis\n";
  text +=
      "  --help            bantuan ini\n"
      "  --version         versi program\n"
      "\n"
      "Status keluar: 0 berhasil, 1 catatan tidak terbaca atau laporan tidak tertulis,\n"
      "2 perintah salah.\n";
  return text;
}

bool valid_date(const std::string& d) {
  int64_t ignored;
  return d.size() == 10 && kbrecord::parse_iso_time(d + "T00:00:00Z", ignored);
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
  char buf[16] = "";
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long fixed = epoch && *epoch ? std::strtoll(epoch, &end, 10) : -1;
  const bool use_fixed = end && *end == '\0' && fixed >= 0;
  std::optional<std::tm> day;
  if (use_fixed) {
    day = kbhost::utc_calendar(fixed);
  } else if (const std::optional<kbhost::LocalTime> now = kbhost::local_time_now()) {
    day = now->calendar;
  }
  const std::tm calendar = day.value_or(std::tm{});
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &calendar);
  return buf;
}

// Why the page cannot go to that place ("" when it can).
std::string output_refusal(const kbhost::OutputPlace& place) {
  switch (place.refusal) {
    case kbhost::OutputRefusal::kNone: return {};
    case kbhost::OutputRefusal::kDirectory: return "sebuah folder; beri nama berkas untuk laporan";
    case kbhost::OutputRefusal::kTrailingSlash:
      return "diakhiri garis miring; beri nama berkas untuk laporan, bukan folder";
    case kbhost::OutputRefusal::kNotAFile:
      return "bukan berkas biasa, perangkat karakter atau FIFO (tidak diubah)";
    case kbhost::OutputRefusal::kDanglingLink: return "tautan simbolik ke berkas yang tidak ada";
    case kbhost::OutputRefusal::kUnreadable: return place.error.message();
  }
  return "tidak dapat ditulis";
}

}  // namespace

int laporan_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  fs::path record;
  bool record_given = false;
  std::string output_text = "laporan.html";  // as given, for the messages
  Filter filter;
  Judging judging;
  bool open_after = false;
  kbhost::CommandLine line(args, kbhost::CommandLine::Joined::kSplit);
  while (const std::string* option = line.next()) {
    const std::string arg = *option;
    auto take = [&](std::string& into) {
      if (const std::string* given = line.value()) {
        into = *given;
        return true;
      }
      err << "kalibagi-laporan: " << arg << " perlu nilai\n"
          << "Coba: kalibagi-laporan --help\n";
      return false;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      out << usage();
      return kExitOk;
    } else if (arg == "--version") {
      out << "kalibagi-laporan " << KB_VERSION << "\n";
      return kExitOk;
    } else if (arg == "--open" && kbhost::host_system() == kbhost::System::kWindows) {
      open_after = true;
    } else if (arg == "--record") {
      if (!take(v)) return kExitUsage;
      record = kbhost::path_from_utf8(v);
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
      output_text = v;
    } else {
      err << "kalibagi-laporan: pilihan tidak dikenal: " << line.argument() << "\n"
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
    record = kbrecord::default_record_directory();
    if (record.empty()) {
      err << "kalibagi-laporan: folder catatan tidak diketahui (HOME tidak diisi); pakai "
             "--record DIR\n";
      return kExitFailed;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(record, ec)) {
    err << "kalibagi-laporan: folder catatan tidak ada: " << kbhost::utf8_from_path(record) << "\n"
        << "(Catatan dibuat oleh kalibagi setelah latihan pertama.)\n";
    return kExitFailed;
  }

  // The page goes to a file (replaced whole), a device or a FIFO, never over a folder, something
  // else or a file of the record.
  const fs::path output = kbhost::path_from_utf8(output_text);
  const bool to_stdout = output_text == "-";
  kbhost::OutputPlace place;
  if (!to_stdout) {
    place = kbhost::place_output(output);
    if (std::string why = output_refusal(place); !why.empty()) {
      err << "kalibagi-laporan: " << output_text << ": " << why << "\n";
      return kExitFailed;
    }
    if (place.way == kbhost::OutputWay::kReplace && kbrecord::is_record_file(place.path, record)) {
      err << "kalibagi-laporan: " << output_text
          << ": berkas catatan latihan, tidak ditimpa oleh laporan (pilih nama lain dengan -o)\n";
      return kExitFailed;
    }
  }

  ReportBuilder builder(filter, judging);
  for (std::string_view name : kbrecord::kFiles) {
    std::string text, error;
    switch (read_file(record / name, text, error)) {
      case FileRead::kMissing: break;
      case FileRead::kFailed:
        err << "kalibagi-laporan: " << kbhost::utf8_from_path(record / name) << ": " << error
            << "\n";
        return kExitFailed;
      case FileRead::kRead:
        if (name == kbrecord::kLevelFile) builder.read_level_file(text);
        else builder.read_answer_file(text);
        break;
    }
  }
  Report report = builder.finish();
  HtmlOptions options;
  options.made_on = today();
  options.source = kbhost::utf8_from_path(record);
  options.parent_page = filter.one_pupil;
  std::string html = render_html(report, options);

  std::ostream& summary = to_stdout ? err : out;
  if (to_stdout) {
    out << html;
    out.flush();
    if (!out) {
      err << "kalibagi-laporan: laporan gagal ditulis ke keluaran standar\n";
      return kExitFailed;
    }
  } else if (std::error_code wec = kbhost::write_output(place, html)) {
    err << "kalibagi-laporan: " << output_text << ": laporan gagal ditulis: " << wec.message()
        << "\n";
    return kExitFailed;
  }
  summary << render_summary(report);
  if (!to_stdout) summary << "Laporan ditulis ke " << output_text << "\n";
  // The Start menu's entry shows the report at once, in the browser Windows opens pages with.
  if (open_after && !to_stdout && !kbhost::open_page(output)) {
    err << "kalibagi-laporan: " << output_text << ": tidak dapat dibuka\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace kbreport
