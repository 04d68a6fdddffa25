// The record of a pupil's levels and answers: two CSV files in the user's data directory, one
// row per level run and one per judged answer, appended whole as they happen. Made from the level
// events (level_events.h); a row that cannot be written never stops or slows the run, it is
// counted and told once at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/trace_events.h"
#include "record/csv.h"
#include "recorder/level_events.h"
#include "record/schema.h"

namespace kbrecord {

// The header lines of the two files (schema.h's columns), with CRLF (a new file has a UTF-8
// byte-order mark before).
std::string level_record_header();
std::string answer_record_header();

// "2026-12-25T09:30:05+07:00" for a time in seconds since 1970 shown at the given UTC offset.
std::string iso_time(int64_t unix_seconds, int utc_offset_seconds);
// Virtual ticks as seconds with one decimal, rounded: "12.3".
std::string seconds_text(int64_t ticks);
// The same in whole tenths, as a spreadsheet of any locale sums them: "123".
std::string tenths_text(int64_t ticks);
// The local date and the time of day an iso_time stamp shows: "2026-12-25" and "09:30:05" of
// "2026-12-25T09:30:05+07:00"; empty for a text that is not such a stamp.
std::string stamp_date(std::string_view stamp);
std::string stamp_time(std::string_view stamp);

// The time of an event as the record writes it, from its virtual clock tick.
using RecordClock = std::function<std::string(int64_t tick)>;
// The virtual PC's own date and time: 1 January 2026, the time of day at the start, plus the
// ticks; offset +00:00. A headless run's record is thereby the same for the same input.
RecordClock virtual_record_clock(uint32_t start_seconds_of_day);
// The host's local time now, with its UTC offset (a window or a page, which run in real time).
RecordClock local_record_clock();

// Where the rows go. The Recorder hands each row to a sink; the native one appends it to a file
// of the record's directory through the safe writer, a web page keeps it in the browser.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Appends one whole row (ending in CRLF) to the named file (kLevelFile or kAnswerFile);
  // `header` is the file's header row (without the byte-order mark) for a new
  // file.
  virtual std::error_code append(std::string_view file, std::string_view row,
                                 std::string_view header) = 0;
  // Where the named file is kept, for the user's message when a row was not kept.
  virtual std::string place(std::string_view file) const { return std::string(file); }
  // The run has ended: rows still waiting are written, waiting a little if need be. Returns how
  // many rows accepted by append() could not be kept after all, with the reason in `why`.
  virtual int finish(std::string& why) {
    why.clear();
    return 0;
  }
  // What the sink mended on the way, in one plain line for the user (empty when nothing).
  virtual std::string notice() const { return {}; }
};

// How long a sink waits at the end of a run for a lock another program holds, and how many rows
// wait in memory meanwhile (beyond them a row is not kept).
inline constexpr int kLockWaitAtEndMs = 3000;
inline constexpr std::size_t kMaxWaitingRows = 10000;

// The two files in a directory (made private, 0700, at the first row), each row appended whole
// under a lock (safe_write.h: append_whole), a new file starting with the byte-order mark and
// the header; a file whose first line is not the header is left alone (its rows are not kept). The
// lock is only tried, never waited for, so that no frame waits: while another program holds it,
// the rows wait in memory (kMaxWaitingRows) and go in order at the next row whose lock is free,
// or at finish(), which waits at most kLockWaitAtEndMs.
// With `group_may_read` (a device's folder in a class folder shared by design) the folder and the
// files are opened to the group for reading once made (0750, 0640), so that the teacher reads them.
class DirectoryRecordSink final : public RecordSink {
 public:
  explicit DirectoryRecordSink(std::filesystem::path directory, bool group_may_read = false)
      : directory_(std::move(directory)), group_may_read_(group_may_read) {}
  // Rows still waiting are written as finish() writes them.
  ~DirectoryRecordSink() override;
  DirectoryRecordSink(const DirectoryRecordSink&) = delete;
  DirectoryRecordSink& operator=(const DirectoryRecordSink&) = delete;
  std::error_code append(std::string_view file, std::string_view row,
                         std::string_view header) override;
  std::string place(std::string_view file) const override;
  int finish(std::string& why) override;
  std::string notice() const override;

 private:
  struct Waiting {
    std::string file;
    std::string header;  // with the byte-order mark
    std::string rows;    // whole rows, in order
    std::size_t count = 0;
  };
  // Appends the rows waiting for `w`'s file, under the lock only if it is free.
  std::error_code flush(Waiting& w);
  Waiting& waiting_for(std::string_view file, std::string_view header);
  // A file of a class folder shared by design opened to the group for reading, once.
  void open_to_group(const std::string& file);

  std::filesystem::path directory_;
  bool group_may_read_ = false;
  bool directory_made_ = false;
  std::vector<std::string> opened_;  // the files already opened to the group
  std::vector<Waiting> waiting_;
  std::size_t waiting_rows_ = 0;
  std::size_t rows_cut_ = 0;
  std::string cut_in_;  // the file the last cut row was removed from
};

class Recorder final : public kbpc::RunObserver {
 public:
  // The sink outlives the recorder.
  Recorder(RecordSink& sink, RecordClock clock);

  // The pupil of the rows from now on ("" for none; cleaned as a class list's names are).
  void set_pupil(std::string_view name);
  // The device every row names (device.h; "" for none, as a headless run without --device).
  void set_device(std::string_view id, std::string_view label);

  // What the run reports: the level events among its notes make the rows.
  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override;
  // The run ended: a level still going is a row that ends `berhenti`.
  void on_run_end(int status) override;

  int rows_written() const { return rows_written_; }
  int rows_lost() const { return rows_lost_; }
  // What was not kept, in one plain line for the user; empty when every row was kept.
  std::string failure_message() const;
  // Called once, at the first row not kept (a window puts it in its title).
  std::function<void()> on_first_loss;

 private:
  struct Level {
    LevelStart start;
    std::string started_at;  // the `mulai` field
    int dijawab = 0;         // counted for a level that never comes to its end note
    int benar = 0;
    int64_t last_tick = 0;
    bool esc = false;
  };

  void level_event(const LevelEvent& event);
  // Writes the row of a level still going, which will not come to its end (`berhenti`).
  void stop_level();
  void write_level_row(const Level& level, int dijawab, int benar, std::optional<int> nilai,
                       int64_t end_tick, std::string_view akhir);
  void append(std::string_view file, const std::string& row, const std::string& header);

  RecordSink& sink_;
  RecordClock clock_;
  std::string pupil_;
  std::string device_id_, device_label_;
  std::optional<Level> level_;
  std::optional<QuestionShown> question_;
  int rows_written_ = 0;
  int rows_lost_ = 0;
  std::string first_error_;
};

}  // namespace kbrecord
