#include "frontend/web/web_record.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "record/pupils.h"
#include "record/record_csv.h"
#include "recorder/level_events.h"

namespace kbfront {

namespace {

// clang-format off
// The row to the page's record (KalibagiRecord.append); false when the page has no record.
EM_JS(bool, js_record_append, (const char* file, const char* row, const char* header), {
  return !!(window.KalibagiRecord &&
            KalibagiRecord.append(UTF8ToString(file), UTF8ToString(row), UTF8ToString(header)));
});
// The page's record parameters: 1 when the pupil is named in the URL (its name into a string
// the caller frees), 2 when the page keeps the virtual PC's time, and the class list's text.
EM_JS(int, js_record_flags, (), {
  const p = window.KalibagiRecord ? KalibagiRecord.params() : {};
  return (p.pupil !== null && p.pupil !== undefined ? 1 : 0) | (p.virtual_clock ? 2 : 0);
});
EM_JS(char*, js_record_pupil, (), {
  return allocateUTF8((window.KalibagiRecord && KalibagiRecord.params().pupil) || "");
});
EM_JS(char*, js_class_list, (), {
  return allocateUTF8(window.KalibagiRecord ? KalibagiRecord.classList() : "");
});
// This browser's device (KalibagiRecord.device()): its id, its label.
EM_JS(char*, js_device_id, (), {
  return allocateUTF8(window.KalibagiRecord ? KalibagiRecord.device().id : "");
});
EM_JS(char*, js_device_label, (), {
  return allocateUTF8(window.KalibagiRecord ? KalibagiRecord.device().label : "");
});
// The level in progress's row to the page's journal; an empty row empties it.
EM_JS(void, js_journal, (const char* file, const char* row, const char* header), {
  if (window.KalibagiRecord && KalibagiRecord.journal)
    KalibagiRecord.journal(UTF8ToString(file), UTF8ToString(row), UTF8ToString(header));
});
// clang-format on

std::string take_string(char* text) {
  std::string out(text ? text : "");
  std::free(text);
  return out;
}

// A copy the page reads and then frees (_free).
char* to_page(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

constexpr int kPupilGiven = 1;
constexpr int kVirtualClock = 2;

}  // namespace

std::error_code PageRecordSink::append(std::string_view file, std::string_view row,
                                       std::string_view header) {
  if (capture_) {
    capture_->push_back({std::string(file), std::string(row), std::string(header)});
    return {};
  }
  const std::string f(file), r(row), h(header);
  if (!js_record_append(f.c_str(), r.c_str(), h.c_str())) {
    return std::make_error_code(std::errc::operation_not_supported);
  }
  return {};
}

std::string PageRecordSink::place(std::string_view file) const {
  return "penyimpanan peramban (" + std::string(file) + ")";
}

RunParts page_run_parts(uint32_t start_seconds_of_day, PageRecordSink*& sink) {
  RunParts parts;
  const int flags = js_record_flags();
  if (flags & kPupilGiven) {
    parts.pupil = take_string(js_record_pupil());
  } else {
    parts.class_list = kbrecord::read_class_list(take_string(js_class_list()));
  }
  auto page_sink = std::make_unique<PageRecordSink>();
  sink = page_sink.get();
  parts.sink = std::move(page_sink);
  parts.clock = (flags & kVirtualClock) ? kbrecord::virtual_record_clock(start_seconds_of_day)
                                        : kbrecord::local_record_clock();
  // The browser's device (none for a key-script run, whose rows stay apart).
  const PageDevice device = page_device();
  parts.device = {device.id, device.label};
  return parts;
}

PageDevice page_device() { return {take_string(js_device_id()), take_string(js_device_label())}; }

void LevelJournal::on_trace(uint64_t /*frame*/, const kbpc::TraceEvent& event) {
  const auto* note = std::get_if<kbpc::NoteEvent>(&event);
  if (!note || !kbrecord::read_level_note(*note)) return;
  // The recorder's own row: a copy of it as it stands now stops its run, its rows caught.
  std::vector<PageRow> rows;
  sink_.capture(&rows);
  kbrecord::Recorder stopped(recorder_);
  stopped.on_first_loss = nullptr;
  stopped.on_run_end(0);
  sink_.capture(nullptr);
  keep(rows.empty() ? PageRow{} : rows.back());
}

// The run's own end writes the row itself.
void LevelJournal::on_run_end(int /*status*/) { keep({}); }

void LevelJournal::keep(const PageRow& row) {
  if (row.row == kept_) return;
  kept_ = row.row;
  js_journal(row.file.c_str(), row.row.c_str(), row.header.c_str());
}

}  // namespace kbfront

// The pupil of the last level row of a level file's text ("" for none): the page names the file
// it sends after them.
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_last_pupil(const char* levels_csv) {
  std::string pupil;
  kbrecord::read_level_rows(levels_csv, [&](const kbrecord::LevelRow& row) { pupil = row.murid; });
  return kbfront::to_page(pupil);
}

// The names of a class list as the program reads them, one a line (the page's form shows how
// many there are).
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_class_names(const char* text) {
  std::string out;
  for (const std::string& name : kbrecord::read_class_list(text)) {
    if (!out.empty()) out += '\n';
    out += name;
  }
  return kbfront::to_page(out);
}
