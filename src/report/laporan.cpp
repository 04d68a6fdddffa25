#include "report/laporan.h"

#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "host/command_line.h"
#include "host/error_text.h"
#include "host/host_files.h"
#include "host/local_clock.h"
#include "host/output.h"
#include "host/safe_write.h"
#include "host/system.h"
#include "host/user_folders.h"
#include "record/record_directory.h"
#include "record/record_output.h"
#include "record/schema.h"
#include "report/record_zip.h"
#include "report/report.h"

namespace kbreport {

namespace fs = std::filesystem;

namespace {

// The usage text: the same options everywhere but --open (Windows), each system's folders named.
std::string usage() {
  const bool windows = kbhost::host_system() == kbhost::System::kWindows;
  std::string text =
      "Pemakaian: kalibagi-laporan [--record DIR]... [--pupil NAMA] [--from TANGGAL] [--to TANGGAL]\n"
      "                            [--lancar DETIK] [--sertifikat PERSEN] [-o BERKAS] [SUMBER...]\n"
      "Membuat laporan hasil latihan Kalibagi (satu berkas HTML) dari catatan latihan.\n"
      "SUMBER: folder catatan (dibaca beserta subfoldernya, misalnya satu folder per\n"
      "perangkat), berkas catatan-*.csv, atau berkas .zip kiriman halaman web. Catatan\n"
      "dari banyak sumber digabung: baris yang sama dihitung sekali, nama murid tidak\n"
      "membedakan huruf besar/kecil dan spasi.\n"
      "\n";
  text +=
      windows
          ? "  --record DIR      folder catatan, boleh berulang (bawaan: %APPDATA%\\Kalibagi\\catatan,\n"
            "                    atau folder catatan di folder program bila ada portable.txt)\n"
          : "  --record DIR      folder catatan, boleh berulang (bawaan:\n"
            "                    $XDG_DATA_HOME/kalibagi-catatan, yaitu\n"
            "                    ~/.local/share/kalibagi-catatan, dan catatan lama di\n"
            "                    ~/.local/share/kalibagi)\n";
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
      error = kbhost::error_text(ec);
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

// The sources of the report, gathered from the folders and files named.
class Sources {
 public:
  explicit Sources(std::ostream& err) : err_(err) {}

  // A folder: its own two files, then each folder below it (links not followed), in name order.
  bool add_folder(const fs::path& dir, bool recursive) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      err_ << "kalibagi-laporan: folder catatan tidak ada: " << kbhost::utf8_from_path(dir) << "\n"
           << "(Catatan dibuat oleh kalibagi setelah latihan pertama.)\n";
      return false;
    }
    RecordSource source{kbhost::utf8_from_path(dir), {}, {}};
    for (std::string_view name : kbrecord::kFiles) {
      std::optional<std::string>& into = name == kbrecord::kLevelFile ? source.levels_csv
                                                                      : source.answers_csv;
      if (!read_into(dir / name, into)) return false;
    }
    if (source.levels_csv || source.answers_csv) add(std::move(source));
    if (!recursive) return true;
    std::vector<fs::path> below;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = kbhost::utf8_from_path(it->path().filename());
      if (name == kbrecord::kLevelFile || name == kbrecord::kAnswerFile) continue;
      std::error_code kind_ec;
      const fs::file_status st = it->symlink_status(kind_ec);
      // Folders below, and the page's ZIP files among the files.
      if (fs::is_directory(st) || (fs::is_regular_file(st) && is_zip_name(name))) {
        below.push_back(it->path());
      }
    }
    if (ec) {
      err_ << "kalibagi-laporan: " << kbhost::utf8_from_path(dir) << ": " << ec.message() << "\n";
      return false;
    }
    std::sort(below.begin(), below.end());
    for (const fs::path& p : below) {
      std::error_code kind_ec;
      const bool ok = fs::is_directory(fs::symlink_status(p, kind_ec)) ? add_folder(p, true)
                                                                       : add_file(p);
      if (!ok) return false;
    }
    return true;
  }

  // A file named: one of the record's two, or a ZIP archive of the web page.
  bool add_file(const fs::path& path) {
    const std::string name = kbhost::utf8_from_path(path.filename());
    RecordSource source{kbhost::utf8_from_path(path), {}, {}};
    if (name == kbrecord::kLevelFile || name == kbrecord::kAnswerFile) {
      std::optional<std::string>& into = name == kbrecord::kLevelFile ? source.levels_csv
                                                                      : source.answers_csv;
      if (!read_into(path, into)) return false;
      if (!into) return missing(path);
      add(std::move(source));
      return true;
    }
    std::optional<std::string> bytes;
    if (!read_into(path, bytes)) return false;
    if (!bytes) return missing(path);
    if (!looks_like_zip(*bytes)) {
      err_ << "kalibagi-laporan: " << source.name << ": bukan berkas catatan ("
           << kbrecord::kLevelFile << ", " << kbrecord::kAnswerFile << " atau .zip)\n";
      return false;
    }
    std::string error;
    std::optional<ZipRecord> zip = read_record_zip(*bytes, error);
    if (!zip) {
      err_ << "kalibagi-laporan: " << source.name << ": " << error << "\n";
      return false;
    }
    source.levels_csv = std::move(zip->levels_csv);
    source.answers_csv = std::move(zip->answers_csv);
    add(std::move(source));
    return true;
  }

  // An earlier version's record: its two files alone (the folder may hold other things).
  bool add_earlier(const fs::path& dir) { return add_folder(dir, false); }

  const std::vector<RecordSource>& all() const { return sources_; }

