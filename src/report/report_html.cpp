// The report as one self-contained HTML page: no fonts, scripts or pictures from elsewhere; the
// charts, the fact grid and the program's icon are inline SVG. Every text from the record goes
// through escape(), so a name stays text whatever it holds. The page prints on A4: each pupil's
// part fills one page, as does each certificate; the grid's states differ by pattern as well as
// colour, for a printer in black and white. On a phone (390 px) nothing is wider than the
// screen: the class table becomes cards, and a fact never breaks inside.
#include <algorithm>
#include <cstdio>
#include <string>

#include "report/facts.h"
#include "report/icon_svg.h"
#include "report/report.h"

namespace kbreport {

namespace {

// Text for HTML content and attribute values alike.
void escape(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;  // U+FFFD: HTML has no NUL
      default:
        // Other control characters are not allowed in HTML text either.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') out += ' ';
        else out += c;
    }
  }
}

std::string esc(std::string_view text) {
  std::string out;
  escape(out, text);
  return out;
}

std::string num(int64_t v) { return std::to_string(v); }

std::string pct(int right, int answered) {
  return answered > 0 ? num(percent(right, answered)) + "%" : "-";
}

std::string display_name(const std::string& name) { return name.empty() ? "(tanpa nama)" : name; }

constexpr std::string_view kStyle = R"css(
:root{color-scheme:light}
*{box-sizing:border-box}
body{font-family:"DejaVu Sans",Verdana,Arial,sans-serif;color:#111;background:#fff;margin:0 auto;max-width:60rem;padding:1rem;line-height:1.4;overflow-wrap:break-word}
h1{font-size:1.6rem;margin:.2rem 0}h2{font-size:1.3rem;border-bottom:2px solid #1a3bb8;padding-bottom:.2rem;overflow-wrap:anywhere}h3{font-size:1.05rem;margin:1rem 0 .3rem}
.sampul{display:flex;gap:1rem;align-items:center}.sampul svg{width:72px;height:72px;flex:none}.sampul div{min-width:0}
code{overflow-wrap:anywhere}
.peringatan{border:2px solid #a00;padding:.5rem .8rem;margin:1rem 0;background:#fff4f4}
.bantuan{border:2px solid #1a3bb8;padding:.3rem .9rem;margin:1rem 0}.bantuan h2{margin-top:.3rem}
table{border-collapse:collapse}th,td{border:1px solid #888;padding:.25rem .5rem;text-align:left;vertical-align:top}
td.n{text-align:right;white-space:nowrap}thead th{background:#e8ecfb}
th button{font:inherit;font-weight:bold;background:none;border:0;padding:0;cursor:pointer;text-align:left}
th[aria-sort=ascending] button::after{content:" \25B2"}th[aria-sort=descending] button::after{content:" \25BC"}
dl.angka{display:grid;grid-template-columns:max-content 1fr;gap:.1rem 1rem;margin:.4rem 0}dl.angka dt{font-weight:bold}dl.angka dd{margin:0;min-width:0}
svg.grafik{width:100%;max-width:36rem;height:auto;display:block}svg.kisi{width:100%;max-width:22rem;height:auto;display:block}
.c-tidak{fill:#c8c8c8}.c-belum{fill:#fff}.c-lancar{fill:#bfe6bf}.c-lambat{fill:#ffe08a}.c-salah{fill:#f3a7a7}
svg text{font-family:"DejaVu Sans",Verdana,Arial,sans-serif}
.legenda{list-style:none;padding:0;margin:.3rem 0;display:flex;flex-wrap:wrap;gap:.2rem 1rem;font-size:.85rem}
.legenda li{white-space:nowrap}
.legenda svg{width:1.1em;height:1.1em;vertical-align:-.15em;margin-right:.3em}
.s{white-space:nowrap}
table.latihan{font-size:.85rem}table.latihan td,table.latihan th{padding:.1rem .4rem}
.duo{display:flex;flex-wrap:wrap;gap:0 1.5rem}.duo>*{flex:1 1 18rem;min-width:0}
.kisi-blok{margin:0;break-inside:avoid;page-break-inside:avoid}
.salah-daftar{display:flex;flex-wrap:wrap;gap:0 1rem}.salah-daftar>div{flex:1 1 14rem;min-width:0}
.salah-daftar h4{margin:.3rem 0 .1rem;font-size:.95rem}
ol.salah{margin:.1rem 0;padding-left:1.6rem;font-size:.9rem}
.tanda-ortu{margin-top:1.5rem;display:flex;flex-wrap:wrap;gap:1rem 2rem}.tanda-ortu div{flex:1 1 12rem;border-top:1px solid #111;padding-top:.3rem}
.sertifikat{font-size:13pt;width:180mm;max-width:100%;height:250mm;margin:2rem auto;padding:14mm;border:3mm double #111;display:flex;flex-direction:column;align-items:center;justify-content:space-between;text-align:center;break-inside:avoid;page-break-inside:avoid;overflow:hidden}
.sertifikat svg{width:45mm;height:45mm;max-width:100%}.sertifikat .judul{font-size:30pt;font-weight:bold;letter-spacing:.2em;margin:0}
.sertifikat .nama{font-size:24pt;font-weight:bold;border-bottom:1px solid #111;padding:0 1em .1em;margin:0;overflow-wrap:anywhere;max-width:100%}
.sertifikat .tingkat{font-size:16pt;font-weight:bold;margin:0}.sertifikat p{margin:0}
.sertifikat table{margin:0 auto;font-size:13pt}.sertifikat th,.sertifikat td{border:0;padding:.15rem .6rem}
.tanda{display:flex;justify-content:space-between;width:100%;font-size:12pt}.tanda div{width:40%;border-top:1px solid #111;padding-top:.3rem}
@media screen and (max-width:40rem){
body{padding:.5rem}h1{font-size:1.3rem}.sampul svg{width:48px;height:48px}
table.urut thead{display:none}table.urut,table.urut tbody,table.urut tr,table.urut td{display:block;width:100%}
table.urut tr{border:1px solid #888;margin:.5rem 0;padding:.2rem .4rem}table.urut td{border:0;padding:.1rem 0;text-align:left;white-space:normal}
table.urut td::before{content:attr(data-label) ": ";font-weight:bold}table.urut td:first-child::before{content:none}
table.urut td:first-child{font-weight:bold;font-size:1.05rem}
dl.angka{grid-template-columns:1fr}dl.angka dd{margin-bottom:.3rem}
table.latihan{font-size:.8rem;width:100%}table.latihan td.n{white-space:normal}
.sertifikat{width:auto;height:auto;padding:1rem;border-width:2mm;gap:.8rem;font-size:11pt}.sertifikat .judul{font-size:20pt;letter-spacing:.1em}.sertifikat .nama{font-size:16pt}.sertifikat .tingkat{font-size:13pt}.sertifikat table{font-size:11pt}.sertifikat svg{width:30mm;height:30mm}
}
@page{size:A4;margin:12mm}
@media print{body{max-width:none;padding:0;font-size:9.5pt;line-height:1.3}h2{font-size:13pt;margin:0 0 .2rem}h3{font-size:10.5pt;margin:.5rem 0 .2rem}
.murid,.orang-tua+.orang-tua,.sertifikat{break-before:page;page-break-before:always}.murid,.orang-tua{break-inside:avoid;page-break-inside:avoid}
.sertifikat{margin:0 auto}.layar{display:none}thead th,.peringatan{background:none}
dl.angka{grid-template-columns:max-content 1fr max-content 1fr;font-size:9pt;margin:.2rem 0}svg.kisi{max-width:68mm}
.orang-tua svg.grafik{max-width:125mm}.duo{flex-wrap:nowrap}.duo>.kisi-blok{flex:0 0 70mm}.grafik-blok>div:first-child{flex:0 0 100mm}.legenda{font-size:8pt;margin:.1rem 0}
ol.salah{font-size:8pt}table.latihan{font-size:7.5pt}table.latihan td:first-child{white-space:nowrap}.salah-daftar h4{font-size:8.5pt;margin:.15rem 0 0}.daftar-salah h3{margin:.3rem 0 0}.daftar-salah p{margin:.1rem 0}figcaption{font-size:8pt}}
)css";

// Sorting of the class table by a click on a column's title. The table reads the same without
// it, in the order of the pupils' names.
constexpr std::string_view kScript = R"js(
document.querySelectorAll("table.urut").forEach(function(t){
var hs=t.tHead.rows[0].cells;Array.prototype.forEach.call(hs,function(h,i){
var b=document.createElement("button");b.type="button";b.textContent=h.textContent;h.textContent="";h.appendChild(b);
b.addEventListener("click",function(){var up=h.getAttribute("aria-sort")!=="ascending";
Array.prototype.forEach.call(hs,function(o){o.removeAttribute("aria-sort")});h.setAttribute("aria-sort",up?"ascending":"descending");
var body=t.tBodies[0],rows=Array.prototype.slice.call(body.rows);rows.sort(function(x,y){
var a=x.cells[i].getAttribute("data-k"),c=y.cells[i].getAttribute("data-k");
var d=h.hasAttribute("data-angka")?Number(a)-Number(c):a.localeCompare(c,"id",{numeric:true});return up?d:-d});
rows.forEach(function(r){body.appendChild(r)})})})});
document.querySelectorAll(".layar").forEach(function(e){e.hidden=false});
)js";

// The icon's drawing without its outer <svg> element, and its viewBox.
struct Icon {
  std::string body;
  std::string view_box = "0 0 256 256";
};

Icon icon() {
  std::string_view svg = kIconSvg;
  Icon i;
  std::size_t open = svg.find("<svg");
  std::size_t open_end = open == std::string_view::npos ? open : svg.find('>', open);
  std::size_t close = svg.rfind("</svg>");
  if (open_end == std::string_view::npos || close == std::string_view::npos || close < open_end)
    return i;
  std::string_view tag = svg.substr(open, open_end - open);
  std::size_t vb = tag.find("viewBox=\"");
  if (vb != std::string_view::npos) {
    std::size_t end = tag.find('"', vb + 9);
    if (end != std::string_view::npos) i.view_box = std::string(tag.substr(vb + 9, end - vb - 9));
  }
  i.body = std::string(svg.substr(open_end + 1, close - open_end - 1));
  return i;
}

// Which files and devices the report read: the page says where its figures come from.
void sources_read(std::string& out, const Report& r) {
  // One folder is named in the line above; devices once some row names one.
  const bool many = r.sources.size() > 1;
  const bool named_devices = std::any_of(r.devices.begin(), r.devices.end(),
                                         [](const DeviceSeen& d) { return !d.id.empty(); });
  if (!many && !named_devices && r.duplicate_rows == 0) return;
  out += "<div class=\"sumber\">";
  if (many) {
    out += "<p>Dibaca dari " + num(static_cast<int64_t>(r.sources.size())) +
           " sumber:</p>\n<ul class=\"sumber-berkas\">";
    for (const std::string& name : r.sources) out += "<li><code>" + esc(name) + "</code></li>";
    out += "</ul>\n";
  }
  if (named_devices) {
    out += "<p>Perangkat:</p>\n<ul class=\"perangkat\">";
    for (const DeviceSeen& d : r.devices) {
      out += "<li>";
      if (d.id.empty()) {
        out += "(catatan lama, tanpa nama perangkat)";
      } else {
        out += esc(d.label.empty() ? std::string("(tanpa nama)") : d.label) + " <code>" +
               esc(d.id) + "</code>";
      }
      out += ": " + num(static_cast<int64_t>(d.rows)) + " baris</li>";
    }
    out += "</ul>\n";
  }
  if (r.duplicate_rows > 0) {
    out += "<p>" + num(static_cast<int64_t>(r.duplicate_rows)) +
           " baris yang sama datang lebih dari sekali dan dihitung sekali.</p>\n";
  }
  out += "</div>\n";
}

void notices(std::string& out, const Report& r) {
  std::string items;
  auto file = [&](std::string_view name_view, bool found, const kbrecord::ReadCounts& c) {
    const std::string name(name_view);
    if (!found) {
      items += std::string("<li>Berkas <code>") + name + "</code> tidak ditemukan.</li>";
    } else if (!c.header && c.damaged == 0) {
      items += std::string("<li>Berkas <code>") + name + "</code> kosong.</li>";
    } else if (!c.header) {
      items += std::string("<li>Berkas <code>") + name +
               "</code> tidak bisa dibaca: baris judul kolomnya tidak ada. " +
               num(static_cast<int64_t>(c.damaged)) + " baris dilewati.</li>";
    } else if (c.damaged > 0) {
      items += std::string("<li>Berkas <code>") + name +
               "</code>: " + num(static_cast<int64_t>(c.damaged)) + " baris rusak dilewati.</li>";
    }
  };
  file(kbrecord::kLevelFile, r.level_file_found, r.level_file);
  file(kbrecord::kAnswerFile, r.answer_file_found, r.answer_file);
  if (r.pupils.empty())
    items += r.rows_filtered_out ? "<li>Tidak ada latihan yang cocok dengan pilihan murid dan "
                                   "tanggal.</li>"
                                 : "<li>Belum ada hasil latihan dalam catatan.</li>";
  if (!items.empty())
    out += "<div class=\"peringatan\" role=\"note\"><ul>" + items + "</ul></div>\n";
}

// The grid states: CSS class, the word for the key and tests, the pattern over the colour.
struct StateLook {
  const char* css;
  const char* word;
  const char* pattern;  // "" for none
  const char* key;
};
StateLook look(CellState s) {
  switch (s) {
    case CellState::kCannotAsk:
      return {"c-tidak", "tidak", "kb-silang", "tidak ditanya di tingkat mana pun"};
    case CellState::kNotAsked: return {"c-belum", "belum", "", "belum ditanya"};
    case CellState::kFluent: return {"c-lancar", "lancar", "", "lancar"};
    case CellState::kSlow: return {"c-lambat", "lambat", "kb-titik", "benar tapi lambat"};
    case CellState::kWrong:
      return {"c-salah", "salah", "kb-arsir", "sering salah (separuh atau lebih)"};
  }
  return {"c-belum", "belum", "", ""};
}

std::string seconds_text(double s) {
  char buf[32];
  if (s == static_cast<double>(static_cast<int64_t>(s)))
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(s));
  else std::snprintf(buf, sizeof buf, "%.1f", s);
  std::string t = buf;
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

// A family's facts, each kept whole on a line ("6 x 7 = 42", "7 x 6 = 42").
std::string facts_html(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t comma = text.find(", ", at);
    std::string_view one = std::string_view(text).substr(
        at, comma == std::string::npos ? std::string::npos : comma - at);
    out += "<span class=\"s\">" + esc(one) + "</span>";
    if (comma == std::string::npos) break;
    out += ", ";
    at = comma + 2;
  }
  return out;
}

// "salah 3 dari 4; jawaban: 41, 48 (2x)".
std::string missed_html(const MissedFact& m) {
  std::string out = "salah " + num(m.wrong) + " dari " + num(m.asked);
  if (!m.typed.empty()) {
    out += "; jawaban: ";
    for (std::size_t i = 0; i < m.typed.size(); ++i) {
      const auto& [typed, n] = m.typed[i];
      out += (i ? ", " : "") + std::string("<span class=\"s\">") +
             (typed.empty() ? std::string("(kosong)") : esc(typed)) +
             (n > 1 ? " (" + num(n) + "&times;)" : std::string()) + "</span>";
    }
  }
  return out;
}

void help_section(std::string& out, const Report& r, std::size_t first_index) {
  const std::string limit = seconds_text(r.judging.fluent_seconds);
  out +=
      "<section class=\"bantuan\" aria-labelledby=\"judul-bantuan\">\n<h2 id=\"judul-bantuan\">"
      "Perlu bantuan</h2>\n<p>Seorang murid perlu bantuan bila jawabannya yang benar di bawah " +
      num(kHelpRightPercent) + "%, atau jawabannya yang lancar (benar dalam " + limit +
      " detik) di bawah " + num(kHelpFluentPercent) + "% dari semua jawabannya.</p>\n";
  std::string names;
  std::size_t index = first_index;
  for (const PupilFigures& p : r.pupils) {
    if (p.needs_help)
      names += "<li><a href=\"#murid-" + num(static_cast<int64_t>(index)) + "\">" +
               esc(display_name(p.name)) + "</a>: " + esc(p.help_reason) + "</li>";
    ++index;
  }
  out +=
      names.empty()
          ? std::string(
                "<p class=\"murid-bantuan\">Tidak ada murid yang perlu bantuan menurut aturan ini.</p>\n")
          : "<ul class=\"murid-bantuan\">" + names + "</ul>\n";
  out += "<h3>Fakta yang paling sering salah di kelas</h3>\n";
  if (r.class_missed.empty()) {
    out += "<p>Belum ada jawaban yang salah.</p>\n";
  } else {
    out += "<ol class=\"salah kelas-salah\">";
    for (const MissedFact& m : r.class_missed)
      out += "<li>" + facts_html(m.fact) + ": salah " + num(m.wrong) + " dari " + num(m.asked) +
             ", oleh " + num(m.pupils) + " murid</li>";
    out += "</ol>\n";
  }
  out += "</section>\n";
}

void class_table(std::string& out, const Report& r) {
  out +=
      "<section class=\"kelas\" aria-labelledby=\"judul-kelas\">\n"
      "<h2 id=\"judul-kelas\">Ringkasan kelas</h2>\n"
      "<p class=\"layar\" hidden>Klik judul kolom untuk mengurutkan tabel.</p>\n"
      "<table class=\"urut\">\n<thead><tr><th scope=\"col\">Murid</th>"
      "<th scope=\"col\" data-angka=\"\">Latihan</th><th scope=\"col\" data-angka=\"\">"
      "Soal dijawab</th><th scope=\"col\" data-angka=\"\">Benar</th><th scope=\"col\" "
      "data-angka=\"\">Lancar</th><th scope=\"col\" "
      "data-angka=\"\">Waktu</th><th scope=\"col\">Terakhir</th><th scope=\"col\">"
      "Paling sering salah</th></tr></thead>\n<tbody>\n";
  std::size_t index = 0;
  for (const PupilFigures& p : r.pupils) {
    ++index;
    std::string name = esc(display_name(p.name));
    out += "<tr><td data-k=\"" + name + "\" data-label=\"Murid\"><a href=\"#murid-" +
           num(static_cast<int64_t>(index)) + "\">" + name + "</a></td>";
    out += "<td class=\"n\" data-label=\"Latihan\" data-k=\"" +
           num(static_cast<int64_t>(p.runs.size())) + "\">" +
           num(static_cast<int64_t>(p.runs.size())) + "</td>";
    out += "<td class=\"n\" data-label=\"Soal dijawab\" data-k=\"" + num(p.answered) + "\">" +
           num(p.answered) + "</td>";
    // Sorted by the exact share (per ten thousand), shown in whole per cent.
    int64_t share = p.answered ? int64_t{p.right} * 10000 / p.answered : -1;
    out += "<td class=\"n\" data-label=\"Benar\" data-k=\"" + num(share) + "\">" +
           pct(p.right, p.answered) + "</td>";
    int64_t fluent = p.timed ? int64_t{p.fluent} * 10000 / p.timed : -1;
    out += "<td class=\"n\" data-label=\"Lancar\" data-k=\"" + num(fluent) + "\">" +
           pct(p.fluent, p.timed) + "</td>";
    out += "<td class=\"n\" data-label=\"Waktu\" data-k=\"" + num(static_cast<int64_t>(p.seconds)) +
           "\">" + esc(duration_text(p.seconds)) + "</td>";
    const RunFigures* last = p.last_run();
    out += "<td data-label=\"Terakhir\" data-k=\"" + (last ? esc(last->mulai) : std::string()) +
           "\">" +
           (last ? esc(indonesian_date(last->mulai)) + ", tingkat " + num(last->tingkat)
                 : std::string("-")) +
           "</td><td data-label=\"Paling sering salah\" data-k=\"";
    std::string facts;
    for (const MissedFact& f : p.most_missed)
      facts += (facts.empty() ? "" : "; ") + facts_html(f.fact) + " (" + num(f.wrong) + "&times;)";
    out += (p.most_missed.empty() ? std::string() : esc(p.most_missed[0].fact)) + "\">" +
           (facts.empty() ? std::string("-") : facts) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</section>\n";
}

// The levels' look in the chart: colour, dashes and marker, so that they tell apart in black
// and white as well.
constexpr const char* kLevelColour[5] = {"", "#1a3bb8", "#b35900", "#1e7b1e", "#8a1a8a"};
constexpr const char* kLevelDash[5] = {"", "", "6 3", "2 2", "8 3 2 3"};

std::string marker(int level, int x, int y, bool hollow, int size = 4) {
  const std::string fill = hollow ? "#fff" : kLevelColour[level];
  const std::string stroke = std::string(" fill=\"") + fill + "\" stroke=\"" + kLevelColour[level] +
                             "\" stroke-width=\"1.5\"";
  switch (level) {
    case 2:
      return "<rect x=\"" + num(x - size) + "\" y=\"" + num(y - size) + "\" width=\"" +
             num(2 * size) + "\" height=\"" + num(2 * size) + "\"" + stroke;
    case 3:
      return "<polygon points=\"" + num(x) + "," + num(y - size - 1) + " " + num(x + size + 1) +
             "," + num(y + size) + " " + num(x - size - 1) + "," + num(y + size) + "\"" + stroke;
    case 4:
      return "<polygon points=\"" + num(x) + "," + num(y - size - 1) + " " + num(x + size + 1) +
             "," + num(y) + " " + num(x) + "," + num(y + size + 1) + " " + num(x - size - 1) + "," +
             num(y) + "\"" + stroke;
    default:
      return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(size) + "\"" + stroke;
  }
}

std::string short_date_time(std::string_view iso) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "Mei", "Jun",
                                            "Jul", "Agu", "Sep", "Okt", "Nov", "Des"};
  if (iso.size() < 16 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T') return std::string(iso);
  int month = (iso[5] - '0') * 10 + (iso[6] - '0');
  int day = (iso[8] - '0') * 10 + (iso[9] - '0');
  if (month < 1 || month > 12) return std::string(iso);
  return num(day) + " " + kMonths[month - 1] + " " + std::string(iso.substr(11, 2)) + "." +
         std::string(iso.substr(14, 2));
}

// Per run its share right as the result screen counted it (right of all the level's questions,
// unanswered ones not right), one series per level; a hollow marker beside each: the share
// fluent. The x axis is the runs in the order they were played, dated below.
void run_chart(std::string& out, const PupilFigures& p) {
  std::vector<const RunFigures*> runs;
  for (const RunFigures& f : p.runs)
    if (f.questions() > 0) runs.push_back(&f);
  if (runs.empty()) {
    out += "<p>Belum ada jawaban.</p>\n";
    return;
  }
  constexpr int kW = 360, kH = 196, kLeft = 38, kRight = 10, kTop = 10, kBottom = 42;
  constexpr int kPlotW = kW - kLeft - kRight, kPlotH = kH - kTop - kBottom;
  const RunFigures& first = *runs.front();
  const RunFigures& last = *runs.back();
  out += "<svg class=\"grafik\" viewBox=\"0 0 " + num(kW) + " " + num(kH) +
         "\" role=\"img\" aria-label=\"Persentase benar per latihan menurut tingkat, " +
         num(static_cast<int64_t>(runs.size())) + " latihan dari " +
         esc(indonesian_date_time(first.mulai)) + " sampai " +
         esc(indonesian_date_time(last.mulai)) + "\">\n";
  for (int level : {0, 20, 40, 60, 80, 100}) {
    int y = kTop + kPlotH - level * kPlotH / 100;
    out += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(y) + "\" x2=\"" + num(kW - kRight) +
           "\" y2=\"" + num(y) + "\" stroke=\"#bbb\" stroke-width=\"1\"" +
           (level == 60 || level == 80 ? " stroke-dasharray=\"4 4\"" : "") + "/>";
    out += "<text x=\"" + num(kLeft - 5) + "\" y=\"" + num(y + 4) +
           "\" font-size=\"11\" text-anchor=\"end\">" + num(level) + "%</text>\n";
  }
  auto x_of = [&](std::size_t i) {
    return runs.size() == 1 ? kLeft + kPlotW / 2
                            : kLeft + 6 + static_cast<int>(i * (kPlotW - 12) / (runs.size() - 1));
  };
  auto y_of = [&](int part, int whole) {
    return kTop + kPlotH - static_cast<int>(int64_t{part} * kPlotH / whole);
  };
  const bool dots = runs.size() <= 80;
  for (int level = 1; level <= 4; ++level) {
    std::string points;
    std::string marks;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const RunFigures& f = *runs[i];
      if (f.tingkat != level) continue;
      const int x = x_of(i), y = y_of(f.screen_right(), f.questions());
      points += (points.empty() ? "" : " ") + num(x) + "," + num(y);
      if (!dots) continue;
      marks += "<g class=\"titik\" data-tingkat=\"" + num(level) + "\" data-benar=\"" +
               num(percent(f.screen_right(), f.questions())) + "\" data-lancar=\"" +
               num(percent(f.fluent, f.questions())) + "\">" + marker(level, x, y, false) +
               "><title>" + esc(indonesian_date_time(f.mulai)) + ", tingkat " + num(level) +
               ": benar " + num(f.screen_right()) + " dari " + num(f.questions()) +
               " soal, lancar " + num(f.fluent) + "</title></" +
               (level == 1   ? "circle"
                : level == 2 ? "rect"
                             : "polygon") +
               ">" + marker(level, x + 7, y_of(f.fluent, f.questions()), true, 3) + "/></g>";
    }
    if (points.empty()) continue;
    out += "<polyline fill=\"none\" stroke=\"" + std::string(kLevelColour[level]) +
           "\" stroke-width=\"2\"" +
           (*kLevelDash[level] ? std::string(" stroke-dasharray=\"") + kLevelDash[level] + "\""
                               : "") +
           " points=\"" + points + "\"/>\n" + marks + "\n";
  }
  // Dates: the first and the last run, and the middle one between them.
  std::vector<std::size_t> ticks = {0};
  if (runs.size() > 2) ticks.push_back(runs.size() / 2);
  if (runs.size() > 1) ticks.push_back(runs.size() - 1);
  for (std::size_t i : ticks) {
    const char* anchor = i == 0 && runs.size() > 1                 ? "start"
                         : i + 1 == runs.size() && runs.size() > 1 ? "end"
                                                                   : "middle";
    int x = x_of(i);
    out += "<line x1=\"" + num(x) + "\" y1=\"" + num(kTop + kPlotH) + "\" x2=\"" + num(x) +
           "\" y2=\"" + num(kTop + kPlotH + 4) + "\" stroke=\"#666\"/><text x=\"" +
           num(i == 0 && runs.size() > 1                 ? x - 6
               : i + 1 == runs.size() && runs.size() > 1 ? x + 6
                                                         : x) +
           "\" y=\"" + num(kTop + kPlotH + 17) + "\" font-size=\"11\" text-anchor=\"" + anchor +
           "\">" + esc(short_date_time(runs[i]->mulai)) + "</text>";
  }
  out += "<text x=\"" + num(kLeft + kPlotW / 2) + "\" y=\"" + num(kH - 6) +
         "\" font-size=\"11\" text-anchor=\"middle\">latihan ke-1 sampai ke-" +
         num(static_cast<int64_t>(runs.size())) + ", urut waktu</text>\n</svg>\n";
  // The key: the levels there are, and the hollow marker.
  out += "<ul class=\"legenda\">";
  for (int level = 1; level <= 4; ++level) {
    if (std::none_of(runs.begin(), runs.end(),
                     [&](const RunFigures* f) { return f->tingkat == level; }))
      continue;
    out += "<li><svg viewBox=\"0 0 12 12\" aria-hidden=\"true\">" + marker(level, 6, 6, false) +
           "/></svg>Tingkat " + num(level) + "</li>";
  }
  out += "<li><svg viewBox=\"0 0 12 12\" aria-hidden=\"true\">" + marker(1, 6, 6, true) +
         "/></svg>lancar (di samping)</li></ul>\n";
}

// The last runs as a table: when, which level, the share right as the result screen counted
// it, and the share fluent.
void run_table(std::string& out, const PupilFigures& p) {
  constexpr std::size_t kShown = 8;
  std::vector<const RunFigures*> runs;
  for (const RunFigures& f : p.runs)
    if (f.questions() > 0) runs.push_back(&f);
  if (runs.empty()) return;
  const std::size_t from = runs.size() > kShown ? runs.size() - kShown : 0;
  out += std::string("<table class=\"latihan\"><caption>") +
         (from ? num(static_cast<int64_t>(kShown)) + " latihan terakhir" : std::string("Latihan")) +
         "</caption><thead><tr><th scope=\"col\">Waktu</th><th scope=\"col\">Tingkat</th>"
         "<th scope=\"col\">Benar</th><th scope=\"col\">Lancar</th></tr></thead><tbody>";
  for (std::size_t i = from; i < runs.size(); ++i) {
    const RunFigures& f = *runs[i];
    std::string end = f.akhir == kbrecord::kAkhirEsc        ? " (Esc)"
                      : f.akhir == kbrecord::kAkhirBerhenti ? " (terhenti)"
                                                            : "";
    out += "<tr><td>" + esc(indonesian_date_time(f.mulai)) + "</td><td class=\"n\">" +
           num(f.tingkat) + "</td><td class=\"n\">" + num(f.screen_right()) + "/" +
           num(f.questions()) + " (" + pct(f.screen_right(), f.questions()) + ")" + esc(end) +
           "</td><td class=\"n\">" + pct(f.fluent, f.questions()) + "</td></tr>";
  }
  out += "</tbody></table>\n";
}

// The facts a x b for a and b from 1 to 9 over every level that asks them: each cell right of
// asked, its state (fluent, right but slow, wrong) by colour and pattern; cells no level asks
// apart from those not asked yet. The key stays with the grid (one block on paper).
void fact_grid(std::string& out, const PupilFigures& p, const Judging& judging) {
  bool any = false;
  for (const auto& row : p.grid)
    for (const SpeedTally& t : row) any = any || t.asked() > 0;
  if (!any) return;
  constexpr int kCell = 34, kHead = 26, kSize = kHead + kGridSize * kCell + 2;
  const std::string limit = seconds_text(judging.fluent_seconds);
  out += "<figure class=\"kisi-blok\">\n<h3>Tabel perkalian 1-9</h3>\n";
  out += "<svg class=\"kisi\" viewBox=\"0 0 " + num(kSize) + " " + num(kSize) +
         "\" role=\"img\" aria-label=\"Tabel perkalian 1 sampai 9, semua tingkat\">\n";
  out += "<text x=\"" + num(kHead / 2) + "\" y=\"" + num(kHead / 2 + 5) +
         "\" font-size=\"14\" text-anchor=\"middle\">&times;</text>";
  for (int i = 1; i <= kGridSize; ++i) {
    int mid = kHead + (i - 1) * kCell + kCell / 2;
    out += "<text x=\"" + num(mid) + "\" y=\"" + num(kHead / 2 + 6) +
           "\" font-size=\"14\" font-weight=\"bold\" text-anchor=\"middle\">" + num(i) +
           "</text><text x=\"" + num(kHead / 2) + "\" y=\"" + num(mid + 5) +
           "\" font-size=\"14\" font-weight=\"bold\" text-anchor=\"middle\">" + num(i) + "</text>";
  }
  out += "\n";
  for (int a = 1; a <= kGridSize; ++a) {
    for (int b = 1; b <= kGridSize; ++b) {
      const SpeedTally& t = p.grid[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
      const CellState state = cell_state(t, grid_cell_levels(a, b) != 0);
      const StateLook l = look(state);
      int x = kHead + (b - 1) * kCell, y = kHead + (a - 1) * kCell;
      const std::string box = "x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(kCell) +
                              "\" height=\"" + num(kCell) + "\"";
      out += "<rect " + box + " class=\"" + l.css + "\" data-keadaan=\"" + l.word +
             "\" data-sel=\"" + num(a) + "x" + num(b) + "\" stroke=\"#666\"/>";
      if (*l.pattern) out += "<rect " + box + " fill=\"url(#" + l.pattern + ")\"/>";
      if (t.asked() > 0)
        out += "<text data-sel=\"" + num(a) + "x" + num(b) + "\" x=\"" + num(x + kCell / 2) +
               "\" y=\"" + num(y + kCell / 2 + 5) + "\" font-size=\"12\" text-anchor=\"middle\">" +
               num(t.right()) + "/" + num(t.asked()) + "<title>" + num(a) + " x " + num(b) + ": " +
               num(t.right()) + " benar dari " + num(t.asked()) + ", " + num(t.fluent) + " dalam " +
               limit + " detik</title></text>";
    }
    out += "\n";
  }
  out += "</svg>\n<figcaption><ul class=\"legenda\">";
  for (CellState s : {CellState::kFluent, CellState::kSlow, CellState::kWrong, CellState::kNotAsked,
                      CellState::kCannotAsk}) {
    const StateLook l = look(s);
    out += std::string(
               "<li><svg viewBox=\"0 0 10 10\" aria-hidden=\"true\"><rect width=\"10\" "
               "height=\"10\" class=\"") +
           l.css + "\" stroke=\"#666\"/>";
    if (*l.pattern)
      out += std::string("<rect width=\"10\" height=\"10\" fill=\"url(#") + l.pattern + ")\"/>";
    out += std::string("</svg>") + l.key + "</li>";
  }
  out += "</ul>\nSel: benar/ditanya. Lancar: lebih dari separuh jawabannya benar dalam " + limit +
         " detik. Pembagian a : b = c dihitung pada b x c (baris pembagi, kolom hasil "
         "bagi).</figcaption>\n</figure>\n";
}

void missed_lists(std::string& out, const PupilFigures& p) {
  constexpr std::size_t kShown = 4;
  std::string lists;
  for (int level = 1; level <= 4; ++level) {
    const std::vector<MissedFact>& missed = p.missed[static_cast<std::size_t>(level)];
    if (p.runs_at_level[static_cast<std::size_t>(level)] == 0) continue;
    lists += "<h3>Salah, tingkat " + num(level) + " (" + level_name(level) + ")</h3>\n";
    if (missed.empty()) {
      lists += "<p>Tidak ada soal yang salah.</p>\n";
      continue;
    }
    lists += "<div class=\"salah-daftar\">";
    for (char op : {'x', ':'}) {
      std::vector<const MissedFact*> of;
      for (const MissedFact& m : missed)
        if (m.family.op == op) of.push_back(&m);
      if (of.empty()) continue;
      lists += std::string("<div data-op=\"") + (op == 'x' ? "x" : ":") + "\"><h4>" +
               (op == 'x' ? "Perkalian" : "Pembagian") + "</h4><ol class=\"salah\">";
      for (std::size_t i = 0; i < of.size() && i < kShown; ++i)
        lists += "<li>" + facts_html(of[i]->fact) + ": " + missed_html(*of[i]) + "</li>";
      lists += "</ol>";
      if (of.size() > kShown)
        lists += "<p>dan " + num(static_cast<int64_t>(of.size() - kShown)) + " lainnya.</p>";
      lists += "</div>";
    }
    lists += "</div>\n";
  }
  out += "<div class=\"daftar-salah\">" + lists + "</div>\n";
}

void figures(std::string& out, const PupilFigures& p, const Judging& judging) {
  out += "<dl class=\"angka\">";
  std::string levels;
  for (int level = 1; level <= 4; ++level) {
    int n = p.runs_at_level[static_cast<std::size_t>(level)];
    if (n)
      levels += (levels.empty() ? "" : ", ") + std::string("tingkat ") + num(level) + ": " +
                num(n) + "&times;";
  }
  out += "<dt>Latihan</dt><dd>" + num(static_cast<int64_t>(p.runs.size())) + " (" + levels +
         ")</dd>";
  out += "<dt>Soal dijawab</dt><dd>" + num(p.answered) + "</dd>";
  out += "<dt>Benar</dt><dd>" + num(p.right) + " (" + pct(p.right, p.answered) + ")</dd>";
  out += "<dt>Lancar</dt><dd>" + num(p.fluent) + " (" + pct(p.fluent, p.timed) + "), benar dalam " +
         seconds_text(judging.fluent_seconds) + " detik</dd>";
  out += "<dt>Waktu latihan</dt><dd>" + esc(duration_text(p.seconds)) + "</dd>";
  if (const RunFigures* last = p.last_run())
    out += "<dt>Terakhir</dt><dd>" + esc(indonesian_date_time(last->mulai)) + ", tingkat " +
           num(last->tingkat) + ", " + num(last->screen_right()) + " dari " +
           num(last->questions()) + " benar</dd>";
  out += "</dl>\n";
}

void pupil_section(std::string& out, const PupilFigures& p, std::size_t index,
                   const Judging& judging) {
  std::string name = esc(display_name(p.name));
  out += "<section class=\"murid\" id=\"murid-" + num(static_cast<int64_t>(index)) +
         "\" aria-label=\"" + name + "\">\n<h2>" + name +
         (p.needs_help ? " <small>(perlu bantuan: " + esc(p.help_reason) + ")</small>"
                       : std::string()) +
         "</h2>\n";
  figures(out, p, judging);
  out += "<h3>Persentase benar per latihan</h3>\n<div class=\"duo grafik-blok\"><div>\n";
  run_chart(out, p);
  out += "</div><div>\n";
  run_table(out, p);
  out += "</div></div>\n<div class=\"duo\">\n";
  fact_grid(out, p, judging);
  missed_lists(out, p);
  out += "</div>\n</section>\n";
}

// A pupil's page for the parents: one A4 page.
void parent_section(std::string& out, const PupilFigures& p, std::size_t index,
                    const Judging& judging) {
  std::string name = esc(display_name(p.name));
  out += "<section class=\"orang-tua\" id=\"murid-" + num(static_cast<int64_t>(index)) +
         "\" aria-label=\"" + name + "\">\n<h2>" + name + "</h2>\n";
  figures(out, p, judging);
  out += "<h3>Persentase benar per latihan</h3>\n";
  run_chart(out, p);
  out += "<h3>Lima fakta untuk dilatih berikutnya</h3>\n";
  if (p.practise.empty()) {
    out += "<p>Semua fakta yang ditanya sudah benar dan lancar.</p>\n";
  } else {
    out += "<ol class=\"latih\">";
    for (const MissedFact& m : p.practise)
      out += "<li>" + facts_html(m.fact) + ": " +
             (m.wrong > 0 ? missed_html(m)
                          : "benar tapi lambat " + num(m.slow) + " dari " + num(m.asked)) +
             "</li>";
    out += "</ol>\n";
  }
  out +=
      "<p>Berlatih sebentar setiap hari (10 menit) lebih membantu daripada sekali lama.</p>\n"
      "<div class=\"tanda-ortu\"><div>Tanda tangan orang tua</div><div>Tanggal</div></div>\n"
      "</section>\n";
}

void certificate(std::string& out, const PupilFigures& p, const Certificate& c, const Icon& icon) {
  std::string name = esc(p.name);
  const char* practice = c.multiplication && c.division ? "perkalian dan pembagian"
                         : c.division                   ? "pembagian"
                                                        : "perkalian";
  out += "<section class=\"sertifikat\" aria-label=\"Sertifikat " + name + ", tingkat " +
         num(c.tingkat) + "\">\n<svg viewBox=\"" + esc(icon.view_box) +
         "\" role=\"img\" aria-label=\"Ikon Kalibagi\"><use href=\"#kb-ikon\"/></svg>\n"
         "<p class=\"judul\">SERTIFIKAT</p>\n<p>diberikan kepada</p>\n<p class=\"nama\">" +
         name + "</p>\n<p>yang telah menyelesaikan latihan " + practice +
         " Kalibagi</p>\n"
         "<p class=\"tingkat\">Tingkat " +
         num(c.tingkat) + ": " + level_name(c.tingkat) + "</p>\n<table><tbody>";
  out += std::string("<tr><th scope=\"row\">Jenis pertanyaan</th><td>") +
         esc(kind_text(c.jenis, c.multiplication, c.division)) +
         "</td></tr><tr><th scope=\"row\">Susunan</th><td>" + layout_name(c.susunan) +
         "</td></tr><tr><th scope=\"row\">Jumlah soal</th><td>" + num(c.questions) +
         "</td></tr><tr><th scope=\"row\">Jawaban benar</th><td>" + num(c.right) + " (" +
         pct(c.right, c.questions) + ")</td></tr><tr><th scope=\"row\">Tanggal</th><td>" +
         esc(indonesian_date(c.mulai)) + "</td></tr></tbody></table>\n";
  out += "<div class=\"tanda\"><div>Guru</div><div>Orang tua</div></div>\n</section>\n";
}

}  // namespace

std::string render_html(const Report& r, const HtmlOptions& options) {
  const Icon ic = icon();
  std::string out;
  out.reserve(64 * 1024 + r.pupils.size() * 16 * 1024);
  out +=
      "<!DOCTYPE html>\n<html lang=\"id\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Laporan Kalibagi</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
  // The icon once, for every certificate to use; the grid's patterns.
  out +=
      "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">"
      "<defs><symbol id=\"kb-ikon\" viewBox=\"" +
      esc(ic.view_box) + "\">" + ic.body +
      "</symbol><pattern id=\"kb-arsir\" width=\"5\" height=\"5\" "
      "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\"><line x1=\"0\" "
      "y1=\"0\" x2=\"0\" y2=\"5\" stroke=\"#000\" stroke-width=\"1.4\" opacity=\"0.55\"/></pattern>"
      "<pattern id=\"kb-titik\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\">"
      "<circle cx=\"2.5\" cy=\"2.5\" r=\"0.9\" fill=\"#000\" opacity=\"0.6\"/></pattern>"
      "<pattern id=\"kb-silang\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\">"
      "<path d=\"M0 0L6 6M6 0L0 6\" stroke=\"#555\" stroke-width=\"0.8\"/></pattern>"
      "</defs></svg>\n";
  out += "<header class=\"sampul\"><svg viewBox=\"" + esc(ic.view_box) +
         "\" aria-hidden=\"true\"><use href=\"#kb-ikon\"/></svg><div>\n"
         "<h1>Laporan Hasil Latihan Kalibagi</h1>\n<p>";
  if (!options.made_on.empty()) out += "Dibuat " + esc(indonesian_date(options.made_on)) + ". ";
  const Filter& f = r.filter;
  out += "Murid: " + (f.one_pupil ? esc(display_name(f.pupil)) : std::string("semua")) +
         ". Tanggal: ";
  if (f.from.empty() && f.to.empty()) out += "semua";
  else
    out += (f.from.empty() ? std::string("awal") : esc(indonesian_date(f.from))) + " sampai " +
           (f.to.empty() ? std::string("sekarang") : esc(indonesian_date(f.to)));
  out += ". Lancar: benar dalam " + seconds_text(r.judging.fluent_seconds) +
         " detik. Sertifikat: latihan selesai dengan benar " + num(r.judging.certificate_percent) +
         "% atau lebih.";
  if (!options.source.empty()) out += "<br>Catatan: <code>" + esc(options.source) + "</code>";
  out += "</p>\n";
  sources_read(out, r);
  out += "</div></header>\n";
  notices(out, r);
  if (r.pupils.empty() && f.one_pupil && !r.pupil_in_record && !r.other_names.empty()) {
    out += "<p>Tidak ada murid bernama " + esc(f.pupil) +
           ". Nama dalam catatan:</p>\n<ul class=\"nama-lain\">";
    for (const std::string& n : r.other_names) out += "<li>" + esc(display_name(n)) + "</li>";
    out += "</ul>\n";
  }
  if (!r.pupils.empty()) {
    std::size_t index = 0;
    if (options.parent_page) {
      for (const PupilFigures& p : r.pupils) parent_section(out, p, ++index, r.judging);
    } else {
      help_section(out, r, 1);
      class_table(out, r);
      for (const PupilFigures& p : r.pupils) pupil_section(out, p, ++index, r.judging);
    }
    for (const PupilFigures& p : r.pupils) {
      if (p.name.empty()) continue;  // a certificate names its pupil
      for (const Certificate& c : p.certificates) certificate(out, p, c, ic);
    }
  }
  out += "<script>";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace kbreport
