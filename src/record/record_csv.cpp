#include "record/record_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace kbrecord {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool parse_iso_time(std::string_view t, int64_t& seconds) {
  int year, month, day, hour, minute, second;
  if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) ||
      t[7] != '-' || !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != ' ') ||
      !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
      !digits(t, 17, 2, second))
    return false;
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 60)
    return false;
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {  // fractions of a second, not written but accepted
    ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
  }
  int offset = 0;
  if (at < t.size() && t[at] == 'Z') {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    int oh, om;
    if (!digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' ||
        !digits(t, at + 4, 2, om) || oh > 23 || om > 59)
      return false;
    offset = (oh * 60 + om) * 60 * (t[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return false;
  }
  if (at != t.size()) return false;
  seconds = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) *
                86400 +
            hour * 3600 + minute * 60 + second - offset;
  return true;
}

namespace {

bool parse_int(std::string_view text, int64_t low, int64_t high, int64_t& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool parse_int(std::string_view text, int low, int high, int& value) {
  int64_t v;
  if (!parse_int(text, int64_t{low}, int64_t{high}, v)) return false;
  value = static_cast<int>(v);
  return true;
}

// Seconds as the record writes them, "12.3": digits, then a point and digits if any.
bool parse_seconds(std::string_view text, double& value) {
  std::size_t i = 0;
  int64_t whole = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && whole < 1000000000) {
    whole = whole * 10 + (text[i] - '0');
    ++i;
  }
  if (i == 0 || whole >= 1000000000) return false;
  double fraction = 0, scale = 1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t first = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (scale > 1e-9) {
        scale /= 10;
        fraction += (text[i] - '0') * scale;
      }
      ++i;
    }
    if (i == first) return false;
  }
  if (i != text.size()) return false;
  value = static_cast<double>(whole) + fraction;
  return true;
}

// Column positions by header name; -1 where a column is not there (a column not needed may be
// missing: an earlier file has no device columns).
template <std::size_t N>
struct Columns {
  std::array<int, N> at{};
  std::size_t width = 0;  // fields a row needs

  // Takes `fields` as the header when it has every column `needed` of `names`.
  bool take(const std::vector<std::string>& fields, const std::array<std::string_view, N>& names,
            const std::array<bool, N>& needed) {
    // A header starts with a column name; a row of data (a time) never does.
    std::string_view first = fields[0];
    if (first.substr(0, kBom.size()) == kBom) first.remove_prefix(kBom.size());
    if (first.empty() || first[0] < 'a' || first[0] > 'z') return false;
    std::array<int, N> found;
    found.fill(-1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string_view name = fields[i];
      if (i == 0 && name.substr(0, kBom.size()) == kBom) name.remove_prefix(kBom.size());
      for (std::size_t k = 0; k < N; ++k)
        if (found[k] < 0 && name == names[k]) found[k] = static_cast<int>(i);
    }
    for (std::size_t k = 0; k < N; ++k)
      if (needed[k] && found[k] < 0) return false;
    at = found;
    // A row needs the fields of the needed columns; those after may be missing (a row of the
    // earlier columns under a header of the new ones) and read empty.
    width = 0;
    for (std::size_t k = 0; k < N; ++k)
      if (needed[k]) width = std::max(width, static_cast<std::size_t>(found[k]) + 1);
    return true;
  }
};

bool is_blank(const std::vector<std::string>& fields) {
  return fields.size() == 1 && fields[0].empty();
}

// Reads the rows of a file whose columns are `names` (the schema's, in their order), of which
// a header must have those `needed`; `parse` gets a row's fields by the schema's column positions
// (a column the file does not have is empty).
template <std::size_t N, typename Parse>
ReadCounts read_rows(std::string_view text, const std::array<std::string_view, N>& names,
                     const std::array<bool, N>& needed, Parse parse) {
  ReadCounts counts;
  CsvReader reader(text, true);  // the writer's guard taken off each quoted field
  std::vector<std::string> fields;
  Columns<N> columns;
  std::array<std::string_view, N> row;
  while (reader.next(fields)) {
    if (is_blank(fields)) continue;
    if (!reader.malformed() && columns.take(fields, names, needed)) {  // a header, maybe again
      counts.header = true;
      continue;
    }
    bool good = counts.header && !reader.malformed() && fields.size() >= columns.width;
    if (good) {
      for (std::size_t k = 0; k < N; ++k) {
        const auto at = static_cast<std::size_t>(columns.at[k]);
        row[k] = columns.at[k] < 0 || at >= fields.size() ? std::string_view() : fields[at];
      }
      good = parse(row);
    }
    if (good) {
      ++counts.rows;
    } else {
      ++counts.damaged;
      if (reader.too_large()) {
        ++counts.too_large;  // already past its line
      } else {
        reader.resync();
      }
    }
  }
  return counts;
}

