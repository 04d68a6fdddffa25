// The teacher's report inside the page: the results view (site/hasil.js) hands the record's two
// CSV files as kept in the browser to the same report code kalibagi-laporan runs, and shows the
// page it gives.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "report/report.h"

namespace {

// A copy the page reads and then frees (_free).
char* to_page(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

// The report of the whole record. An empty text is a file the browser has not kept; made_on is
// the page's local date, "YYYY-MM-DD"; fluent_seconds the threshold of a fluent answer as the
// view's field gives it ("3", "2.5"; anything else, or outside 0-3600, is the default).
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_report_html(const char* levels_csv,
                                                         const char* answers_csv,
                                                         const char* made_on,
                                                         const char* fluent_seconds) {
  kbreport::ReportOptions options;
  char* end = nullptr;
  const double seconds = std::strtod(fluent_seconds, &end);
  if (end != fluent_seconds && *end == '\0' && seconds > 0 && seconds <= 3600)
    options.judging.fluent_seconds = seconds;
  options.made_on = made_on;
  options.source = "penyimpanan peramban ini";
  std::string_view levels(levels_csv);
  std::string_view answers(answers_csv);
  options.have_levels = !levels.empty();
  options.have_answers = !answers.empty();
  return to_page(kbreport::report_html(levels, answers, options));
}
