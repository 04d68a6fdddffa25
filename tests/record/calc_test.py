#!/usr/bin/python3
"""A record written by kalibagi-headless --record, opened in LibreOffice Calc (headless) as a
teacher opens it: CSV, UTF-8, comma-separated, under the en-US and the id-ID locale (a decimal
comma), with and without "detect special numbers". In every case the tanggal and jam columns are
date and time cells with a date and a time format, holding the local date and time of the stamp
beside them; persepuluh_detik is numbers that Calc's own SUM adds up to the tenths of detik; the
pupil "=1+1" stays text. Calc sums by a formula put into the converted sheet, recalculated by
Calc when it writes the sheet back out as CSV.

Usage: calc_test.py KALIBAGI_HEADLESS RUN_DIR [SOFFICE]. Status 77 (skipped) without soffice.
Everything it writes (Calc's profile, HOME, XDG_*) is under its own temporary folder."""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "number": "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}
LOCALES = {"en-US": 1033, "id-ID": 1057}
PUPIL = "=1+1"
FILES = {  # the file: the stamp its date and time are of
    "catatan-tingkat.csv": "mulai",
    "catatan-jawaban.csv": "waktu",
}

# First start (486, Sound Blaster), the opening left with a key, level 1 of type 1, one line,
# 10 questions: all answered, each a little later after its question than the one before (150
# frames end about when the next question shows), then tried again and left with Esc after 3.
KEYS = ("1 Enter 3 Enter +300 Space +100 1 +100 1 +100 2 +100 1 " +
        "".join("+%d 1 Enter " % (250 + 37 * i) for i in range(10)) + "+300 Space +300 Y " +
        "".join("+%d 1 Enter " % (300 + 41 * i) for i in range(3)) +
        "+300 Esc +300 Space +300 T +100 9 +100 Space")
# The virtual PC's clock at the start: midnight falls among the first level's answers.
CLOCK = "23:58:40"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def write_record(headless, run_dir, work, env):
    game = os.path.join(work, "game")
    record = os.path.join(work, "record")
    os.makedirs(game)
    for name in os.listdir(run_dir):
        if name.endswith((".FNT", ".BTM", ".MUS")):
            shutil.copy(os.path.join(run_dir, name), game)
    proc = subprocess.run([headless, "--dir", game, "--clock", CLOCK, "--keys", "-", "--max-frames", "2000000",
                           "--record", record, "--pupil", PUPIL], input=KEYS, capture_output=True, text=True,
                          env=env)
    if proc.returncode != 0:
        sys.exit("kalibagi-headless: status %d %s" % (proc.returncode, proc.stderr))
    return record


def read_csv(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.DictReader(f))


def soffice_run(soffice, profile, env, args):
    proc = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore"] + args,
                          capture_output=True, text=True, env=env, timeout=240)
    if proc.returncode != 0:
        sys.exit("soffice %s: status %d %s" % (args, proc.returncode, proc.stderr))


def column_letter(index):
    letters = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return letters


def sheet_rows(root):
    """The first table's rows as lists of cells (repeated cells spread out), and each column's
    default cell style."""
    table = root.find(".//table:table", NS)
    defaults = []
    for col in table.iter(q("table", "table-column")):
        repeat = int(col.get(q("table", "number-columns-repeated"), "1"))
        defaults += [col.get(q("table", "default-cell-style-name"))] * min(repeat, 64)
    rows = []
    for row in table.findall("table:table-row", NS):
        cells = []
        for cell in row.findall("table:table-cell", NS):
            repeat = int(cell.get(q("table", "number-columns-repeated"), "1"))
            cells += [cell] * min(repeat, 64)
        rows.append(cells)
    return table, rows, defaults


def data_style_kind(root, style_name):
    """"date-style", "time-style", ... of the number format the cell style uses, or None."""
    if not style_name:
        return None
    for style in root.iter(q("style", "style")):
        if style.get(q("style", "name")) == style_name:
            data = style.get(q("style", "data-style-name"))
            for element in root.iter():
                if element.get(q("style", "name")) == data and element.tag.startswith("{%s}" % NS["number"]):
                    return element.tag.split("}")[1]
    return None


def cell_text(cell):
    return "\n".join("".join(p.itertext()) for p in cell.findall("text:p", NS))