 private:
  static bool is_zip_name(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".zip";
  }
  bool missing(const fs::path& path) {
    err_ << "kalibagi-laporan: berkas tidak ada: " << kbhost::utf8_from_path(path) << "\n";
    return false;
  }
  bool read_into(const fs::path& path, std::optional<std::string>& into) {
    // The whole record read is bounded: far beyond any class's (40 devices of 400,000 answers
    // are about 40 MB), short of what makes a small computer run out of memory.
    std::error_code size_ec;
    const std::uintmax_t size = fs::file_size(path, size_ec);
    if (!size_ec && size > kMaxRecordBytes - std::min(read_bytes_, kMaxRecordBytes)) {
      err_ << "kalibagi-laporan: " << kbhost::utf8_from_path(path)
           << ": catatan terlalu besar (semua berkas bersama paling banyak "
           << kMaxRecordBytes / (1024 * 1024) << " MiB)\n";
      return false;
    }
    std::string text, error;
    switch (read_file(path, text, error)) {
      case FileRead::kMissing: return true;
      case FileRead::kFailed:
        err_ << "kalibagi-laporan: " << kbhost::utf8_from_path(path) << ": " << error << "\n";
        return false;
      case FileRead::kRead:
        read_bytes_ += text.size();
        into = std::move(text);
        return true;
    }
    return true;
  }
  // The same file named twice (a folder and a file in it) is read once; the same rows in
  // another file are the builder's to count once.
  void add(RecordSource source) {
    if (std::find(names_.begin(), names_.end(), source.name) != names_.end()) return;
    names_.push_back(source.name);
    sources_.push_back(std::move(source));
  }

  static constexpr std::uintmax_t kMaxRecordBytes = std::uintmax_t{1024} * 1024 * 1024;

  std::ostream& err_;
  std::vector<RecordSource> sources_;
  std::vector<std::string> names_;
  std::uintmax_t read_bytes_ = 0;
};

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
  // The folders of --record and the folders and files given as arguments, in order.
  struct Named {
    fs::path path;
    bool record_option;
  };
  std::vector<Named> named;
  std::string output_text = "laporan.html";  // as given, for the messages
  Filter filter;
  Judging judging;
  bool open_after = false;
  kbhost::CommandLine line(args, kbhost::CommandLine::Joined::kSplit);
  bool only_sources = false;  // after "--": every argument is a source
  while (const std::string* option = line.next()) {
    const std::string arg = *option;
    if (only_sources) {
      named.push_back({kbhost::path_from_utf8(line.argument()), false});
      continue;
    }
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
      if (v.empty()) {
        err << "kalibagi-laporan: --record perlu nama folder\n";
        return kExitUsage;
      }
      named.push_back({kbhost::path_from_utf8(v), true});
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
    } else if (arg == "--") {
      only_sources = true;
    } else if (!arg.empty() && arg[0] != '-') {
      named.push_back({kbhost::path_from_utf8(arg), false});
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
  // The page goes to a file (replaced whole), a device or a FIFO, never over a folder, something
  // else or a file of the record (of any folder read, or any file with the record's header).
  const fs::path output = kbhost::path_from_utf8(output_text);
  const bool to_stdout = output_text == "-";
  kbhost::OutputPlace place;
  if (!to_stdout) {
    place = kbhost::place_output(output);
    if (std::string why = output_refusal(place); !why.empty()) {
      err << "kalibagi-laporan: " << output_text << ": " << why << "\n";
      return kExitFailed;
    }
    bool of_record = kbrecord::is_record_file(place.path, kbrecord::default_record_directory());
    for (const Named& n : named)
      of_record = of_record || kbrecord::is_record_file(place.path, n.path);
    if (place.way == kbhost::OutputWay::kReplace && of_record) {
      err << "kalibagi-laporan: " << output_text
          << ": berkas catatan latihan, tidak ditimpa oleh laporan (pilih nama lain dengan -o)\n";
      return kExitFailed;
    }
  }

  Sources sources(err);
  std::string shown;  // the one folder read, for the page's line; empty for several
  if (named.empty()) {
    // The user's record, and the files an earlier version kept where it put them.
    const fs::path record = kbrecord::default_record_directory();
    if (record.empty()) {
      err << "kalibagi-laporan: folder catatan tidak diketahui (HOME tidak diisi); pakai "
             "--record DIR\n";
      return kExitFailed;
    }
    const fs::path earlier = kbrecord::earlier_record_directory();
    std::error_code ec;
    const bool have_record = fs::is_directory(record, ec);
    const bool have_earlier = !earlier.empty() && fs::is_directory(earlier, ec);
    if (!have_record && !have_earlier) return sources.add_folder(record, true) ? 0 : kExitFailed;
    if (have_record && !sources.add_folder(record, true)) return kExitFailed;
    if (have_earlier && !sources.add_earlier(earlier)) return kExitFailed;
    shown = kbhost::utf8_from_path(record);
  } else {
    for (const Named& n : named) {
      std::error_code ec;
      const fs::file_status st = fs::status(n.path, ec);
      const bool ok = n.record_option || fs::is_directory(st) ? sources.add_folder(n.path, true)
                      : fs::exists(st)                        ? sources.add_file(n.path)
                                                              : false;
      if (!ok && !n.record_option && !fs::exists(st)) {
        err << "kalibagi-laporan: tidak ada: " << kbhost::utf8_from_path(n.path) << "\n";
      }
      if (!ok) return kExitFailed;
    }
    if (named.size() == 1 && named[0].record_option) shown = kbhost::utf8_from_path(named[0].path);
  }
  ReportOptions report_options;
  report_options.filter = filter;
  report_options.judging = judging;
  Report report = report_of_sources(sources.all(), report_options);
  HtmlOptions options;
  options.made_on = today();
  options.source = shown;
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
    err << "kalibagi-laporan: " << output_text
        << ": laporan gagal ditulis: " << kbhost::error_text(wec) << "\n";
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
