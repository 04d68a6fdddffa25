#include "frontend/record.h"

#include <cstdio>
#include <ctime>
#include <type_traits>
#include <utility>

#include "frontend/pupils.h"
#include "host/local_clock.h"
#include "platform/machine.h"

namespace kbfront {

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

std::string level_record_header() {
  return "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n";
}

std::string answer_record_header() {
  return "waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,detik,a,op,"
         "b,c,ditanya\r\n";
}

std::string csv_field(std::string_view text) {
  const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                                         text[0] == '@' || text[0] == '\t' || text[0] == '\r');
  const bool quote = formula || text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quote) return std::string(text);
  std::string out = "\"";
  if (formula) out += '\'';
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string csv_row(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += csv_field(fields[i]);
  }
  row += "\r\n";
  return row;
}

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

std::string seconds_text(int64_t ticks) {
  if (ticks < 0) ticks = 0;
  const int64_t tenths = (ticks * 10 + kbpc::kPitHz / 2) / kbpc::kPitHz;
  return number(tenths / 10) + "." + number(tenths % 10);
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

void Recorder::on_trace(uint64_t /*frame*/, const kbpc::TraceEvent& event) {
  const auto* note = std::get_if<kbpc::NoteEvent>(&event);
  if (!note) return;
  if (std::optional<LevelEvent> level = read_level_note(*note)) level_event(*level);
}

void Recorder::on_run_end(int /*status*/) {
  if (level_) write_level_row(*level_, std::nullopt, level_->last_tick, "berhenti");
  level_.reset();
  question_.reset();
}

void Recorder::level_event(const LevelEvent& event) {
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, LevelStart>) {
          // A level that starts while another is going: the other never came to its end.
          if (level_) write_level_row(*level_, std::nullopt, level_->last_tick, "berhenti");
          level_ = Level{e, clock_(e.tick), 0, 0, e.tick, false};
          question_.reset();
        } else if constexpr (std::is_same_v<E, QuestionShown>) {
          question_ = e;
          if (level_) level_->last_tick = e.tick;
        } else if constexpr (std::is_same_v<E, AnswerJudged>) {
          if (!level_ || !question_ || question_->no != e.no) return;
          Level& l = *level_;
          const QuestionShown& q = *question_;
          ++l.answered;
          l.right += e.right ? 1 : 0;
          l.last_tick = e.tick;
          append(kAnswerRecordFile,
                 csv_row({clock_(e.tick), l.started_at, pupil_, number(l.start.level),
                          number(l.start.type), number(l.start.layout), number(e.no), q.text(),
                          number(q.answer), e.typed, e.right ? "ya" : "tidak",
                          seconds_text(e.tick - q.tick), number(q.a), q.multiply ? "x" : ":",
                          number(q.b), number(q.c), std::string(1, q.asked)}),
                 answer_record_header());
          question_.reset();
        } else if constexpr (std::is_same_v<E, LevelEsc>) {
          if (!level_) return;
          level_->esc = true;
          level_->last_tick = e.tick;
          question_.reset();
        } else {
          static_assert(std::is_same_v<E, LevelEnd>);
          if (!level_) return;
          write_level_row(*level_, e.band, e.tick, level_->esc ? "esc" : "selesai");
          level_.reset();
        }
      },
      event);
}

void Recorder::write_level_row(const Level& l, std::optional<int> band, int64_t end_tick,
                               const char* how) {
  append(kLevelRecordFile,
         csv_row({l.started_at, pupil_, number(l.start.level), number(l.start.type),
                  number(l.start.layout), number(l.start.questions), number(l.answered),
                  number(l.right), band ? number(*band) : "", seconds_text(end_tick - l.start.tick),
                  how}),
         level_record_header());
}

void Recorder::append(const char* file, const std::string& row, const std::string& header) {
  if (std::error_code ec = sink_.append(file, row, header)) {
    ++rows_lost_;
    if (first_error_.empty()) {
      first_error_ = sink_.place(file) + ": " + ec.message();
      if (on_first_loss) on_first_loss();
    }
    return;
  }
  ++rows_written_;
}

std::string Recorder::failure_message() const {
  if (rows_lost_ == 0) return {};
  return "the record was not kept: " + number(rows_lost_) + " of " +
         number(rows_lost_ + rows_written_) + " rows could not be written (" + first_error_ + ")";
}

}  // namespace kbfront
