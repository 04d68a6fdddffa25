#include "recorder/recorder.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <type_traits>
#include <utility>

#include "host/error_text.h"
#include "host/local_clock.h"
#include "platform/machine.h"
#include "record/pupils.h"

namespace kbrecord {

namespace fs = std::filesystem;

namespace {

// 1 January 2026, 00:00:00 UTC: the virtual PC's date.
constexpr int64_t kVirtualEpoch = 1767225600;

std::string number(int64_t v) { return std::to_string(v); }

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2 ? 1 : 0;
}

}  // namespace

namespace {

// The columns' names joined with commas, ending in CRLF (no name needs quoting).
template <std::size_t N>
std::string header_of(const std::array<std::string_view, N>& columns) {
  std::string header;
  for (std::string_view name : columns) {
    if (!header.empty()) header += ',';
    header += name;
  }
  return header + "\r\n";
}

}  // namespace

std::string level_record_header() { return header_of(kLevelColumns); }

std::string answer_record_header() { return header_of(kAnswerColumns); }

std::string iso_time(int64_t unix_seconds, int utc_offset_seconds) {
  const int64_t local = unix_seconds + utc_offset_seconds;
  int64_t days = local / 86400;
  int64_t rest = local % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civil_from_days(days, y, m, d);
  const int offset = utc_offset_seconds < 0 ? -utc_offset_seconds : utc_offset_seconds;
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d%c%02d:%02d",
                static_cast<long long>(y), m, d, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                utc_offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  return text;
}

namespace {

// Virtual ticks as tenths of a second, rounded half up; nothing before 0.
int64_t tenths_of(int64_t ticks) {
  if (ticks < 0) ticks = 0;
  return (ticks * 10 + kbpc::kPitHz / 2) / kbpc::kPitHz;
}

// "YYYY-MM-DDThh:mm:ss" then the offset: the shape iso_time writes (and a reader takes).
bool is_stamp(std::string_view s) {
  static constexpr std::string_view kShape = "0000-00-00T00:00:00";
  if (s.size() < kShape.size() + 1) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == '0' ? !digit : s[i] != kShape[i]) return false;
  }
  const char zone = s[kShape.size()];
  return zone == '+' || zone == '-' || zone == 'Z';
}

}  // namespace

std::string seconds_text(int64_t ticks) {
  const int64_t tenths = tenths_of(ticks);
  return number(tenths / 10) + "." + number(tenths % 10);
}

std::string tenths_text(int64_t ticks) { return number(tenths_of(ticks)); }

std::string stamp_date(std::string_view stamp) {
  return is_stamp(stamp) ? std::string(stamp.substr(0, 10)) : std::string();
}

std::string stamp_time(std::string_view stamp) {
  return is_stamp(stamp) ? std::string(stamp.substr(11, 8)) : std::string();
}

RecordClock virtual_record_clock(uint32_t start_seconds_of_day) {
  return [start_seconds_of_day](int64_t tick) {
    return iso_time(kVirtualEpoch + start_seconds_of_day + tick / kbpc::kPitHz, 0);
  };
}

RecordClock local_record_clock() {
  return [](int64_t) {
    const std::optional<kbhost::LocalTime> now = kbhost::local_time_now();
    if (!now) return iso_time(static_cast<int64_t>(std::time(nullptr)), 0);
    return iso_time(now->seconds, now->utc_offset);
  };
}

Recorder::Recorder(RecordSink& sink, RecordClock clock) : sink_(sink), clock_(std::move(clock)) {}

void Recorder::set_pupil(std::string_view name) { pupil_ = clean_pupil_name(name); }

void Recorder::set_device(std::string_view id, std::string_view label) {
  device_id_ = id;
  device_label_ = clean_pupil_name(label);
}

void Recorder::on_trace(uint64_t /*frame*/, const kbpc::TraceEvent& event) {
  const auto* note = std::get_if<kbpc::NoteEvent>(&event);
  if (!note) return;
  if (std::optional<LevelEvent> level = read_level_note(*note)) level_event(*level);
}

void Recorder::on_run_end(int /*status*/) {
  if (level_) stop_level();
  level_.reset();
  question_.reset();
  // Rows that waited for a lock go now, or are told as not kept.
  std::string why;
  const int lost = sink_.finish(why);
  if (lost > 0) {
    rows_written_ -= lost;
    rows_lost_ += lost;
    if (first_error_.empty()) {
      first_error_ = why;
      if (on_first_loss) on_first_loss();
    }
  }
}

