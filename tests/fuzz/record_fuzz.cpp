// libFuzzer target: arbitrary bytes as the record's two CSV files (the input split at its
// first NUL byte: the level runs before, the answers after), read and made into the teacher's
// report. Whatever the files hold, every row is taken or counted as damaged, and nothing of
// them becomes markup: the page's one script is its own.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/report.h"

namespace {

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view levels = input.substr(0, nul);
  std::string_view answers = nul == std::string_view::npos ? std::string_view()
                                                           : input.substr(nul + 1);
  kbreport::ReportBuilder builder;
  builder.read_level_file(levels);
  builder.read_answer_file(answers);
  kbreport::Report report = builder.finish();
  std::size_t records = 0;
  for (const kbreport::PupilFigures& p : report.pupils) {
    records += p.runs.size();
    if (p.right > p.answered || p.right < 0) abort();
  }
  if (records > report.level_file.rows + report.answer_file.rows) abort();
  const std::string html = kbreport::render_html(report, {"2026-12-25", "fuzz"});
  if (count(html, "<script") != 1 || count(html, "</script") != 1 || count(html, "<img") != 0)
    abort();
  if (html.find("</html>\n") != html.size() - 8) abort();
  kbreport::render_summary(report);
  return 0;
}
