#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "notes/level_notes.h"
#include "record/schema.h"

namespace kbreport {

bool Filter::admits(std::string_view murid, std::string_view mulai) const {
  if (one_pupil && murid != pupil) return false;
  std::string_view date = mulai.substr(0, 10);
  if (!from.empty() && date < from) return false;
  if (!to.empty() && date > to) return false;
  return true;
}

int percent(int right, int answered) {
  if (answered <= 0) return 0;
  return static_cast<int>((int64_t{right} * 200 + answered) / (int64_t{answered} * 2));
}

ReportBuilder::ReportBuilder(Filter filter) { report_.filter = std::move(filter); }

void ReportBuilder::read_level_file(std::string_view text) {
  report_.level_file_found = true;
  kbrecord::ReadCounts c = kbrecord::read_level_rows(
      text, [this](const kbrecord::LevelRow& r) { add(r); });
  report_.level_file.rows += c.rows;
  report_.level_file.damaged += c.damaged;
  report_.level_file.header = report_.level_file.header || c.header;
}

void ReportBuilder::read_answer_file(std::string_view text) {
  report_.answer_file_found = true;
  kbrecord::ReadCounts c = kbrecord::read_answer_rows(
      text, [this](const kbrecord::AnswerRow& r) { add(r); });
  report_.answer_file.rows += c.rows;
  report_.answer_file.damaged += c.damaged;
  report_.answer_file.header = report_.answer_file.header || c.header;
}

ReportBuilder::Run& ReportBuilder::run_of(const std::string& murid, const std::string& mulai,
                                          Pupil*& pupil) {
  pupil = &pupils_[murid];
  auto [it, fresh] = pupil->run_at.try_emplace(mulai, pupil->runs.size());
  if (fresh) {
    pupil->runs.emplace_back();
    pupil->runs.back().f.mulai = mulai;
  }
  return pupil->runs[it->second];
}

void ReportBuilder::add(const kbrecord::LevelRow& r) {
  if (!report_.filter.admits(r.murid, r.mulai)) {
    ++report_.rows_filtered_out;
    return;
  }
  Pupil* pupil;
  Run& run = run_of(r.murid, r.mulai, pupil);
  RunFigures& f = run.f;
  f.start = r.start;
  f.tingkat = r.tingkat;
  f.jenis = r.jenis;
  f.susunan = r.susunan;
  f.has_level_row = true;
  f.jumlah_soal = r.jumlah_soal;
  f.nilai = r.nilai;
  f.akhir = r.akhir;
  f.seconds = r.detik;
  f.dijawab = r.dijawab;
  f.benar = r.benar;
}

namespace {

void append_number(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

}  // namespace

void ReportBuilder::add(const kbrecord::AnswerRow& r) {
  if (!report_.filter.admits(r.murid, r.mulai)) {
    ++report_.rows_filtered_out;
    return;
  }
  Pupil* pupil;
  Run& run = run_of(r.murid, r.mulai, pupil);
  if (!run.f.has_level_row && !run.has_answers) {
    run.f.start = r.start;
    run.f.tingkat = r.tingkat;
    run.f.jenis = r.jenis;
    run.f.susunan = r.susunan;
  }
  run.has_answers = true;
  ++run.answer_rows;
  run.answer_right += r.benar;
  run.answer_seconds += r.detik;

  if (r.tingkat == 1) {
    int64_t row = r.a, col = r.b;
    if (r.op == kbnotes::kOpBagi) {
      row = r.b;
      col = r.c;
    }
    if (row >= 0 && row <= 9 && col >= 0 && col <= 9) {
      Tally& t = pupil->grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      ++(r.benar ? t.right : t.wrong);
    }
  }
  key_.clear();
  append_number(key_, r.a);
  key_ += r.op == kbnotes::kOpKali ? " x " : " : ";
  append_number(key_, r.b);
  key_ += " = ";
  append_number(key_, r.c);
  Tally& t = pupil->facts[static_cast<std::size_t>(r.tingkat)][key_];
  ++(r.benar ? t.right : t.wrong);
}

namespace {

// Most missed first: more wrong answers, then a smaller share right, then the text.
bool more_missed(const MissedFact& x, const MissedFact& y) {
  if (x.wrong != y.wrong) return x.wrong > y.wrong;
  int64_t lx = int64_t{x.wrong} * y.asked, ly = int64_t{y.wrong} * x.asked;
  if (lx != ly) return lx > ly;
  return x.fact < y.fact;
}

// Names as a class list orders them: letters whatever their case, numbers by their value
// ("Murid 2" before "Murid 10"). -1, 0 or 1.
int compare_names(std::string_view x, std::string_view y) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      std::size_t i0 = i, j0 = j;
      while (i0 < x.size() && x[i0] == '0') ++i0;
      while (j0 < y.size() && y[j0] == '0') ++j0;
      std::size_t i1 = i0, j1 = j0;
      while (i1 < x.size() && digit(x[i1])) ++i1;
      while (j1 < y.size() && digit(y[j1])) ++j1;
      if (i1 - i0 != j1 - j0) return i1 - i0 < j1 - j0 ? -1 : 1;
      if (int c = x.substr(i0, i1 - i0).compare(y.substr(j0, j1 - j0))) return c < 0 ? -1 : 1;
      i = i1;
      j = j1;
      continue;
    }
    char a = lower(x[i]), b = lower(y[j]);
    if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return 0;
}

// The better of two runs of one level for a certificate: a larger share right, then more
// questions, then the later one.
bool better_run(const RunFigures& x, const RunFigures& y) {
  int64_t sx = int64_t{x.benar} * y.jumlah_soal, sy = int64_t{y.benar} * x.jumlah_soal;
  if (sx != sy) return sx > sy;
  if (x.jumlah_soal != y.jumlah_soal) return x.jumlah_soal > y.jumlah_soal;
  return x.start > y.start;
}

}  // namespace

