// The record and the pupil picker on the web page: the rows of the recorder go to the page's
// storage (site/record.js keeps them in IndexedDB), the class list comes from the page (typed
// into its form, kept in the browser), and the picker runs before the drill as in the window
// (one RunComposition, run_composition.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "frontend/run_composition.h"
#include "recorder/recorder.h"

namespace kbfront {

// Hands each row to the page; the page keeps it, or counts it lost and says so in its footer.
class PageRecordSink final : public kbrecord::RecordSink {
 public:
  std::error_code append(std::string_view file, std::string_view row,
                         std::string_view header) override;
  std::string place(std::string_view file) const override;
};

// The page's run (run_composition.h), from its parameters: a pupil named in the URL (no picker),
// else the class list of the page's form; the rows to the page's storage. A page driven by a key
// script keeps the virtual PC's own time in its rows, as the headless runner does, so that the
// same keys give the same rows; any other page keeps the local time.
RunParts page_run_parts(uint32_t start_seconds_of_day);

}  // namespace kbfront