void Recorder::level_event(const LevelEvent& event) {
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, LevelStart>) {
          // A level that starts while another is going: the other never came to its end.
          if (level_) stop_level();
          level_ = Level{e, clock_(e.tick), 0, 0, e.tick, false};
          question_.reset();
        } else if constexpr (std::is_same_v<E, QuestionShown>) {
          question_ = e;
          if (level_) level_->last_tick = e.tick;
        } else if constexpr (std::is_same_v<E, AnswerJudged>) {
          if (!level_ || !question_ || question_->no != e.no) return;
          Level& l = *level_;
          const QuestionShown& q = *question_;
          ++l.dijawab;
          l.benar += e.benar ? 1 : 0;
          l.last_tick = e.tick;
          std::vector<std::string> f(kAnswerColumnCount);
          f[kAnswerWaktu] = clock_(e.tick);
          f[kAnswerMulai] = l.started_at;
          f[kAnswerMurid] = pupil_;
          f[kAnswerTingkat] = number(l.start.tingkat);
          f[kAnswerJenis] = number(l.start.jenis);
          f[kAnswerSusunan] = number(l.start.susunan);
          f[kAnswerNo] = number(e.no);
          f[kAnswerSoal] = q.soal();
          f[kAnswerJawabanBenar] = number(q.jawaban_benar);
          f[kAnswerJawaban] = e.jawaban;
          f[kAnswerBenar] = e.benar ? kBenarYa : kBenarTidak;
          f[kAnswerDetik] = seconds_text(e.tick - q.tick);
          f[kAnswerPersepuluhDetik] = tenths_text(e.tick - q.tick);
          f[kAnswerA] = number(q.a);
          f[kAnswerOp] = std::string(1, op_symbol(q.op));
          f[kAnswerB] = number(q.b);
          f[kAnswerC] = number(q.c);
          f[kAnswerDitanya] = std::string(1, ditanya_letter(q.ditanya));
          f[kAnswerPerangkat] = device_id_;
          f[kAnswerNamaPerangkat] = device_label_;
          f[kAnswerTanggal] = stamp_date(f[kAnswerWaktu]);
          f[kAnswerJam] = stamp_time(f[kAnswerWaktu]);
          append(kAnswerFile, csv_row(f), answer_record_header());
          question_.reset();
        } else if constexpr (std::is_same_v<E, LevelEsc>) {
          if (!level_) return;
          level_->esc = true;
          level_->last_tick = e.tick;
          question_.reset();
        } else {
          static_assert(std::is_same_v<E, LevelEnd>);
          if (!level_) return;
          // The counts are the program's own, as its result screen shows them.
          write_level_row(*level_, e.dijawab, e.benar, e.nilai, e.tick,
                          level_->esc ? kAkhirEsc : kAkhirSelesai);
          level_.reset();
        }
      },
      event);
}

void Recorder::stop_level() {
  // No end note: the answers the rows were written for.
  write_level_row(*level_, level_->dijawab, level_->benar, std::nullopt, level_->last_tick,
                  kAkhirBerhenti);
}

void Recorder::write_level_row(const Level& l, int dijawab, int benar, std::optional<int> nilai,
                               int64_t end_tick, std::string_view akhir) {
  std::vector<std::string> f(kLevelColumnCount);
  f[kLevelMulai] = l.started_at;
  f[kLevelMurid] = pupil_;
  f[kLevelTingkat] = number(l.start.tingkat);
  f[kLevelJenis] = number(l.start.jenis);
  f[kLevelSusunan] = number(l.start.susunan);
  f[kLevelJumlahSoal] = number(l.start.jumlah_soal);
  f[kLevelDijawab] = number(dijawab);
  f[kLevelBenar] = number(benar);
  f[kLevelNilai] = nilai ? number(*nilai) : "";
  f[kLevelDetik] = seconds_text(end_tick - l.start.tick);
  f[kLevelAkhir] = akhir;
  f[kLevelPerangkat] = device_id_;
  f[kLevelNamaPerangkat] = device_label_;
  f[kLevelTanggal] = stamp_date(l.started_at);
  f[kLevelJam] = stamp_time(l.started_at);
  f[kLevelPersepuluhDetik] = tenths_text(end_tick - l.start.tick);
  append(kLevelFile, csv_row(f), level_record_header());
}

void Recorder::append(std::string_view file, const std::string& row, const std::string& header) {
  if (std::error_code ec = sink_.append(file, row, header)) {
    ++rows_lost_;
    if (first_error_.empty()) {
      first_error_ = sink_.place(file) + ": " +
                     (ec == std::errc::operation_would_block
                          ? std::string("berkas sedang dikunci program lain")
                          : kbhost::error_text(ec));
      if (on_first_loss) on_first_loss();
    }
    return;
  }
  ++rows_written_;
}

std::string Recorder::failure_message() const {
  std::string text;
  if (rows_lost_ > 0) {
    text = "catatan tidak tersimpan: " + number(rows_lost_) + " dari " +
           number(rows_lost_ + rows_written_) + " baris tidak dapat ditulis (" + first_error_ + ")";
  }
  if (const std::string mended = sink_.notice(); !mended.empty()) {
    text += (text.empty() ? "" : "; ") + mended;
  }
  return text;
}

}  // namespace kbrecord
