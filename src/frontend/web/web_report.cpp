// The teacher's report inside the page: the results view (site/hasil.js) hands the record's two
// CSV files as kept in the browser, and the files the pupils sent, to the same report code
// kalibagi-laporan runs, and shows the page it gives.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace {

// A copy the page reads and then frees (_free).
char* to_page(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The options of the view: made_on the page's local date, "YYYY-MM-DD"; fluent_seconds the
// threshold of a fluent answer as the view's field gives it ("3", "2.5"; anything else, or
// outside 0-3600, is the default).
kbreport::ReportOptions view_options(const char* made_on, const char* fluent_seconds) {
  kbreport::ReportOptions options;
  char* end = nullptr;
  const double seconds = std::strtod(fluent_seconds, &end);
  if (end != fluent_seconds && *end == '\0' && seconds > 0 && seconds <= 3600)
    options.judging.fluent_seconds = seconds;
  options.made_on = made_on;
  return options;
}

// One source of a merged report: a name, the texts of the two files, either absent.
struct PageSource {
  std::string name;
  std::optional<std::string> levels_csv, answers_csv;
};

// The merged report of several sources, as kalibagi-laporan merges folders and files: a row that
// comes twice counted once, pupils matched whatever the case or spacing of their names.
std::string merged_report_html(const std::vector<PageSource>& sources,
                               const kbreport::ReportOptions& options) {
  std::vector<kbreport::RecordSource> all;
  all.reserve(sources.size());
  for (const PageSource& source : sources) {
    all.push_back({source.name, source.levels_csv, source.answers_csv});
  }
  return kbreport::report_html_of_sources(all, options);
}

// The sources of the next merged report, as the view adds them.
std::vector<PageSource> sources;

}  // namespace

// The report of the whole record. An empty text is a file the browser has not kept; made_on and
// fluent_seconds as view_options takes them.
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_report_html(const char* levels_csv,
                                                         const char* answers_csv,
                                                         const char* made_on,
                                                         const char* fluent_seconds) {
  kbreport::ReportOptions options = view_options(made_on, fluent_seconds);
  options.source = "penyimpanan peramban ini";
  std::string_view levels(levels_csv);
  std::string_view answers(answers_csv);
  options.have_levels = !levels.empty();
  options.have_answers = !answers.empty();
  return to_page(kbreport::report_html(levels, answers, options));
}

// A source of the merged report (kb_web_report_html_of_sources): its name, and the texts of its
// two files, each there when `have` holds its bit ("1" the level file, "2" the answer file, "3"
// both).
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_source_add(const char* name, const char* levels_csv,
                                                        const char* answers_csv, const char* have) {
  const int bits = std::atoi(have);
  PageSource source{name, std::nullopt, std::nullopt};
  if (bits & 1) source.levels_csv = levels_csv;
  if (bits & 2) source.answers_csv = answers_csv;
  sources.push_back(std::move(source));
  return to_page(std::to_string(sources.size()));
}

// The merged report of the sources added since the last one; the list is empty again after it.
extern "C" EMSCRIPTEN_KEEPALIVE char* kb_web_report_html_of_sources(const char* made_on,
                                                                    const char* fluent_seconds) {
  const std::vector<PageSource> taken = std::move(sources);
  sources.clear();
  return to_page(merged_report_html(taken, view_options(made_on, fluent_seconds)));
}