Report ReportBuilder::finish() {
  for (auto& [name, pupil] : pupils_) {
    PupilFigures p;
    p.name = name;
    p.grid = pupil.grid;
    for (Run& run : pupil.runs) {
      RunFigures f = std::move(run.f);
      if (run.has_answers) {
        f.dijawab = run.answer_rows;
        f.benar = run.answer_right;
        if (!f.has_level_row) f.seconds = run.answer_seconds;
      }
      p.dijawab += f.dijawab;
      p.benar += f.benar;
      p.seconds += f.seconds;
      ++p.runs_at_level[static_cast<std::size_t>(f.tingkat)];
      p.runs.push_back(std::move(f));
    }
    std::sort(p.runs.begin(), p.runs.end(), [](const RunFigures& x, const RunFigures& y) {
      return x.start != y.start ? x.start < y.start : x.mulai < y.mulai;
    });
    // Certificates: per level the best run that reached its end (its level row says so).
    std::array<const RunFigures*, 5> best{};
    for (const RunFigures& f : p.runs) {
      if (!f.has_level_row || f.akhir != kbrecord::kAkhirSelesai) continue;
      const RunFigures*& b = best[static_cast<std::size_t>(f.tingkat)];
      if (!b || better_run(f, *b)) b = &f;
    }
    for (int level = 1; level <= 4; ++level) {
      if (const RunFigures* b = best[static_cast<std::size_t>(level)])
        p.certificates.push_back(
            {b->mulai, b->tingkat, b->jenis, b->susunan, b->jumlah_soal, b->benar});
    }
    std::vector<MissedFact> all;
    for (std::size_t level = 1; level <= 4; ++level) {
      std::vector<MissedFact> missed;
      for (auto& [fact, t] : pupil.facts[level])
        if (t.wrong > 0) missed.push_back({fact, t.wrong, t.asked()});
      std::sort(missed.begin(), missed.end(), more_missed);
      all.insert(all.end(), missed.begin(), missed.end());
      if (level >= 2) p.missed[level] = std::move(missed);
    }
    std::sort(all.begin(), all.end(), more_missed);
    if (all.size() > 3) all.resize(3);
    p.most_missed = std::move(all);
    report_.pupils.push_back(std::move(p));
  }
  pupils_.clear();
  std::sort(report_.pupils.begin(), report_.pupils.end(),
            [](const PupilFigures& x, const PupilFigures& y) {
              if (x.name.empty() != y.name.empty()) return y.name.empty();
              int c = compare_names(x.name, y.name);
              return c != 0 ? c < 0 : x.name < y.name;
            });
  return std::move(report_);
}

namespace {

Report report_of(std::string_view levels_csv, std::string_view answers_csv,
                 const ReportOptions& options) {
  ReportBuilder builder(options.filter);
  if (options.have_levels) builder.read_level_file(levels_csv);
  if (options.have_answers) builder.read_answer_file(answers_csv);
  return builder.finish();
}

}  // namespace

