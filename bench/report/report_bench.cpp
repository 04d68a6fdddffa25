// The teacher's report of a large class: 40 pupils x 200 level runs of 50 questions (400,000
// answer rows, about 50 MB of CSV), from the record's text to the finished page; the same class
// from 40 devices' folders beside the one folder. The goals are
// under 2 s for the whole report and a page under 2 MB: the counters give the page's size and
// both figures as shares of those goals (below 1 is inside).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "report/laporan.h"
#include "report/report.h"

namespace {

constexpr int kPupils = 40;
constexpr int kRunsEach = 200;
constexpr int kQuestions = 50;
constexpr double kGoalSeconds = 2.0;
constexpr double kGoalBytes = 2.0 * 1024 * 1024;

struct Record {
  std::string levels, answers;
  std::size_t answer_rows = 0;
  // The same class on 40 devices, a pupil each: per device its two files with the device's
  // columns at the end, as the program writes them into the device's folder of a class folder.
  std::vector<std::string> device_levels, device_answers;
};

// A row of `line` (ending in CRLF) with the device's two columns added.
void add_on_device(std::string& into, const char* line, int device) {
  std::string_view row(line);
  row.remove_suffix(2);
  into += row;
  into += ",pc-" + std::to_string(device) + ",PC " + std::to_string(device) + "\r\n";
}

// A record as the program writes it: BOM, header, CRLF rows, every pupil playing all levels.
const Record& record() {
  static const Record r = [] {
    Record rec;
    std::mt19937 rng(22);
    rec.levels =
        "\xEF\xBB\xBFmulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,"
        "detik,akhir\r\n";
    rec.answers =
        "\xEF\xBB\xBFwaktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,"
        "jawaban,benar,detik,a,op,b,c,ditanya\r\n";
    char mulai[40], line[256];
    for (int p = 0; p < kPupils; ++p) {
      std::string name = "Murid " + std::to_string(p + 1);
      std::string& dl = rec.device_levels.emplace_back(
          "\xEF\xBB\xBFmulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir,"
          "perangkat,nama_perangkat\r\n");
      std::string& da = rec.device_answers.emplace_back(
          "\xEF\xBB\xBFwaktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,"
          "detik,a,op,b,c,ditanya,perangkat,nama_perangkat\r\n");
      for (int k = 0; k < kRunsEach; ++k) {
        const int tingkat = 1 + static_cast<int>(rng() % 4);
        const int jenis = 1 + static_cast<int>(rng() % 2);
        std::snprintf(mulai, sizeof mulai, "2026-%02d-%02dT%02d:%02d:00+07:00", 1 + k / 28 % 12,
                      1 + k % 28, 7 + p % 10, k % 60);
        int right = 0;
        for (int no = 1; no <= kQuestions; ++no) {
          int64_t b, c;
          if (tingkat == 1) {
            b = 1 + rng() % 3;
            c = 1 + rng() % 3;
          } else {
            const int64_t hi = tingkat == 2 ? 99 : tingkat == 3 ? 999 : 9999;
            b = 2 + rng() % 8;
            c = (hi / 10) / b + 1 +
                static_cast<int64_t>(rng() % static_cast<uint32_t>(hi / b - hi / 10 / b));
          }
          const bool ok = rng() % 5 != 0;
          right += ok;
          const bool division = rng() % 2;
          const int64_t a = division ? b * c : b, bb = division ? b : c, cc = division ? c : b * c;
          const int64_t typed = ok ? cc : cc + 1;
          std::snprintf(line, sizeof line,
                        "%.19s+07:00,%s,%s,%d,%d,1,%d,%lld %s %lld = ?,%lld,%lld,%s,%d.%d,%lld,%s,"
                        "%lld,%lld,c\r\n",
                        mulai, mulai, name.c_str(), tingkat, jenis, no, static_cast<long long>(a),
                        division ? ":" : "x", static_cast<long long>(bb),
                        static_cast<long long>(cc), static_cast<long long>(typed),
                        ok ? "ya" : "tidak", 2 + no % 7, no % 10, static_cast<long long>(a),
                        division ? ":" : "x", static_cast<long long>(bb),
                        static_cast<long long>(cc));
          rec.answers += line;
          add_on_device(da, line, p + 1);
          ++rec.answer_rows;
        }
        std::snprintf(line, sizeof line, "%s,%s,%d,%d,1,%d,%d,%d,%d,%d.5,selesai\r\n", mulai,
                      name.c_str(), tingkat, jenis, kQuestions, kQuestions, right,
                      right == kQuestions           ? 1
                      : right * 5 >= kQuestions * 4 ? 2
                                                    : 3,
                      200 + k);
        rec.levels += line;
        add_on_device(dl, line, p + 1);
      }
    }
    return rec;
  }();
  return r;
}

std::string make_report(const Record& rec) {
  kbreport::ReportBuilder builder;
  builder.read_level_file(rec.levels);
  builder.read_answer_file(rec.answers);
  return kbreport::render_html(builder.finish(), {"2026-12-25", "/bench"});
}

// The whole report: both files read, the figures gathered, the page made.
void BM_ClassReport(benchmark::State& state) {
  const Record& rec = record();
  std::size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::string html = make_report(rec);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = html.size();
    benchmark::DoNotOptimize(html.data());
  }
  const double per_report = seconds / static_cast<double>(state.iterations());
  state.counters["answer_rows"] = static_cast<double>(rec.answer_rows);
  state.counters["csv_MB"] = static_cast<double>(rec.levels.size() + rec.answers.size()) /
                             (1024.0 * 1024.0);
  state.counters["html_bytes"] = static_cast<double>(bytes);
  state.counters["html_of_2MB"] = static_cast<double>(bytes) / kGoalBytes;
  state.counters["s_per_report"] = per_report;
  state.counters["time_of_2s"] = per_report / kGoalSeconds;
}
BENCHMARK(BM_ClassReport)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// kalibagi-laporan itself: the record's files read from disk, the page written beside them.
void BM_CommandOnFiles(benchmark::State& state) {
  const Record& rec = record();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("kb-report-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "rec");
  std::ofstream(dir / "rec" / "catatan-tingkat.csv", std::ios::binary) << rec.levels;
  std::ofstream(dir / "rec" / "catatan-jawaban.csv", std::ios::binary) << rec.answers;
  const std::vector<std::string> args = {"--record", (dir / "rec").string(), "-o",
                                         (dir / "laporan.html").string()};
  for (auto _ : state) {
    std::ostringstream out, err;
    if (kbreport::laporan_main(args, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  state.counters["html_bytes"] = static_cast<double>(fs::file_size(dir / "laporan.html"));
  fs::remove_all(dir);
}
BENCHMARK(BM_CommandOnFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same class from 40 devices' folders of one class folder (perangkat-N/catatan-*.csv),
// merged: every row's identity kept to count a row that comes twice once, pupils matched by
// their key. Run beside BM_CommandOnFiles, the one folder of the same rows, for the ratio.
void BM_CommandOnDeviceFolders(benchmark::State& state) {
  const Record& rec = record();
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() /
                       ("kb-report-bench-devices-" + std::to_string(::getpid()));
  for (std::size_t d = 0; d < rec.device_levels.size(); ++d) {
    const fs::path device = dir / "kelas" / ("perangkat-pc-" + std::to_string(d + 1));
    fs::create_directories(device);
    std::ofstream(device / "catatan-tingkat.csv", std::ios::binary) << rec.device_levels[d];
    std::ofstream(device / "catatan-jawaban.csv", std::ios::binary) << rec.device_answers[d];
  }
  const std::vector<std::string> args = {"--record", (dir / "kelas").string(), "-o",
                                         (dir / "laporan.html").string()};
  double seconds = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    auto start = std::chrono::steady_clock::now();
    if (kbreport::laporan_main(args, out, err) != 0) state.SkipWithError(err.str().c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double per_report = seconds / static_cast<double>(state.iterations());
  state.counters["devices"] = static_cast<double>(rec.device_levels.size());
  state.counters["answer_rows"] = static_cast<double>(rec.answer_rows);
  state.counters["html_bytes"] = static_cast<double>(fs::file_size(dir / "laporan.html"));
  state.counters["s_per_report"] = per_report;
  state.counters["time_of_2s"] = per_report / kGoalSeconds;
  fs::remove_all(dir);
}
BENCHMARK(BM_CommandOnDeviceFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The answers file alone through the reader, for where the time goes.
void BM_ReadAnswers(benchmark::State& state) {
  const Record& rec = record();
  for (auto _ : state) {
    std::size_t n = 0;
    kbrecord::read_answer_rows(rec.answers, [&](const kbrecord::AnswerRow&) { ++n; });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.answers.size()));
}
BENCHMARK(BM_ReadAnswers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