def check_sheet(fods, rows, stamp_column, where, times):
    """The converted sheet against the record's own rows (jam as times when `times`); returns the
    columns found."""
    root = ET.parse(fods).getroot()
    table, cells, defaults = sheet_rows(root)
    header = [cell_text(c) for c in cells[0]]
    at = {name: header.index(name) for name in (stamp_column, "murid", "detik", "tanggal", "jam", "persepuluh_detik")
          if name in header}
    check(len(at) == 6, "%s: columns %s" % (where, header))
    if len(at) != 6:
        return at
    check(len(cells) - 1 == len(rows), "%s: %d rows in Calc, %d in the file" % (where, len(cells) - 1, len(rows)))
    for i, (row, line) in enumerate(zip(rows, cells[1:]), start=2):
        stamp = row[stamp_column]
        date, time = stamp[:10], stamp[11:19]
        c = line[at["tanggal"]]
        check(c.get(q("office", "value-type")) == "date" and c.get(q("office", "date-value")) == date,
              "%s row %d: tanggal %s %s, the stamp %s" % (where, i, c.get(q("office", "value-type")),
                                                         c.get(q("office", "date-value")), stamp))
        style = c.get(q("table", "style-name")) or defaults[at["tanggal"]]
        check(data_style_kind(root, style) == "date-style", "%s row %d: tanggal's format %s" % (where, i, style))
        c = line[at["jam"]]
        if times:
            expect = "PT%sH%sM%sS" % (time[0:2], time[3:5], time[6:8])
            check(c.get(q("office", "value-type")) == "time" and c.get(q("office", "time-value")) == expect,
                  "%s row %d: jam %s %s, the stamp %s" % (where, i, c.get(q("office", "value-type")),
                                                         c.get(q("office", "time-value")), stamp))
            style = c.get(q("table", "style-name")) or defaults[at["jam"]]
            check(data_style_kind(root, style) == "time-style", "%s row %d: jam's format %s" % (where, i, style))
        else:
            check(cell_text(c) == time, "%s row %d: jam %r, the stamp %s" % (where, i, cell_text(c), stamp))
        c = line[at["persepuluh_detik"]]
        whole, tenth = row["detik"].split(".")
        check(c.get(q("office", "value-type")) == "float" and
              float(c.get(q("office", "value"), "nan")) == int(whole) * 10 + int(tenth),
              "%s row %d: persepuluh_detik %s %s for detik %s" % (where, i, c.get(q("office", "value-type")),
                                                                  c.get(q("office", "value")), row["detik"]))
        c = line[at["murid"]]
        check(c.get(q("office", "value-type")) == "string" and c.get(q("table", "formula")) is None and
              cell_text(c).endswith(PUPIL), "%s row %d: murid %r" % (where, i, cell_text(c)))
    return at


def add_sums(fods, at, count, path, times):
    """The sheet with a row below the data: SUM of persepuluh_detik, COUNT of tanggal (and of jam),
    which count numbers only. Put in as text, so that the document keeps its namespaces."""
    cells = []
    for name, function in (("persepuluh_detik", "SUM"), ("tanggal", "COUNT"), ("jam", "COUNT")):
        if name == "jam" and not times:
            continue
        letter = column_letter(at[name])
        cells.append('<table:table-cell table:formula="of:=%s([.%s2:.%s%d])"/>' % (function, letter, letter, count + 1))
    with open(fods, encoding="utf-8") as f:
        text = f.read()
    end = text.index("</table:table>")
    end = text.rindex("</table:table-row>", 0, end) + len("</table:table-row>")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:end] + "<table:table-row>" + "".join(cells) + "</table:table-row>" + text[end:])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    headless, run_dir = sys.argv[1], sys.argv[2]
    soffice = sys.argv[3] if len(sys.argv) > 3 else shutil.which("soffice")
    if not soffice or not os.path.exists(soffice):
        print("SKIP: no soffice (LibreOffice Calc)")
        return 77
    with tempfile.TemporaryDirectory(prefix="kalibagi-calc-") as work:
        home = os.path.join(work, "home")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local/state"), XDG_RUNTIME_DIR=os.path.join(work, "run"),
                   TMPDIR=work)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        profile = "file://" + os.path.join(work, "profile")
        record = write_record(headless, run_dir, work, env)

        rows = {name: read_csv(os.path.join(record, name)) for name in FILES}
        answers = rows["catatan-jawaban.csv"]
        check(len(rows["catatan-tingkat.csv"]) == 2 and len(answers) == 13,
              "the run's record: %d level rows, %d answers" % (len(rows["catatan-tingkat.csv"]), len(answers)))
        # The case that matters: the answers' local date changes at midnight.
        check(len({a["waktu"][:10] for a in answers}) == 2, "the answers do not span midnight: %s" %
              [a["waktu"] for a in answers])

        for locale, language in LOCALES.items():
            for special in ("false", "true"):
                # Calc reads a time of day alone ("09:30:05") as a time only when it detects
                # special numbers (its import dialog's choice; off by default, when only ISO dates
                # and date-times are taken as such).
                times = special == "true"
                where = "%s, special numbers %s" % (locale, special)
                out = os.path.join(work, "%s-%s" % (locale, special))
                os.makedirs(out)
                # Separator ',', quote '"', UTF-8 (76), from line 1, the locale, quoted fields not
                # forced to text, "detect special numbers" both ways.
                options = "44,34,76,1,,%d,false,%s" % (language, special)
                soffice_run(soffice, profile, env, ["--infilter=CSV:" + options, "--convert-to", "fods",
                                                    "--outdir", out] + [os.path.join(record, n) for n in FILES])
                sums = []
                for name, stamp_column in FILES.items():
                    fods = os.path.join(out, name.replace(".csv", ".fods"))
                    at = check_sheet(fods, rows[name], stamp_column, "%s, %s" % (name, where), times)
                    if len(at) == 6:
                        summed = os.path.join(out, "sum-" + name.replace(".csv", ".fods"))
                        add_sums(fods, at, len(rows[name]), summed, times)
                        sums.append(summed)
                if not sums:
                    continue
                # Calc recalculates the formulas as it writes each sheet as CSV.
                soffice_run(soffice, profile, env, ["--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
                                                    "--outdir", out] + sums)
                for name in FILES:
                    with open(os.path.join(out, "sum-" + name), encoding="utf-8", newline="") as f:
                        last = list(csv.reader(f))[-1]
                    tenths = sum(int(r["detik"].replace(".", "")) for r in rows[name])
                    n = str(len(rows[name]))
                    check(last[:3 if times else 2] == ([str(tenths), n, n] if times else [str(tenths), n]),
                          "%s, %s: Calc's SUM of persepuluh_detik, COUNT of tanggal and jam %s; %d tenths, %d rows" %
                          (name, where, last[:3], tenths, len(rows[name])))
    print("ok" if not failures else "%d checks failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