std::string report_html(std::string_view levels_csv, std::string_view answers_csv,
                        const ReportOptions& options) {
  return render_html(report_of(levels_csv, answers_csv, options),
                     {options.made_on, options.source});
}

std::string report_summary(std::string_view levels_csv, std::string_view answers_csv,
                           const ReportOptions& options) {
  return render_summary(report_of(levels_csv, answers_csv, options));
}

std::string indonesian_date(std::string_view iso) {
  static constexpr const char* kMonths[] = {"Januari",   "Februari", "Maret",    "April",
                                            "Mei",       "Juni",     "Juli",     "Agustus",
                                            "September", "Oktober",  "November", "Desember"};
  int year = 0, month = 0, day = 0;
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return std::string(iso);
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (iso[i] < '0' || iso[i] > '9') return std::string(iso);
  year = std::stoi(std::string(iso.substr(0, 4)));
  month = std::stoi(std::string(iso.substr(5, 2)));
  day = std::stoi(std::string(iso.substr(8, 2)));
  if (month < 1 || month > 12) return std::string(iso);
  return std::to_string(day) + " " + kMonths[month - 1] + " " + std::to_string(year);
}

std::string duration_text(double seconds) {
  int64_t s = static_cast<int64_t>(std::llround(seconds));
  int64_t h = s / 3600, m = s / 60 % 60, sec = s % 60;
  if (h > 0) return std::to_string(h) + " jam " + std::to_string(m) + " menit";
  if (m > 0) return std::to_string(m) + " menit " + std::to_string(sec) + " detik";
  return std::to_string(sec) + " detik";
}

const char* level_name(int tingkat) {
  switch (tingkat) {
    case 1: return "Satuan (0-9)";
    case 2: return "Puluhan (10-99)";
    case 3: return "Ratusan (100-999)";
    case 4: return "Ribuan (1000-9999)";
    default: return "?";
  }
}

const char* kind_name(int jenis) {
  return jenis == kbnotes::kJenisHasil    ? "A x B = ?"
         : jenis == kbnotes::kJenisFaktor ? "A x ? = B"
                                          : "?";
}

const char* layout_name(int susunan) {
  return susunan == kbnotes::kSusunanMenurun    ? "Menurun"
         : susunan == kbnotes::kSusunanMendatar ? "Mendatar"
                                                : "?";
}

namespace {

std::string display_name(const std::string& name) { return name.empty() ? "(tanpa nama)" : name; }

void damage_lines(std::string& out, const Report& r) {
  auto line = [&](std::string_view name, bool found, const kbrecord::ReadCounts& c) {
    const std::string file(name);
    if (!found) {
      out += "  " + file + " tidak ada.\n";
    } else if (!c.header && c.damaged == 0) {
      out += "  " + file + " kosong.\n";
    } else if (c.damaged > 0) {
      out += "  " + file + ": " + std::to_string(c.damaged) + " baris rusak dilewati.\n";
    }
  };
  line(kbrecord::kLevelFile, r.level_file_found, r.level_file);
  line(kbrecord::kAnswerFile, r.answer_file_found, r.answer_file);
}

}  // namespace

std::string render_summary(const Report& r) {
  std::string out;
  if (r.pupils.empty()) {
    out += "Belum ada hasil latihan dalam catatan";
    out += r.rows_filtered_out ? " yang cocok dengan pilihan.\n" : ".\n";
  } else {
    std::size_t width = 5;
    for (const PupilFigures& p : r.pupils) width = std::max(width, display_name(p.name).size());
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-*s  %6s  %-9s  %8s  %6s\n", static_cast<int>(width), "Murid",
                  "Main", "Tingkat", "Jawaban", "Benar");
    out += buf;
    for (const PupilFigures& p : r.pupils) {
      std::string levels;
      for (int level = 1; level <= 4; ++level)
        if (p.runs_at_level[static_cast<std::size_t>(level)])
          levels += (levels.empty() ? "" : ",") + std::to_string(level);
      std::string name = display_name(p.name);
      std::snprintf(buf, sizeof buf, "  %6zu  %-9s  %8d  %4d %%\n", p.runs.size(), levels.c_str(),
                    p.dijawab, percent(p.benar, p.dijawab));
      // Padding counts bytes; a name in UTF-8 with letters beyond ASCII gets a little less.
      out += name;
      out.append(width > name.size() ? width - name.size() : 0, ' ');
      out += buf;
    }
  }
  std::string damage;
  damage_lines(damage, r);
  if (!damage.empty()) out += "Catatan:\n" + damage;
  return out;
}

}  // namespace kbreport
