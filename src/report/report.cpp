#include "report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "record/pupils.h"
#include "record/text.h"

namespace kbreport {

bool Filter::admits(std::string_view murid, std::string_view mulai) const {
  if (one_pupil && kbrecord::pupil_key(murid) != kbrecord::pupil_key(pupil)) return false;
  std::string_view date = mulai.substr(0, 10);
  if (!from.empty() && date < from) return false;
  if (!to.empty() && date > to) return false;
  return true;
}

CellState cell_state(const SpeedTally& t, bool askable) {
  if (t.asked() == 0) return askable ? CellState::kNotAsked : CellState::kCannotAsk;
  if (t.wrong * 2 >= t.asked()) return CellState::kWrong;
  if (t.fluent * 2 > t.asked()) return CellState::kFluent;
  return CellState::kSlow;
}

int percent(int right, int answered) {
  if (answered <= 0) return 0;
  return static_cast<int>((int64_t{right} * 200 + answered) / (int64_t{answered} * 2));
}

ReportBuilder::ReportBuilder(Filter filter, Judging judging) {
  report_.filter = std::move(filter);
  report_.judging = judging;
  if (report_.filter.one_pupil) pupil_key_ = kbrecord::pupil_key(report_.filter.pupil);
}

// The filter, with the pupil's key worked out once per run of rows of one name (the rows of a
// pupil come together).
bool ReportBuilder::admits(const std::string& murid, std::string_view mulai) {
  const Filter& f = report_.filter;
  if (f.one_pupil) {
    if (!last_asked_ || murid != last_murid_) {
      last_murid_ = murid;
      last_asked_ = true;
      last_match_ = kbrecord::pupil_key(murid) == pupil_key_;
      names_seen_.try_emplace(murid, last_match_);
    }
    if (!last_match_) return false;
  }
  std::string_view date = mulai.substr(0, 10);
  if (!f.from.empty() && date < f.from) return false;
  if (!f.to.empty() && date > f.to) return false;
  return true;
}

void ReportBuilder::add_source(std::string name) { report_.sources.push_back(std::move(name)); }

const std::string& ReportBuilder::key_of(const std::string& murid) {
  if (!key_asked_ || murid != key_murid_) {
    key_murid_ = murid;
    key_ = kbrecord::pupil_key(murid);
    key_asked_ = true;
  }
  return key_;
}

bool ReportBuilder::first_time(uint64_t a, uint64_t b) {
  if (seen_.insert({a, b}).second) return true;
  ++report_.duplicate_rows;
  return false;
}

void ReportBuilder::count_device(const std::string& device, const std::string& label) {
  DeviceCount& d = devices_[device];
  ++d.rows;
  ++d.labels[label];
}

namespace {

// A row's identity: every field the record writes, as two 64-bit hashes of them (FNV-1a and a
// multiply-xorshift one, each field closed by a separator no field holds), so that 400,000 rows
// are told apart without keeping their text; two different rows sharing both is a chance of
// about n^2 / 2^129.
struct RowIdentity {
  uint64_t a = 1469598103934665603ull, b = 0x9e3779b97f4a7c15ull;
  void byte(unsigned char c) {
    a = (a ^ c) * 1099511628211ull;
    b = (b ^ c) * 0xff51afd7ed558ccdull;
    b ^= b >> 29;
  }
  RowIdentity& operator<<(std::string_view text) {
    for (char c : text) byte(static_cast<unsigned char>(c));
    byte(0x1f);
    return *this;
  }
  RowIdentity& operator<<(int64_t v) {
    for (int i = 0; i < 8; ++i)
      byte(static_cast<unsigned char>(static_cast<uint64_t>(v) >> (8 * i)));
    byte(0x1f);
    return *this;
  }
  RowIdentity& operator<<(double v) {
    return *this << static_cast<int64_t>(std::llround(v * 1000));
  }
};

}  // namespace

void ReportBuilder::read_level_file(std::string_view text) {
  report_.level_file_found = true;
  // Every text of a row as the writer would have made it: no terminal codes, no controls.
  kbrecord::ReadCounts c = kbrecord::read_level_rows(text, [this](const kbrecord::LevelRow& r) {
    RowIdentity id;
    id << std::string_view("L") << r.perangkat << r.mulai << r.murid << int64_t{r.tingkat}
       << int64_t{r.jenis} << int64_t{r.susunan} << int64_t{r.jumlah_soal} << int64_t{r.dijawab}
       << int64_t{r.benar} << int64_t{r.nilai} << r.detik << r.akhir << r.nama_perangkat;
    if (!first_time(id.a, id.b)) return;
    kbrecord::LevelRow clean = r;
    clean.murid = kbrecord::clean_pupil_name(kbrecord::clean_record_text(r.murid));
    clean.akhir = kbrecord::clean_record_text(r.akhir);
    clean.perangkat = kbrecord::clean_record_text(r.perangkat);
    clean.nama_perangkat = kbrecord::clean_record_text(r.nama_perangkat);
    add(clean);
  });
  report_.level_file.rows += c.rows;
  report_.level_file.damaged += c.damaged;
  report_.level_file.too_large += c.too_large;
  report_.level_file.header = report_.level_file.header || c.header;
}

void ReportBuilder::read_answer_file(std::string_view text) {
  report_.answer_file_found = true;
  kbrecord::ReadCounts c = kbrecord::read_answer_rows(text, [this](const kbrecord::AnswerRow& r) {
    RowIdentity id;
    id << std::string_view("J") << r.perangkat << r.mulai << r.murid << r.waktu << int64_t{r.no}
       << int64_t{r.tingkat} << int64_t{r.jenis} << int64_t{r.susunan} << r.soal << r.jawaban
       << int64_t{r.benar} << r.detik << r.a << int64_t{r.op} << r.b << r.c << int64_t{r.ditanya}
       << r.nama_perangkat;
    if (!first_time(id.a, id.b)) return;
    kbrecord::AnswerRow clean = r;
    clean.murid = kbrecord::clean_pupil_name(kbrecord::clean_record_text(r.murid));
    clean.soal = kbrecord::clean_record_text(r.soal);
    clean.jawaban = kbrecord::clean_record_text(r.jawaban);
    clean.perangkat = kbrecord::clean_record_text(r.perangkat);
    clean.nama_perangkat = kbrecord::clean_record_text(r.nama_perangkat);
    add(clean);
  });
  report_.answer_file.rows += c.rows;
  report_.answer_file.damaged += c.damaged;
  report_.answer_file.too_large += c.too_large;
  report_.answer_file.header = report_.answer_file.header || c.header;
}

ReportBuilder::Run& ReportBuilder::run_of(const std::string& murid, const std::string& device,
                                          const std::string& mulai, Pupil*& pupil) {
  pupil = &pupils_[key_of(murid)];
  ++pupil->spellings[murid];
  // A level run is its device's: two devices may start levels in the same second.
  std::string at = device;
  at += '\x1f';
  at += mulai;
  auto [it, fresh] = pupil->run_at.try_emplace(std::move(at), pupil->runs.size());
  if (fresh) {
    pupil->runs.emplace_back();
    pupil->runs.back().f.mulai = mulai;
  }
  return pupil->runs[it->second];
}

void ReportBuilder::add(const kbrecord::LevelRow& r) {
  if (!admits(r.murid, r.mulai)) {
    ++report_.rows_filtered_out;
    return;
  }
  count_device(r.perangkat, r.nama_perangkat);
  Pupil* pupil;
  Run& run = run_of(r.murid, r.perangkat, r.mulai, pupil);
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
  f.answered = r.dijawab;
  f.right = r.benar;
  f.level_right = r.benar;
}

void ReportBuilder::add(const kbrecord::AnswerRow& r) {
  if (!admits(r.murid, r.mulai)) {
    ++report_.rows_filtered_out;
    return;
  }
  count_device(r.perangkat, r.nama_perangkat);
  Pupil* pupil;
  Run& run = run_of(r.murid, r.perangkat, r.mulai, pupil);
  if (!run.f.has_level_row && !run.has_answers) {
    run.f.start = r.start;
    run.f.tingkat = r.tingkat;
    run.f.jenis = r.jenis;
    run.f.susunan = r.susunan;
  }
  const bool fluent = r.benar && r.detik <= report_.judging.fluent_seconds;
  run.has_answers = true;
  ++run.answer_rows;
  run.answer_right += r.benar;
  run.answer_fluent += fluent;
  run.answer_seconds += r.detik;
  const char op = kbrecord::op_symbol(r.op);
  (op == ':' ? run.f.has_division : run.f.has_multiplication) = true;

  auto count = [&](SpeedTally& t) { ++(fluent ? t.fluent : r.benar ? t.slow : t.wrong); };
  const Family family = family_of(op, r.a, r.b, r.c);
  // The grid: a x b in row a, column b; c : b = q in row b, column q.
  const int64_t row = op == ':' ? r.b : r.a, column = op == ':' ? r.c : r.b;
  if (row >= 1 && row <= kGridSize && column >= 1 && column <= kGridSize)
    count(pupil->grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
  FactCount& fc = pupil->facts[static_cast<std::size_t>(r.tingkat)][family];
  count(fc.t);
  if (!r.benar) {
    auto it = std::find_if(fc.typed.begin(), fc.typed.end(),
                           [&](const auto& t) { return t.first == r.jawaban; });
    if (it == fc.typed.end()) fc.typed.emplace_back(r.jawaban, 1);
    else ++it->second;
  }
}

namespace {

// Most missed first: more wrong answers, then a larger share wrong, then more pupils, then in
// numeric order.
bool more_missed(const MissedFact& x, const MissedFact& y) {
  if (x.wrong != y.wrong) return x.wrong > y.wrong;
  int64_t lx = int64_t{x.wrong} * y.asked, ly = int64_t{y.wrong} * x.asked;
  if (lx != ly) return lx > ly;
  if (x.pupils != y.pupils) return x.pupils > y.pupils;
  return family_before(x.family, y.family);
}

// Adds `from` into `into` (the same family): counts and the answers typed.
void merge_fact(MissedFact& into, const MissedFact& from) {
  into.wrong += from.wrong;
  into.slow += from.slow;
  into.asked += from.asked;
  for (const auto& entry : from.typed) {
    auto it = std::find_if(into.typed.begin(), into.typed.end(),
                           [&](const auto& t) { return t.first == entry.first; });
    if (it == into.typed.end()) into.typed.push_back(entry);
    else it->second += entry.second;
  }
}

// The families of `facts` merged (over levels, or over pupils with `count_pupils`), most missed
// first.
std::vector<MissedFact> merged(const std::vector<MissedFact>& facts, bool count_pupils) {
  std::vector<MissedFact> all;
  std::unordered_map<Family, std::size_t, FamilyHash> at;
  for (const MissedFact& f : facts) {
    auto [it, fresh] = at.try_emplace(f.family, all.size());
    if (fresh) {
      all.push_back(f);
    } else {
      merge_fact(all[it->second], f);
      if (count_pupils) all[it->second].pupils += f.pupils;
    }
  }
  std::sort(all.begin(), all.end(), more_missed);
  return all;
}

// The first `n` of `facts`.
std::vector<MissedFact> first(const std::vector<MissedFact>& facts, std::size_t n) {
  return {facts.begin(), facts.begin() + static_cast<std::ptrdiff_t>(std::min(n, facts.size()))};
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
  int64_t sx = int64_t{x.level_right} * y.jumlah_soal, sy = int64_t{y.level_right} * x.jumlah_soal;
  if (sx != sy) return sx > sy;
  if (x.jumlah_soal != y.jumlah_soal) return x.jumlah_soal > y.jumlah_soal;
  return x.start > y.start;
}

}  // namespace

Report ReportBuilder::finish() {
  const Judging& judging = report_.judging;
  std::vector<MissedFact> class_facts;
  for (auto& [key, pupil] : pupils_) {
    PupilFigures p;
    // The spelling most rows give; of as many, the first in order.
    int most = 0;
    for (const auto& [spelling, rows] : pupil.spellings) {
      if (rows > most || (rows == most && spelling < p.name)) {
        most = rows;
        p.name = spelling;
      }
    }
    p.grid = pupil.grid;
    for (Run& run : pupil.runs) {
      RunFigures f = std::move(run.f);
      if (run.has_answers) {
        f.answered = run.answer_rows;
        f.right = run.answer_right;
        f.fluent = run.answer_fluent;
        if (!f.has_level_row) f.seconds = run.answer_seconds;
        p.timed += run.answer_rows;
        p.fluent += run.answer_fluent;
      }
      p.answered += f.answered;
      p.right += f.right;
      p.seconds += f.seconds;
      ++p.runs_at_level[static_cast<std::size_t>(f.tingkat)];
      p.runs.push_back(std::move(f));
    }
    std::sort(p.runs.begin(), p.runs.end(), [](const RunFigures& x, const RunFigures& y) {
      return x.start != y.start ? x.start < y.start : x.mulai < y.mulai;
    });
    // Certificates: per level the best run that reached its end (its level row says so) with
    // at least the bar's share of its questions right.
    std::array<const RunFigures*, 5> best{};
    for (const RunFigures& f : p.runs) {
      if (!f.has_level_row || f.akhir != kbrecord::kAkhirSelesai || f.jumlah_soal <= 0) continue;
      if (int64_t{f.level_right} * 100 < int64_t{judging.certificate_percent} * f.jumlah_soal)
        continue;
      const RunFigures*& b = best[static_cast<std::size_t>(f.tingkat)];
      if (!b || better_run(f, *b)) b = &f;
    }
    for (int level = 1; level <= 4; ++level) {
      if (const RunFigures* b = best[static_cast<std::size_t>(level)]) {
        // A run without answer rows says nothing of its questions: multiplication, as asked.
        const bool division = b->has_division;
        const bool multiplication = b->has_multiplication || !division;
        p.certificates.push_back({b->mulai, b->tingkat, b->jenis, b->susunan, b->jumlah_soal,
                                  b->level_right, multiplication, division});
      }
    }
    std::vector<MissedFact> all, slow;
    for (std::size_t level = 1; level <= 4; ++level) {
      std::vector<MissedFact> missed;
      for (auto& [family, fc] : pupil.facts[level]) {
        MissedFact m{family, family_text(family), fc.t.wrong, fc.t.slow, fc.t.asked(), 1, fc.typed};
        if (fc.t.wrong > 0) missed.push_back(std::move(m));
        else if (fc.t.slow > 0) slow.push_back(std::move(m));
      }
      std::sort(missed.begin(), missed.end(), more_missed);
      all.insert(all.end(), missed.begin(), missed.end());
      p.missed[level] = std::move(missed);
    }
    std::vector<MissedFact> pupil_all = merged(all, false);
    class_facts.insert(class_facts.end(), pupil_all.begin(), pupil_all.end());
    p.most_missed = first(pupil_all, 3);
    // To practise next: the families most missed, then those right but slow (the most slow
    // answers first), five in all.
    p.practise = first(pupil_all, 5);
    std::vector<MissedFact> slow_all = merged(slow, false);
    std::stable_sort(
        slow_all.begin(), slow_all.end(), [](const MissedFact& x, const MissedFact& y) {
          return x.slow != y.slow ? x.slow > y.slow : family_before(x.family, y.family);
        });
    for (const MissedFact& s : slow_all) {
      if (p.practise.size() >= 5) break;
      if (std::none_of(p.practise.begin(), p.practise.end(),
                       [&](const MissedFact& m) { return m.family == s.family; }))
        p.practise.push_back(s);
    }
    // Who needs help: the rule of kHelpRightPercent and kHelpFluentPercent.
    if (p.answered > 0) {
      std::string why;
      if (int64_t{p.right} * 100 < int64_t{kHelpRightPercent} * p.answered)
        why = "benar " + std::to_string(percent(p.right, p.answered)) + "%";
      if (p.timed > 0 && int64_t{p.fluent} * 100 < int64_t{kHelpFluentPercent} * p.timed)
        why += (why.empty() ? "" : ", ") + std::string("lancar ") +
               std::to_string(percent(p.fluent, p.timed)) + "%";
      p.needs_help = !why.empty();
      p.help_reason = std::move(why);
    }
    report_.pupils.push_back(std::move(p));
  }
  // The class: every pupil's missed families summed, counting the pupils who missed each.
  report_.class_missed = first(merged(class_facts, true), 5);
  pupils_.clear();
  std::sort(report_.pupils.begin(), report_.pupils.end(),
            [](const PupilFigures& x, const PupilFigures& y) {
              if (x.name.empty() != y.name.empty()) return y.name.empty();
              int c = compare_names(x.name, y.name);
              return c != 0 ? c < 0 : x.name < y.name;
            });
  for (auto& [id, count] : devices_) {
    DeviceSeen d{id, {}, count.rows};
    std::size_t most = 0;
    for (const auto& [label, rows] : count.labels) {
      if (rows > most || (rows == most && label < d.label)) {
        most = rows;
        d.label = label;
      }
    }
    report_.devices.push_back(std::move(d));
  }
  std::sort(report_.devices.begin(), report_.devices.end(),
            [](const DeviceSeen& x, const DeviceSeen& y) {
              if (x.id.empty() != y.id.empty()) return y.id.empty();
              return x.label != y.label ? x.label < y.label : x.id < y.id;
            });
  devices_.clear();
  seen_.clear();
  for (auto& [name, matched] : names_seen_) {
    if (!matched) report_.other_names.push_back(name);
    report_.pupil_in_record = report_.pupil_in_record || matched;
  }
  std::sort(report_.other_names.begin(), report_.other_names.end(),
            [](const std::string& x, const std::string& y) {
              int c = compare_names(x, y);
              return c != 0 ? c < 0 : x < y;
            });
  return std::move(report_);
}

namespace {

Report report_of(std::string_view levels_csv, std::string_view answers_csv,
                 const ReportOptions& options) {
  ReportBuilder builder(options.filter, options.judging);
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

Report report_of_sources(const std::vector<RecordSource>& sources, const ReportOptions& options) {
  ReportBuilder builder(options.filter, options.judging);
  for (const RecordSource& source : sources) {
    builder.add_source(source.name);
    if (source.levels_csv) builder.read_level_file(*source.levels_csv);
    if (source.answers_csv) builder.read_answer_file(*source.answers_csv);
  }
  return builder.finish();
}

std::string report_html_of_sources(const std::vector<RecordSource>& sources,
                                   const ReportOptions& options) {
  return render_html(report_of_sources(sources, options), {options.made_on, {}});
}

std::string report_summary_of_sources(const std::vector<RecordSource>& sources,
                                      const ReportOptions& options) {
  return render_summary(report_of_sources(sources, options));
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

std::string indonesian_date_time(std::string_view iso) {
  std::string date = indonesian_date(iso);
  if (date.size() == iso.size() || iso.size() < 16 || iso[10] != 'T' || iso[13] != ':') return date;
  return date + ", " + std::string(iso.substr(11, 2)) + "." + std::string(iso.substr(14, 2));
}

std::string kind_text(int jenis, bool multiplication, bool division) {
  const char* times = jenis == 2 ? "A x ? = B" : "A x B = ?";
  const char* by = jenis == 2 ? "A : ? = B" : "A : B = ?";
  if (jenis != 1 && jenis != 2) return "?";
  if (multiplication && division) return std::string(times) + " dan " + by;
  return division ? by : times;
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
  return jenis == 1 ? "A x B = ?" : jenis == 2 ? "A x ? = B" : "?";
}

const char* layout_name(int susunan) {
  return susunan == 1 ? "Menurun" : susunan == 2 ? "Mendatar" : "?";
}

namespace {

std::string display_name(const std::string& name) { return name.empty() ? "(tanpa nama)" : name; }

void damage_lines(std::string& out, const Report& r) {
  auto line = [&](std::string_view file, bool found, const kbrecord::ReadCounts& c) {
    if (!found) {
      out += "  " + std::string(file) + " tidak ada.\n";
    } else if (!c.header && c.damaged == 0) {
      out += "  " + std::string(file) + " kosong.\n";
    } else if (c.damaged > 0) {
      out += "  " + std::string(file) + ": " + std::to_string(c.damaged) + " baris rusak dilewati" +
             (c.too_large > 0 ? " (" + std::to_string(c.too_large) + " terlalu panjang)" : "") +
             ".\n";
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
    // Columns by the width the names take on the screen, not by their bytes.
    std::size_t width = 5;
    for (const PupilFigures& p : r.pupils)
      width = std::max(width, kbrecord::display_width(display_name(p.name)));
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-*s  %6s  %-9s  %8s  %6s  %6s\n", static_cast<int>(width),
                  "Murid", "Main", "Tingkat", "Jawaban", "Benar", "Lancar");
    out += buf;
    for (const PupilFigures& p : r.pupils) {
      std::string levels;
      for (int level = 1; level <= 4; ++level)
        if (p.runs_at_level[static_cast<std::size_t>(level)])
          levels += (levels.empty() ? "" : ",") + std::to_string(level);
      std::string name = display_name(p.name);
      std::string fluent = p.timed ? std::to_string(percent(p.fluent, p.timed)) + " %" : "-";
      std::snprintf(buf, sizeof buf, "  %6zu  %-9s  %8d  %4d %%  %6s%s\n", p.runs.size(),
                    levels.c_str(), p.answered, percent(p.right, p.answered), fluent.c_str(),
                    p.needs_help ? "  perlu bantuan" : "");
      out += name;
      out.append(width - std::min(width, kbrecord::display_width(name)), ' ');
      out += buf;
    }
  }
  if (r.pupils.empty() && r.filter.one_pupil && !r.pupil_in_record) {
    out += "Tidak ada murid bernama '" + r.filter.pupil + "' dalam catatan.";
    if (r.other_names.empty()) {
      out += "\n";
    } else {
      out += " Nama dalam catatan:\n";
      for (const std::string& n : r.other_names) out += "  " + display_name(n) + "\n";
    }
  }
  std::string damage;
  damage_lines(damage, r);
  if (!damage.empty()) out += "Catatan:\n" + damage;
  if (r.sources.size() > 1 || r.devices.size() > 1 || r.duplicate_rows > 0) {
    out += "Dibaca dari " + std::to_string(r.sources.size()) + " sumber, " +
           std::to_string(r.devices.size()) + " perangkat";
    if (r.duplicate_rows > 0)
      out += "; " + std::to_string(r.duplicate_rows) + " baris ganda dihitung sekali";
    out += ".\n";
  }
  return out;
}

}  // namespace kbreport
