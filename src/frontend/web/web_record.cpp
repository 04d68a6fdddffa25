#include "frontend/web/web_record.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "record/pupils.h"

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
  const std::string f(file), r(row), h(header);
  if (!js_record_append(f.c_str(), r.c_str(), h.c_str())) {
    return std::make_error_code(std::errc::operation_not_supported);
  }
  return {};
}

std::string PageRecordSink::place(std::string_view file) const {
  return "penyimpanan peramban (" + std::string(file) + ")";
}

RunParts page_run_parts(uint32_t start_seconds_of_day) {
  RunParts parts;
  const int flags = js_record_flags();
  if (flags & kPupilGiven) {
    parts.pupil = take_string(js_record_pupil());
  } else {
    parts.class_list = kbrecord::read_class_list(take_string(js_class_list()));
  }
  parts.sink = std::make_unique<PageRecordSink>();
  parts.clock = (flags & kVirtualClock) ? kbrecord::virtual_record_clock(start_seconds_of_day)
                                        : kbrecord::local_record_clock();
  return parts;
}

}  // namespace kbfront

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
