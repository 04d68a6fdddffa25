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
// the page's local date, "YYYY-MM-DD".
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_report_html(const char* levels_csv,
                                                         const char* answers_csv,
                                                         const char* made_on) {
  kbreport::ReportOptions options;
  options.made_on = made_on;
  options.source = "penyimpanan peramban ini";
  std::string_view levels(levels_csv);
  std::string_view answers(answers_csv);
  options.have_levels = !levels.empty();
  options.have_answers = !answers.empty();
  return to_page(kbreport::report_html(levels, answers, options));
}