bool parse_common(std::string_view mulai, std::string_view murid, std::string_view tingkat,
                  std::string_view jenis, std::string_view susunan, std::string& out_mulai,
                  int64_t& start, std::string& out_murid, int& out_tingkat, int& out_jenis,
                  int& out_susunan) {
  if (!parse_iso_time(mulai, start) ||
      !parse_int(tingkat, kbnotes::kTingkatFirst, kbnotes::kTingkatLast, out_tingkat) ||
      !parse_int(jenis, kbnotes::kJenisHasil, kbnotes::kJenisFaktor, out_jenis) ||
      !parse_int(susunan, kbnotes::kSusunanMenurun, kbnotes::kSusunanMendatar, out_susunan))
    return false;
  out_mulai.assign(mulai);
  out_murid.assign(murid);
  return true;
}

}  // namespace

ReadCounts read_level_rows(std::string_view text,
                           const std::function<void(const LevelRow&)>& take) {
  // The columns for spreadsheets repeat mulai and detik; a file of an earlier version lacks them.
  std::array<bool, kLevelColumnCount> needed;
  needed.fill(true);
  for (std::size_t k = kLevelColumnsNeeded; k < kLevelColumnCount; ++k) needed[k] = false;
  LevelRow r;
  return read_rows(text, kLevelColumns, needed, [&](const auto& f) {
    if (!parse_common(f[kLevelMulai], f[kLevelMurid], f[kLevelTingkat], f[kLevelJenis],
                      f[kLevelSusunan], r.mulai, r.start, r.murid, r.tingkat, r.jenis, r.susunan) ||
        !parse_int(f[kLevelJumlahSoal], 1, 100000, r.jumlah_soal) ||
        !parse_int(f[kLevelDijawab], 0, r.jumlah_soal, r.dijawab) ||
        !parse_int(f[kLevelBenar], 0, r.dijawab, r.benar) ||
        !parse_seconds(f[kLevelDetik], r.detik) || f[kLevelAkhir].empty())
      return false;
    if (f[kLevelNilai].empty()) {
      r.nilai = 0;
    } else if (!parse_int(f[kLevelNilai], kbnotes::kNilaiSemua, kbnotes::kNilaiBawah, r.nilai)) {
      return false;
    }
    r.akhir.assign(f[kLevelAkhir]);
    r.perangkat.assign(f[kLevelPerangkat]);
    r.nama_perangkat.assign(f[kLevelNamaPerangkat]);
    take(r);
    return true;
  });
}

ReadCounts read_answer_rows(std::string_view text,
                            const std::function<void(const AnswerRow&)>& take) {
  // The report needs neither the time of the answer nor the number asked for, nor the columns
  // for spreadsheets (see the level file).
  std::array<bool, kAnswerColumnCount> needed;
  needed.fill(true);
  needed[kAnswerWaktu] = needed[kAnswerJawabanBenar] = false;
  for (std::size_t k = kAnswerColumnsNeeded; k < kAnswerColumnCount; ++k) needed[k] = false;
  AnswerRow r;
  constexpr int64_t kMax = 100000000;
  return read_rows(text, kAnswerColumns, needed, [&](const auto& f) {
    if (!parse_common(f[kAnswerMulai], f[kAnswerMurid], f[kAnswerTingkat], f[kAnswerJenis],
                      f[kAnswerSusunan], r.mulai, r.start, r.murid, r.tingkat, r.jenis,
                      r.susunan) ||
        !parse_int(f[kAnswerNo], 1, 100000, r.no) || !parse_seconds(f[kAnswerDetik], r.detik) ||
        !parse_int(f[kAnswerA], int64_t{0}, kMax, r.a) ||
        !parse_int(f[kAnswerB], int64_t{0}, kMax, r.b) ||
        !parse_int(f[kAnswerC], int64_t{0}, kMax, r.c))
      return false;
    if (f[kAnswerBenar] == kBenarYa) {
      r.benar = true;
    } else if (f[kAnswerBenar] == kBenarTidak) {
      r.benar = false;
    } else {
      return false;
    }
    const std::string_view op = f[kAnswerOp];
    if (op.size() == 1 && op[0] == op_symbol(kbnotes::kOpKali)) {
      if (r.a * r.b != r.c) return false;
      r.op = kbnotes::kOpKali;
    } else if (op.size() == 1 && op[0] == op_symbol(kbnotes::kOpBagi)) {
      if (r.b == 0 || r.b * r.c != r.a) return false;
      r.op = kbnotes::kOpBagi;
    } else {
      return false;
    }
    const std::string_view ditanya = f[kAnswerDitanya];
    bool known = false;
    for (int32_t place : {kbnotes::kDitanyaA, kbnotes::kDitanyaB, kbnotes::kDitanyaC}) {
      if (ditanya.size() == 1 && ditanya[0] == ditanya_letter(place)) {
        r.ditanya = place;
        known = true;
      }
    }
    if (!known) return false;
    r.soal.assign(f[kAnswerSoal]);
    r.jawaban.assign(f[kAnswerJawaban]);
    r.waktu.assign(f[kAnswerWaktu]);
    r.perangkat.assign(f[kAnswerPerangkat]);
    r.nama_perangkat.assign(f[kAnswerNamaPerangkat]);
    take(r);
    return true;
  });
}

}  // namespace kbrecord
