// The record and the pupil picker on the web page: the rows of the recorder go to the page's
// storage (site/record.js keeps them in IndexedDB), the class list comes from the page (typed
// into its form, kept in the browser), and the picker runs before the drill as in the window
// (one RunComposition, run_composition.h). A level in progress is journalled synchronously in
// the page (LevelJournal), so that a page closed in the middle of it leaves its `berhenti` row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "frontend/run_composition.h"
#include "recorder/recorder.h"

namespace kbfront {

struct PageRow {
  std::string file, row, header;
};

// Hands each row to the page; the page keeps it, or counts it lost and says so in its footer.
class PageRecordSink final : public kbrecord::RecordSink {
 public:
  std::error_code append(std::string_view file, std::string_view row,
                         std::string_view header) override;
  std::string place(std::string_view file) const override;
  // While `rows` is set, rows are kept there instead of going to the page (the journal's row).
  void capture(std::vector<PageRow>* rows) { capture_ = rows; }

 private:
  std::vector<PageRow>* capture_ = nullptr;
};

// The page's run (run_composition.h), from its parameters: a pupil named in the URL (no picker),
// else the class list of the page's form; the rows to the page's storage (the sink made is
// given in `sink`). A page driven by a key script keeps the virtual PC's own time in its rows,
// as the headless runner does, so that the same keys give the same rows; any other page keeps
// the local time.
RunParts page_run_parts(uint32_t start_seconds_of_day, PageRecordSink*& sink);

// The device the page's rows name (RunParts::device): this browser's id, made once and kept by
// the page (KalibagiRecord.device()), and its label; none in a run driven by a key script.
struct PageDevice {
  std::string id, label;
};
PageDevice page_device();

// The journal of the level in progress: after each level event the recorder has taken, the row
// it would write if the run stopped there (the level's `berhenti` row) goes to the page, which
// keeps it synchronously (KalibagiRecord.journal, localStorage); once the level has come to its
// end, or the run to its own, the journal is emptied. A page closed in the middle of a level
// leaves the row behind, and the page adds it to the record at its next start. Added to the
// loop after the run's observers, so that the recorder has seen each event first.
class LevelJournal final : public RunObserver {
 public:
  LevelJournal(const kbrecord::Recorder& recorder, PageRecordSink& sink)
      : recorder_(recorder), sink_(sink) {}
  void on_trace(uint64_t frame, const kbpc::TraceEvent& event) override;
  void on_run_end(int status) override;

 private:
  void keep(const PageRow& row);
  const kbrecord::Recorder& recorder_;
  PageRecordSink& sink_;
  std::string kept_;  // the row the page holds now, "" for none
};

}  // namespace kbfront
