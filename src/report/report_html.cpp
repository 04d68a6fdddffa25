// The report as one self-contained HTML page: no fonts, scripts or pictures from elsewhere; the
// charts, the fact grid and the program's icon are inline SVG. Every text from the record goes
// through escape(), so a name stays text whatever it holds. The page prints on A4: each pupil
// and each certificate starts a page, a certificate fills exactly one.
#include <algorithm>
#include <cstdio>
#include <string>

#include "notes/level_notes.h"
#include "record/schema.h"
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
body{font-family:"DejaVu Sans",Verdana,Arial,sans-serif;color:#111;background:#fff;margin:0 auto;max-width:60rem;padding:1rem;line-height:1.4}
h1{font-size:1.6rem;margin:.2rem 0}h2{font-size:1.3rem;border-bottom:2px solid #1a3bb8;padding-bottom:.2rem}h3{font-size:1.05rem;margin:1.2rem 0 .4rem}
.sampul{display:flex;gap:1rem;align-items:center}.sampul svg{width:72px;height:72px;flex:none}
.peringatan{border:2px solid #a00;padding:.5rem .8rem;margin:1rem 0;background:#fff4f4}
table{border-collapse:collapse}th,td{border:1px solid #888;padding:.25rem .5rem;text-align:left;vertical-align:top}
td.n{text-align:right;white-space:nowrap}thead th{background:#e8ecfb}
th button{font:inherit;font-weight:bold;background:none;border:0;padding:0;cursor:pointer;text-align:left}
th[aria-sort=ascending] button::after{content:" \25B2"}th[aria-sort=descending] button::after{content:" \25BC"}
dl.angka{display:grid;grid-template-columns:max-content 1fr;gap:.1rem 1rem}dl.angka dt{font-weight:bold}dl.angka dd{margin:0}
svg.grafik{width:100%;max-width:40rem;height:auto}svg.kisi{width:100%;max-width:26rem;height:auto}
.k0{fill:#fff}.k1{fill:#bfe6bf}.k2{fill:#e4efa6}.k3{fill:#ffd79a}.k4{fill:#f3a7a7}
svg text{font-family:"DejaVu Sans",Verdana,Arial,sans-serif}
.legenda{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:.3rem 1.2rem;font-size:.9rem}
.legenda svg{width:1.1em;height:1.1em;vertical-align:-.15em;margin-right:.3em}
ol.salah{columns:2;font-size:.95rem}ol.salah .s{white-space:nowrap}
.sertifikat{font-size:13pt;box-sizing:border-box;width:180mm;height:250mm;margin:2rem auto;padding:14mm;border:3mm double #111;display:flex;flex-direction:column;align-items:center;justify-content:space-between;text-align:center;break-inside:avoid;page-break-inside:avoid;overflow:hidden}
.sertifikat svg{width:45mm;height:45mm}.sertifikat .judul{font-size:30pt;font-weight:bold;letter-spacing:.2em;margin:0}
.sertifikat .nama{font-size:24pt;font-weight:bold;border-bottom:1px solid #111;padding:0 1em .1em;margin:0;overflow-wrap:anywhere}
.sertifikat .tingkat{font-size:16pt;font-weight:bold;margin:0}.sertifikat p{margin:0}
.sertifikat table{margin:0 auto;font-size:13pt}.sertifikat th,.sertifikat td{border:0;padding:.15rem .6rem}
.tanda{display:flex;justify-content:space-between;width:100%;font-size:12pt}.tanda div{width:40%;border-top:1px solid #111;padding-top:.3rem}
@page{size:A4;margin:15mm}
@media print{body{max-width:none;padding:0;font-size:10.5pt}.murid,.sertifikat{break-before:page;page-break-before:always}.sertifikat{margin:0 auto}.layar{display:none}thead th,.peringatan{background:none}}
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

// Band of a share right, as the result screen groups them (kbnotes::score_band); 0 when never
// asked.
int band(int right, int asked) { return asked <= 0 ? 0 : kbnotes::score_band(right, asked); }

void notices(std::string& out, const Report& r) {
  std::string items;
  auto file = [&](std::string_view file_name, bool found, const kbrecord::ReadCounts& c) {
    const std::string name(file_name);
    if (!found) {
      items += "<li>Berkas <code>" + name + "</code> tidak ditemukan.</li>";
    } else if (!c.header && c.damaged == 0) {
      items += "<li>Berkas <code>" + name + "</code> kosong.</li>";
    } else if (!c.header) {
      items += "<li>Berkas <code>" + name +
               "</code> tidak bisa dibaca: baris judul kolomnya tidak ada. " +
               num(static_cast<int64_t>(c.damaged)) + " baris dilewati.</li>";
    } else if (c.damaged > 0) {
      items += "<li>Berkas <code>" + name + "</code>: " + num(static_cast<int64_t>(c.damaged)) +
               " baris rusak dilewati.</li>";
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

void class_table(std::string& out, const Report& r) {
  out +=
      "<section class=\"kelas\" aria-labelledby=\"judul-kelas\">\n"
      "<h2 id=\"judul-kelas\">Ringkasan kelas</h2>\n"
      "<p class=\"layar\" hidden>Klik judul kolom untuk mengurutkan tabel.</p>\n"
      "<table class=\"urut\">\n<thead><tr><th scope=\"col\">Murid</th>"
      "<th scope=\"col\" data-angka=\"\">Latihan</th><th scope=\"col\" data-angka=\"\">"
      "Soal dijawab</th><th scope=\"col\" data-angka=\"\">Benar</th><th scope=\"col\" "
      "data-angka=\"\">Waktu</th><th scope=\"col\">Terakhir</th><th scope=\"col\">"
      "Paling sering salah</th></tr></thead>\n<tbody>\n";
  std::size_t index = 0;
  for (const PupilFigures& p : r.pupils) {
    ++index;
    std::string name = esc(display_name(p.name));
    out += "<tr><td data-k=\"" + name + "\"><a href=\"#murid-" + num(static_cast<int64_t>(index)) +
           "\">" + name + "</a></td>";
    out += "<td class=\"n\" data-k=\"" + num(static_cast<int64_t>(p.runs.size())) + "\">" +
           num(static_cast<int64_t>(p.runs.size())) + "</td>";
    out += "<td class=\"n\" data-k=\"" + num(p.dijawab) + "\">" + num(p.dijawab) + "</td>";
    // Sorted by the exact share (per ten thousand), shown in whole per cent.
    int64_t share = p.dijawab ? int64_t{p.benar} * 10000 / p.dijawab : -1;
    out += "<td class=\"n\" data-k=\"" + num(share) + "\">" + pct(p.benar, p.dijawab) + "</td>";
    out += "<td class=\"n\" data-k=\"" + num(static_cast<int64_t>(p.seconds)) + "\">" +
           esc(duration_text(p.seconds)) + "</td>";
    const RunFigures* last = p.last_run();
    out += "<td data-k=\"" + (last ? esc(last->mulai) : std::string()) + "\">" +
           (last ? esc(indonesian_date(last->mulai)) + ", tingkat " + num(last->tingkat)
                 : std::string("-")) +
           "</td><td data-k=\"";
    std::string facts;
    for (const MissedFact& f : p.most_missed)
      facts += (facts.empty() ? "" : "; ") + esc(f.fact) + " (" + num(f.wrong) + "&times;)";
    out += (p.most_missed.empty() ? std::string() : esc(p.most_missed[0].fact)) + "\">" +
           (facts.empty() ? std::string("-") : facts) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n</section>\n";
}

// Share right per run over time: one point per run with answers, in the order they were played.
void run_chart(std::string& out, const PupilFigures& p) {
  std::vector<const RunFigures*> runs;
  for (const RunFigures& f : p.runs)
    if (f.dijawab > 0) runs.push_back(&f);
  if (runs.empty()) {
    out += "<p>Belum ada jawaban.</p>\n";
    return;
  }
  constexpr int kW = 600, kH = 180, kLeft = 44, kRight = 12, kTop = 10, kBottom = 30;
  constexpr int kPlotW = kW - kLeft - kRight, kPlotH = kH - kTop - kBottom;
  const RunFigures& first = *runs.front();
  const RunFigures& last = *runs.back();
  out += "<svg class=\"grafik\" viewBox=\"0 0 " + num(kW) + " " + num(kH) +
         "\" role=\"img\" aria-label=\"Persentase benar per latihan, " +
         num(static_cast<int64_t>(runs.size())) + " latihan dari " +
         esc(indonesian_date(first.mulai)) + " sampai " + esc(indonesian_date(last.mulai)) +
         "\">\n";
  for (int level : {0, 60, 80, 100}) {
    int y = kTop + kPlotH - level * kPlotH / 100;
    out += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(y) + "\" x2=\"" + num(kW - kRight) +
           "\" y2=\"" + num(y) + "\" stroke=\"#999\" stroke-width=\"1\"" +
           (level == 60 || level == 80 ? " stroke-dasharray=\"4 4\"" : "") + "/>";
    out += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(y + 4) +
           "\" font-size=\"12\" text-anchor=\"end\">" + num(level) + "%</text>\n";
  }
  auto x_of = [&](std::size_t i) {
    return runs.size() == 1 ? kLeft + kPlotW / 2
                            : kLeft + static_cast<int>(i * kPlotW / (runs.size() - 1));
  };
  auto y_of = [&](const RunFigures& f) {
    return kTop + kPlotH - static_cast<int>(int64_t{f.benar} * kPlotH / f.dijawab);
  };
  out += "<polyline fill=\"none\" stroke=\"#1a3bb8\" stroke-width=\"2\" points=\"";
  for (std::size_t i = 0; i < runs.size(); ++i)
    out += (i ? " " : "") + num(x_of(i)) + "," + num(y_of(*runs[i]));
  out += "\"/>\n";
  // Dots while there are few enough to tell apart; each says its run.
  if (runs.size() <= 60) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const RunFigures& f = *runs[i];
      out += "<circle cx=\"" + num(x_of(i)) + "\" cy=\"" + num(y_of(f)) +
             "\" r=\"4\" fill=\"#1a3bb8\"><title>" + esc(indonesian_date(f.mulai)) + ", tingkat " +
             num(f.tingkat) + ": " + num(f.benar) + " dari " + num(f.dijawab) +
             " benar</title></circle>";
    }
    out += "\n";
  }
  out += "<text x=\"" + num(kLeft) + "\" y=\"" + num(kH - 8) + "\" font-size=\"12\">" +
         esc(indonesian_date(first.mulai)) + "</text><text x=\"" + num(kW - kRight) + "\" y=\"" +
         num(kH - 8) + "\" font-size=\"12\" text-anchor=\"end\">" +
         esc(indonesian_date(last.mulai)) + "</text>\n</svg>\n";
}

// The level-1 facts a x b for a and b from 0 to 9: each cell shows right/asked, coloured by the
// share right, hatched below 60 %, and empty where never asked.
void fact_grid(std::string& out, const PupilFigures& p) {
  bool any = false;
  for (const auto& row : p.grid)
    for (const Tally& t : row) any = any || t.asked() > 0;
  if (!any) return;
  constexpr int kCell = 38, kHead = 30, kSize = kHead + 10 * kCell + 2;
  out +=
      "<h3>Fakta Satuan (tingkat 1)</h3>\n<p>Baris: bilangan pertama, kolom: bilangan kedua. "
      "Setiap sel: benar/ditanya. Soal pembagian a : b = c dihitung pada fakta b x c "
      "(baris pembagi, kolom hasil bagi).</p>\n";
  out += "<svg class=\"kisi\" viewBox=\"0 0 " + num(kSize) + " " + num(kSize) +
         "\" role=\"img\" aria-label=\"Kisi fakta perkalian 0 sampai 9\">\n";
  out += "<text x=\"" + num(kHead / 2) + "\" y=\"" + num(kHead / 2 + 5) +
         "\" font-size=\"14\" text-anchor=\"middle\">&times;</text>";
  for (int i = 0; i < 10; ++i) {
    int mid = kHead + i * kCell + kCell / 2;
    out += "<text x=\"" + num(mid) + "\" y=\"" + num(kHead / 2 + 6) +
           "\" font-size=\"15\" font-weight=\"bold\" text-anchor=\"middle\">" + num(i) +
           "</text><text x=\"" + num(kHead / 2) + "\" y=\"" + num(mid + 5) +
           "\" font-size=\"15\" font-weight=\"bold\" text-anchor=\"middle\">" + num(i) + "</text>";
  }
  out += "\n";
  for (int a = 0; a < 10; ++a) {
    for (int b = 0; b < 10; ++b) {
      const Tally& t = p.grid[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
      int x = kHead + b * kCell, y = kHead + a * kCell;
      int k = band(t.right, t.asked());
      out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(kCell) +
             "\" height=\"" + num(kCell) + "\" class=\"k" + num(k) + "\" stroke=\"#666\"/>";
      if (k == 4)
        out += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(kCell) +
               "\" height=\"" + num(kCell) + "\" fill=\"url(#kb-arsir)\"/>";
      if (t.asked() > 0)
        out += "<text data-sel=\"" + num(a) + "x" + num(b) + "\" x=\"" + num(x + kCell / 2) +
               "\" y=\"" + num(y + kCell / 2 + 5) + "\" font-size=\"13\" text-anchor=\"middle\">" +
               num(t.right) + "/" + num(t.asked()) + "<title>" + num(a) + " x " + num(b) + ": " +
               num(t.right) + " benar dari " + num(t.asked()) + "</title></text>";
    }
    out += "\n";
  }
  out += "</svg>\n<ul class=\"legenda\">";
  static constexpr const char* kBands[] = {"belum ditanya", "semua benar", "benar 80-99%",
                                           "benar 60-79%", "benar di bawah 60% (diarsir)"};
  for (int k = 0; k <= 4; ++k) {
    out +=
        "<li><svg viewBox=\"0 0 10 10\" aria-hidden=\"true\"><rect width=\"10\" height=\"10\" "
        "class=\"k" +
        num(k) + "\" stroke=\"#666\"/>";
    if (k == 4) out += "<rect width=\"10\" height=\"10\" fill=\"url(#kb-arsir)\"/>";
    out += std::string("</svg>") + kBands[k] + "</li>";
  }
  out += "</ul>\n";
}

void missed_lists(std::string& out, const PupilFigures& p) {
  constexpr std::size_t kShown = 20;
  for (int level = 2; level <= 4; ++level) {
    const std::vector<MissedFact>& missed = p.missed[static_cast<std::size_t>(level)];
    if (p.runs_at_level[static_cast<std::size_t>(level)] == 0) continue;
    out += "<h3>Soal yang salah, tingkat " + num(level) + " (" + level_name(level) + ")</h3>\n";
    if (missed.empty()) {
      out += "<p>Tidak ada soal yang salah.</p>\n";
      continue;
    }
    out += "<ol class=\"salah\">";
    for (std::size_t i = 0; i < missed.size() && i < kShown; ++i)
      out += "<li><span class=\"s\">" + esc(missed[i].fact) + "</span>: salah " +
             num(missed[i].wrong) + " dari " + num(missed[i].asked) + "</li>";
    out += "</ol>\n";
    if (missed.size() > kShown)
      out += "<p>dan " + num(static_cast<int64_t>(missed.size() - kShown)) +
             " soal lain yang pernah salah.</p>\n";
  }
}

void pupil_section(std::string& out, const PupilFigures& p, std::size_t index) {
  std::string name = esc(display_name(p.name));
  out += "<section class=\"murid\" id=\"murid-" + num(static_cast<int64_t>(index)) +
         "\" aria-label=\"" + name + "\">\n<h2>" + name + "</h2>\n<dl class=\"angka\">";
  std::string levels;
  for (int level = 1; level <= 4; ++level) {
    int n = p.runs_at_level[static_cast<std::size_t>(level)];
    if (n)
      levels += (levels.empty() ? "" : ", ") + std::string("tingkat ") + num(level) + ": " +
                num(n) + "&times;";
  }
  out += "<dt>Latihan</dt><dd>" + num(static_cast<int64_t>(p.runs.size())) + " (" + levels +
         ")</dd>";
  out += "<dt>Soal dijawab</dt><dd>" + num(p.dijawab) + "</dd>";
  out += "<dt>Benar</dt><dd>" + num(p.benar) + " (" + pct(p.benar, p.dijawab) + ")</dd>";
  out += "<dt>Waktu latihan</dt><dd>" + esc(duration_text(p.seconds)) + "</dd>";
  if (const RunFigures* last = p.last_run())
    out += "<dt>Terakhir</dt><dd>" + esc(indonesian_date(last->mulai)) + ", tingkat " +
           num(last->tingkat) + ", " + num(last->benar) + " dari " + num(last->dijawab) +
           " benar</dd>";
  out += "</dl>\n<h3>Persentase benar per latihan</h3>\n";
  run_chart(out, p);
  fact_grid(out, p);
  missed_lists(out, p);
  out += "</section>\n";
}

void certificate(std::string& out, const PupilFigures& p, const Certificate& c, const Icon& icon) {
  std::string name = esc(p.name);
  out += "<section class=\"sertifikat\" aria-label=\"Sertifikat " + name + ", tingkat " +
         num(c.tingkat) + "\">\n<svg viewBox=\"" + esc(icon.view_box) +
         "\" role=\"img\" aria-label=\"Ikon Kalibagi\"><use href=\"#kb-ikon\"/></svg>\n"
         "<p class=\"judul\">SERTIFIKAT</p>\n<p>diberikan kepada</p>\n<p class=\"nama\">" +
         name +
         "</p>\n<p>yang telah menyelesaikan latihan perkalian dan pembagian Kalibagi</p>\n"
         "<p class=\"tingkat\">Tingkat " +
         num(c.tingkat) + ": " + level_name(c.tingkat) + "</p>\n<table><tbody>";
  out += std::string("<tr><th scope=\"row\">Jenis pertanyaan</th><td>") + kind_name(c.jenis) +
         "</td></tr><tr><th scope=\"row\">Susunan</th><td>" + layout_name(c.susunan) +
         "</td></tr><tr><th scope=\"row\">Jumlah soal</th><td>" + num(c.jumlah_soal) +
         "</td></tr><tr><th scope=\"row\">Jawaban benar</th><td>" + num(c.benar) + " (" +
         pct(c.benar, c.jumlah_soal) + ")</td></tr><tr><th scope=\"row\">Tanggal</th><td>" +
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
  // The icon once, for every certificate to use; the hatching of the grid's weak cells.
  out +=
      "<svg width=\"0\" height=\"0\" style=\"position:absolute\" aria-hidden=\"true\">"
      "<defs><symbol id=\"kb-ikon\" viewBox=\"" +
      esc(ic.view_box) + "\">" + ic.body +
      "</symbol><pattern id=\"kb-arsir\" width=\"6\" height=\"6\" "
      "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\"><line x1=\"0\" "
      "y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#000\" stroke-width=\"1.2\" "
      "opacity=\"0.45\"/></pattern></defs></svg>\n";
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
  out += ".";
  if (!options.source.empty()) out += "<br>Catatan: <code>" + esc(options.source) + "</code>";
  out += "</p>\n</div></header>\n";
  notices(out, r);
  if (!r.pupils.empty()) {
    class_table(out, r);
    std::size_t index = 0;
    for (const PupilFigures& p : r.pupils) pupil_section(out, p, ++index);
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
