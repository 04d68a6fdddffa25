#!/usr/bin/python3
"""kalibagi-laporan against a model of its own.

Makes a record (both CSV files as the record writes them, with hostile names, runs without a
level row or without answers, and damaged rows), runs the program, and compares the figures on
the page and in the summary with those this model computes from the same rows: counts, shares,
the level-1 grid cells, the missed questions, the certificates. The page must pass the
validator (tidy) and parse without an error as HTML5 (html5lib, strict).

  report_model_test.py LAPORAN            the figures
  report_model_test.py LAPORAN --print    chromium's PDF of the page: one certificate a page, each
                                          pupil's part a page with its grid's key, the parent's
                                          page one page
  report_model_test.py LAPORAN --phone    the page in chromium 390 px wide: nothing wider than
                                          the window, no fact broken across lines
  report_model_test.py LAPORAN --runs HEADLESS RUNDIR
                                          a record made by scripted runs of the program
                                          (kalibagi-headless with the data files of RUNDIR)
                                          against a model of the same keys
  report_model_test.py --sample-runs HEADLESS RUNDIR DIR
                                          a record of a small class made by scripted runs, as
                                          scripts/make-screenshots uses it
"""
import json
import csv
import html5lib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction

LEVEL_HEADER = "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir"
ANSWER_HEADER = ("waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,"
                 "detik,a,op,b,c,ditanya")


def csv_field(text):
    text = str(text)
    if text[:1] in ("=", "+", "-", "@", "\t", "\r"):
        text = "'" + text
    if any(ch in text for ch in ',"\r\n') or text[:1] == "'":
        return '"' + text.replace('"', '""') + '"'
    return text


def csv_row(fields):
    return ",".join(csv_field(f) for f in fields) + "\r\n"


def pct(right, answered):
    return (right * 200 + answered) // (2 * answered) if answered else 0


LEVEL_RANGES = {2: (10, 99), 3: (100, 999), 4: (1000, 9999)}


def level1_fact(rng):
    if rng.random() < 0.5:
        while True:
            a, b = rng.randrange(10), rng.randrange(10)
            if 1 <= a * b <= 9:
                return a, "x", b, a * b
    while True:
        b, c = rng.randrange(1, 10), rng.randrange(1, 10)
        if b * c <= 9:
            return b * c, ":", b, c


def big_fact(rng, level, pool):
    # A small pool per level so that questions come again and the missed list has an order.
    if pool and rng.random() < 0.7:
        return rng.choice(pool)
    lo, hi = LEVEL_RANGES[level]
    b = rng.randrange(2, 10)
    c = rng.randrange(lo // b + 1, hi // b + 1)
    fact = (b * c, ":", b, c) if rng.random() < 0.5 else (b, "x", c, b * c)
    pool.append(fact)
    return fact


def make_record(rng, names, runs_each, directory):
    levels, answers = [], []
    truth = []  # (name, mulai, level row or None, [answers])
    for name in names:
        pools = {2: [], 3: [], 4: []}
        for k in range(runs_each):
            day_of = 1 + (k * 3 + len(name)) % 28
            mulai = "2026-11-%02dT%02d:%02d:%02d+07:00" % (day_of, 8 + k % 10, rng.randrange(60), rng.randrange(60))
            tingkat = rng.choice([1, 1, 2, 3, 4])
            jenis, susunan = rng.choice([1, 2]), rng.choice([1, 2])
            jumlah = rng.choice([10, 20])
            akhir = rng.choice(["selesai", "selesai", "selesai", "esc", "berhenti"])
            n = jumlah if akhir == "selesai" else rng.randrange(0, jumlah)
            run_answers = []
            for no in range(1, n + 1):
                a, op, b, c = level1_fact(rng) if tingkat == 1 else big_fact(rng, tingkat, pools[tingkat])
                right = rng.random() < 0.75
                ditanya = "c" if jenis == 1 else rng.choice("ab")
                shown = {"a": str(a), "b": str(b), "c": str(c)}
                shown[ditanya] = "?"
                soal = "%s %s %s = %s" % (shown["a"], op, shown["b"], shown["c"])
                value = {"a": a, "b": b, "c": c}[ditanya]
                typed = str(value if right else value + rng.choice([1, 1, 2, 10]))
                run_answers.append(dict(tingkat=tingkat, a=a, op=op, b=b, c=c, benar=right,
                                        detik=rng.randrange(5, 90) / 10, typed=typed))
                answers.append(csv_row([mulai[:17] + "59+07:00", mulai, name, tingkat, jenis, susunan, no, soal,
                                        value, typed, "ya" if right else "tidak",
                                        "%.1f" % run_answers[-1]["detik"], a, op, b, c, ditanya]))
            right = sum(x["benar"] for x in run_answers)
            detik = round(sum(x["detik"] for x in run_answers) + 4.0, 1)
            nilai = ""
            if akhir == "selesai":
                share = right * 100 // n
                nilai = 1 if share == 100 else 2 if share >= 80 else 3 if share >= 60 else 4
            row = dict(tingkat=tingkat, jenis=jenis, susunan=susunan, jumlah=jumlah, dijawab=n, benar=right,
                       detik=detik, akhir=akhir)
            # Now and then the level row is missing (the machine went off), or the answers are.
            has_level = rng.random() > 0.08 or not run_answers
            if has_level:
                levels.append(csv_row([mulai, name, tingkat, jenis, susunan, jumlah, n, right, nilai,
                                       "%.1f" % detik, akhir]))
            if has_level and rng.random() < 0.05:
                answers = answers[:len(answers) - len(run_answers)]
                run_answers = []
            truth.append((name, mulai, row if has_level else None, run_answers))
    # Damaged rows among the good ones: cut short, a level 7, a cut quoted name (which must not
    # swallow the rows after it), an answer whose question does not hold.
    damaged_levels = ["2026-11-03T08:00:00+07:00,Ani,1,1\r\n",
                      "2026-11-03T08:00:00+07:00,Ani,7,1,1,10,10,10,1,9.0,selesai\r\n",
                      '2026-11-03T08:00:00+07:00,"Ani\r\n']
    damaged_answers = ["2026-11-03T08:00:00+07:00,2026-11-03T08:00:00+07:00,Ani,1,1,1,1,3 x 3 = ?,9,9,ya,"
                       "1.0,3,x,3,10,c\r\n", "garbage\r\n"]
    for d in damaged_levels:
        levels.insert(rng.randrange(len(levels) + 1), d)
    for d in damaged_answers:
        answers.insert(rng.randrange(len(answers) + 1), d)
    with open(os.path.join(directory, "catatan-tingkat.csv"), "w", newline="", encoding="utf-8") as f:
        f.write("\ufeff" + LEVEL_HEADER + "\r\n" + "".join(levels))
    # The answers file as an older writer might have left it: no mark, LF line ends, an extra column.
    with open(os.path.join(directory, "catatan-jawaban.csv"), "w", newline="", encoding="utf-8") as f:
        f.write(ANSWER_HEADER + ",lain\n" + "".join(r.replace("\r\n", ",x\n") for r in answers))
    return truth, len(damaged_levels), len(damaged_answers)


def text_of(el):
    return "".join(el.itertext())


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check(condition, message):
    if not condition:
        print("FAIL: " + message)
        sys.exit(1)


def figures_test(laporan):
    rng = random.Random(22)
    names = ["Ani", "budi", "=SUM(A1)", "<script>alert(1)</script>", '"><img src=x onerror=alert(1)>',
             'Citra, "C"', "Dewi & Eko", "\u00c7a\u011fla", ""]
    work = tempfile.mkdtemp(prefix="kb-report-")
    try:
        record = os.path.join(work, "rec")
        os.mkdir(record)
        truth, bad_levels, bad_answers = make_record(rng, names, 14, record)
        before = {n: open(os.path.join(record, n), "rb").read() for n in os.listdir(record)}
        out = os.path.join(work, "laporan.html")
        proc = subprocess.run([laporan, "--record", record, "-o", out], capture_output=True, text=True)
        check(proc.returncode == 0, "exit status %d: %s" % (proc.returncode, proc.stderr))
        after = {n: open(os.path.join(record, n), "rb").read() for n in os.listdir(record)}
        check(before == after, "the record changed")

        check_page(out, proc.stdout, truth, bad_levels, bad_answers)
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work)


def check_page(out, summary, truth, bad_levels, bad_answers, threshold=3.0, bar=80):
    """The page at `out` and the summary against the model of `truth`: the runs as
    (name, mulai, level row or None, [answers]). Returns the model's pupils."""
    data = open(out, "rb").read()
    tidy = subprocess.run(["tidy", "-q", "-e", out], capture_output=True, text=True)
    check(tidy.returncode == 0, "tidy: " + tidy.stdout + tidy.stderr)
    doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(data)

    pupils = model_with_levels(truth, threshold, bar)
    display = lambda n: n if n else "(tanpa nama)"

    # Who needs help, and the class's most missed facts.
    help_names = [text_of(li).split(": ")[0] for li in doc.findall(".//ul[@class='murid-bantuan']/li")]
    order = [text_of(tr.find("td")) for tr in doc.findall(".//table[@class='urut']/tbody/tr")]
    want_help = [n for n in order for m in pupils if display(m) == n and pupils[m]["help"]]
    check(help_names == want_help, "perlu bantuan %s != %s" % (help_names, want_help))
    class_items = [text_of(li) for li in doc.findall(".//ol[@class='salah kelas-salah']/li")]
    want_class = ["%s: salah %d dari %d, oleh %d murid" % (family_text(f), m["wrong"], m["asked"], m["pupils"])
                  for f, m in class_missed(pupils)[:5]]
    check(class_items == want_class, "class missed %s != %s" % (class_items, want_class))

    # The class table.
    rows = doc.findall(".//table[@class='urut']/tbody/tr")
    check(len(rows) == len(pupils), "class table has %d rows for %d pupils" % (len(rows), len(pupils)))
    seen = set()
    for tr in rows:
        cells = [text_of(td) for td in tr.findall("td")]
        name = [n for n in pupils if display(n) == cells[0]]
        check(len(name) == 1, "class table name %r" % cells[0])
        p = pupils[name[0]]
        seen.add(name[0])
        check(int(cells[1]) == p["runs"], "%r runs %s != %d" % (cells[0], cells[1], p["runs"]))
        check(int(cells[2]) == p["answered"], "%r answered %s != %d" % (cells[0], cells[2], p["answered"]))
        want = "%d%%" % pct(p["right"], p["answered"]) if p["answered"] else "-"
        check(cells[3] == want, "%r share %s != %s" % (cells[0], cells[3], want))
        want = "%d%%" % pct(p["fluent"], p["timed"]) if p["timed"] else "-"
        check(cells[4] == want, "%r fluent %s != %s" % (cells[0], cells[4], want))
        top = pupil_missed(p)[:3]
        want_top = "; ".join("%s (%d\u00d7)" % (family_text(f), m["wrong"]) for f, m in top) or "-"
        check(cells[7] == want_top, "%r most missed %r != %r" % (cells[0], cells[7], want_top))
    check(seen == set(pupils), "pupils missing from the class table")

    # Each pupil's section: the chart's points, the grid cells and the missed lists.
    for sec in doc.findall(".//section[@class='murid']"):
        name = [n for n in pupils if text_of(sec.find("h2")).startswith(display(n))
                and text_of(sec.find("h2"))[len(display(n)):] in ("", " (perlu bantuan: %s)" % p_reason(pupils[n]))]
        check(len(name) == 1, "section %r" % text_of(sec.find("h2")))
        name = name[0]
        p = pupils[name]
        points = [(int(g.get("data-tingkat")), int(g.get("data-benar")), int(g.get("data-lancar")))
                  for lvl in range(1, 5) for g in sec.iter() if local(g.tag) == "g" and g.get("data-tingkat") == str(lvl)]
        want_points = [(r["tingkat"], pct(r["shown_right"], r["questions"]), pct(r["fluent"], r["questions"]))
                       for lvl in range(1, 5) for r in p["chart"] if r["tingkat"] == lvl]
        check(points == want_points, "%r chart %s != %s" % (name, points, want_points))
        cells, states = {}, {}
        for el in sec.iter():
            if local(el.tag) == "text" and el.get("data-sel"):
                cells[el.get("data-sel")] = (el.text or "")
            if local(el.tag) == "rect" and el.get("data-keadaan"):
                states[el.get("data-sel")] = el.get("data-keadaan")
        want, want_states = grid_model(p)
        check(cells == want, "%r grid %s != %s" % (name, sorted(cells.items()), sorted(want.items())))
        check(states == want_states, "%r grid states %s != %s" % (name, sorted(states.items()), sorted(want_states.items())))
        items = {}
        current = None
        for el in sec.iter():
            if el.tag == "h3" and text_of(el).startswith("Salah, tingkat "):
                current = int(text_of(el).split("tingkat ")[1][0])
                items[current] = {}
            elif el.tag == "div" and el.get("data-op") and current:
                items[current][el.get("data-op")] = [text_of(li) for li in el.findall("ol/li")]
        for lvl in (1, 2, 3, 4):
            facts = p["facts"].get(lvl, {})
            if lvl not in items:
                check(not facts, "%r level %d list missing" % (name, lvl))
                continue
            for op in ("x", ":"):
                missed = sorted(((f, m) for f, m in facts.items() if m["wrong"] and f[0] == op), key=missed_key)[:4]
                want_items = ["%s: %s" % (family_text(f), missed_text(m)) for f, m in missed]
                check(items[lvl].get(op, []) == want_items,
                      "%r level %d %s missed %s != %s" % (name, lvl, op, items[lvl].get(op), want_items))

    # Certificates: per named pupil and level, the best finished run at the bar or above.
    got = set()
    for sec in doc.findall(".//section[@class='sertifikat']"):
        nama = text_of(sec.find("p[@class='nama']"))
        tingkat = int(text_of(sec.find("p[@class='tingkat']")).split(" ")[1].rstrip(":"))
        facts = {text_of(tr.find("th")): text_of(tr.find("td")) for tr in sec.findall(".//tr")}
        got.add((nama, tingkat, facts["Jumlah soal"], facts["Jawaban benar"], facts["Jenis pertanyaan"]))
    want = set()
    for name, p in pupils.items():
        if not name:
            continue
        for lvl, (_, jumlah, _, row, ops) in p["best"].items():
            right = row["benar"]
            times, by = ("A x ? = B", "A : ? = B") if row["jenis"] == 2 else ("A x B = ?", "A : B = ?")
            kind = times + " dan " + by if ops == {"x", ":"} else by if ops == {":"} else times
            want.add((name, lvl, str(jumlah), "%d (%d%%)" % (right, pct(right, jumlah)), kind))
    check(got == want, "certificates %s != %s" % (sorted(got), sorted(want)))

    # Damaged rows are counted on the page and in the summary.
    page = text_of(doc.find("body"))
    for file, bad in (("catatan-tingkat.csv", bad_levels), ("catatan-jawaban.csv", bad_answers)):
        said = "%s: %d baris rusak dilewati" % (file, bad)
        check((said in page) if bad else ("%s: " % file not in page), "damage in %s: %d rows" % (file, bad))
    for name, p in pupils.items():
        line = [l for l in summary.splitlines() if l.startswith(display(name) + " ")]
        check(len(line) == 1, "summary line for %r" % name)
        m = re.search(r"(\d+)  \S+ +(\d+) +(\d+) % +(\d+ %|-)( +perlu bantuan)?$", line[0])
        check(m is not None, "summary %r" % line[0])
        fluent = "%d %%" % pct(p["fluent"], p["timed"]) if p["timed"] else "-"
        check((int(m.group(1)), int(m.group(2)), int(m.group(3)), m.group(4), bool(m.group(5))) ==
              (p["runs"], p["answered"], pct(p["right"], p["answered"]), fluent, p["help"]), "summary %r" % line[0])
    check(b"<img" not in data and data.count(b"<script") == 1, "a hostile name became markup")
    return pupils


def family_of(op, a, b, c):
    x, y = (a, b) if op == "x" else (b, c)
    return (op, min(x, y), max(x, y))


def family_text(f):
    op, lo, hi = f
    p = lo * hi
    if op == "x":
        return "%d x %d = %d" % (lo, hi, p) + ("" if lo == hi else ", %d x %d = %d" % (hi, lo, p))
    return "%d : %d = %d" % (p, lo, hi) + ("" if lo == hi else ", %d : %d = %d" % (p, hi, lo))


def missed_key(item):
    (op, lo, hi), m = item
    return (-m["wrong"], -Fraction(m["wrong"], m["asked"]), -m.get("pupils", 1), op != "x", lo, hi)


def missed_text(m):
    typed = ", ".join((t or "(kosong)") + (" (%d\u00d7)" % n if n > 1 else "") for t, n in m["typed"])
    return "salah %d dari %d" % (m["wrong"], m["asked"]) + ("; jawaban: " + typed if typed else "")


def add_typed(into, typed, n=1):
    for item in into:
        if item[0] == typed:
            item[1] += n
            return
    into.append([typed, n])


def pupil_missed(p):
    """A pupil's missed families over all levels, most missed first."""
    merged = {}
    for lvl in sorted(p["facts"]):
        for f, m in sorted(((f, m) for f, m in p["facts"][lvl].items() if m["wrong"]), key=missed_key):
            into = merged.setdefault(f, dict(wrong=0, asked=0, typed=[]))
            into["wrong"] += m["wrong"]
            into["asked"] += m["asked"]
            for t, n in m["typed"]:
                add_typed(into["typed"], t, n)
    return sorted(merged.items(), key=missed_key)


def class_missed(pupils):
    merged = {}
    for p in pupils.values():
        for f, m in pupil_missed(p):
            into = merged.setdefault(f, dict(wrong=0, asked=0, pupils=0))
            into["wrong"] += m["wrong"]
            into["asked"] += m["asked"]
            into["pupils"] += 1
    return sorted(merged.items(), key=missed_key)


def can_ask(level, op, a, b, c):
    # The question generator's ranges, from the rules of the levels.
    factor, product, dividend, divisor, quotient = {
        1: ((0, 9), (1, 9), (0, 9), (1, 9), (1, 9)),
        2: ((3, 99), (10, 99), (0, 99), (2, 99), (10, 99))}.get(level, ((10, 10**5),) * 5)
    inside = lambda v, r: r[0] <= v <= r[1]
    if op == "x":
        return inside(a, factor) and inside(b, factor) and inside(c, product)
    return inside(a, dividend) and inside(b, divisor) and inside(c, quotient)


def grid_model(p):
    counts = {}
    for x in p["answers"]:
        row, col = (x["a"], x["b"]) if x["op"] == "x" else (x["b"], x["c"])
        if 1 <= row <= 9 and 1 <= col <= 9:
            t = counts.setdefault("%dx%d" % (row, col), [0, 0, 0])  # fluent, slow, wrong
            t[0 if x["fluent"] else 1 if x["benar"] else 2] += 1
    cells = {k: "%d/%d" % (t[0] + t[1], sum(t)) for k, t in counts.items()}
    states = {}
    for row in range(1, 10):
        for col in range(1, 10):
            t = counts.get("%dx%d" % (row, col))
            if not t:
                askable = any(can_ask(l, "x", row, col, row * col) or can_ask(l, ":", row * col, row, col) for l in (1, 2))
                states["%dx%d" % (row, col)] = "belum" if askable else "tidak"
            else:
                states["%dx%d" % (row, col)] = ("salah" if 2 * t[2] >= sum(t) else "lancar" if 2 * t[0] > sum(t)
                                                else "lambat")
    return cells, states


def p_reason(p):
    return p.get("reason", "")


def model_with_levels(truth, threshold=3.0, bar=80):
    pupils = {}
    for name, mulai, row, run_answers in truth:
        p = pupils.setdefault(name, dict(runs=0, answered=0, right=0, fluent=0, timed=0, facts={}, best={},
                                         answers=[], chart=[]))
        p["runs"] += 1
        run_fluent = 0
        if run_answers:
            p["answered"] += len(run_answers)
            p["right"] += sum(x["benar"] for x in run_answers)
        elif row:
            p["answered"] += row["dijawab"]
            p["right"] += row["benar"]
        for x in run_answers:
            x["fluent"] = bool(x["benar"] and x["detik"] <= threshold + 1e-9)
            run_fluent += x["fluent"]
            p["answers"].append(x)
            lvl = x.get("tingkat")
            m = p["facts"].setdefault(lvl, {}).setdefault(family_of(x["op"], x["a"], x["b"], x["c"]),
                                                          dict(wrong=0, asked=0, typed=[]))
            m["asked"] += 1
            if not x["benar"]:
                m["wrong"] += 1
                add_typed(m["typed"], x.get("typed", ""))
        p["fluent"] += run_fluent
        p["timed"] += len(run_answers)
        questions = row["jumlah"] if row else len(run_answers)
        if questions:
            p["chart"].append(dict(mulai=mulai, tingkat=row["tingkat"] if row else run_answers[0]["tingkat"],
                                   shown_right=row["benar"] if row else sum(x["benar"] for x in run_answers),
                                   questions=questions, fluent=run_fluent))
        if row and row["akhir"] == "selesai" and row["benar"] * 100 >= bar * row["jumlah"]:
            # The best run of a level: a larger share right, then more questions, then the later.
            ops = {x["op"] for x in run_answers} or {"x"}
            cand = (Fraction(row["benar"], row["jumlah"]), row["jumlah"], mulai, row, ops)
            best = p["best"].get(row["tingkat"])
            if best is None or cand[:3] > best[:3]:
                p["best"][row["tingkat"]] = cand
    for p in pupils.values():
        p["chart"].sort(key=lambda r: r["mulai"])
        why = []
        if p["answered"] and p["right"] * 100 < 80 * p["answered"]:
            why.append("benar %d%%" % pct(p["right"], p["answered"]))
        if p["timed"] and p["fluent"] * 100 < 50 * p["timed"]:
            why.append("lancar %d%%" % pct(p["fluent"], p["timed"]))
        p["help"] = bool(why)
        p["reason"] = ", ".join(why)
    return pupils


CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer"]


def pdf_pages(chromium, work, page):
    """chromium's A4 PDF of `page`: the text of each page."""
    pdf = os.path.join(work, "laporan.pdf")
    subprocess.run([chromium] + CHROMIUM_FLAGS + ["--user-data-dir=" + os.path.join(work, "profile"),
                    "--print-to-pdf=" + pdf, "file://" + page], check=True, capture_output=True, timeout=120)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M)
    check(abs(float(size.group(1)) - 595.3) < 2 and abs(float(size.group(2)) - 841.9) < 2,
          "pages are not A4: " + size.group(0))
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
    # The title is spaced out (letter-spacing): compare without blanks.
    return [re.sub(r"\s+", "", t) for t in text.split("\f")[:pages]]


# The page in a frame 390 px wide (as the page's Hasil view shows it, through srcdoc), measured
# when laid out: its width, every element sticking out of it, and every fact (class "s") laid
# out on more than one line. The window itself cannot be made that narrow headless.
PHONE_PROBE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>390</title></head>
<body style="margin:0"><iframe id="f" style="width:390px;height:844px;border:0" srcdoc="%s"></iframe>
<script>
document.getElementById("f").addEventListener("load", function () {
  var d = this.contentDocument, w = d.documentElement.clientWidth, out = [], broken = [];
  d.querySelectorAll("body *").forEach(function (e) {
    var r = e.getBoundingClientRect();
    if (r.width > 0 && (r.right > w + 0.5 || r.left < -0.5)) out.push(e.tagName + "." + e.getAttribute("class") + ":" + Math.round(r.left) + "-" + Math.round(r.right));
  });
  d.querySelectorAll(".s").forEach(function (e) {
    if (e.getClientRects().length > 1) broken.push(e.textContent);
  });
  var m = document.createElement("pre");
  m.id = "ukuran";
  m.textContent = JSON.stringify({width: w, scroll: d.documentElement.scrollWidth, out: out.slice(0, 20), broken: broken.slice(0, 20)});
  document.body.appendChild(m);
});
</script></body></html>"""


def phone_check(chromium, work, page, what):
    """`page` 390 px wide: nothing wider than that, no fact broken across lines."""
    probe = os.path.join(work, "phone.html")
    html = open(page, encoding="utf-8").read()
    with open(probe, "w", encoding="utf-8") as f:
        f.write(PHONE_PROBE % html.replace("&", "&amp;").replace('"', "&quot;"))
    dom = subprocess.run([chromium] + CHROMIUM_FLAGS + ["--user-data-dir=" + os.path.join(work, "profile"),
                          "--virtual-time-budget=5000", "--dump-dom", "file://" + probe],
                         capture_output=True, text=True, check=True, timeout=120).stdout
    m = re.search(r'<pre id="ukuran">(.*?)</pre>', dom, re.S)
    check(m is not None, "%s: the probe did not run" % what)
    got = json.loads(m.group(1).replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&"))
    check(360 <= got["width"] <= 390, "%s: the frame is %d px wide" % (what, got["width"]))
    check(got["scroll"] <= got["width"] and not got["out"],
          "%s at %d px: %d px wide, sticking out: %s" % (what, got["width"], got["scroll"], got["out"]))
    check(not got["broken"], "%s: facts broken across lines: %s" % (what, got["broken"]))


def print_test(laporan):
    chromium = shutil.which("chromium")
    if not chromium or not shutil.which("pdfinfo") or not shutil.which("pdftotext"):
        print("chromium, pdfinfo or pdftotext missing")
        sys.exit(77)
    rng = random.Random(5)
    names = ["Ani", "Budi Santoso", "Citra Dewi Lestari Anggraini Putri Wulandari Kusumawardhani", "<b>Eko</b>"]
    work = tempfile.mkdtemp(prefix="kb-report-print-")
    try:
        record = os.path.join(work, "rec")
        os.mkdir(record)
        truth, _, _ = make_record(rng, names, 12, record)
        pupils = model_with_levels(truth)
        certificates = sum(len(p["best"]) for n, p in pupils.items() if n)
        out = os.path.join(work, "laporan.html")
        subprocess.run([laporan, "--record", record, "-o", out], check=True, capture_output=True)
        squeezed = pdf_pages(chromium, work, out)
        pages = len(squeezed)
        cert_pages = [t for t in squeezed if "SERTIFIKAT" in t]
        check(len(cert_pages) == certificates,
              "%d pages with a certificate for %d certificates (%d pages)" % (len(cert_pages), certificates, pages))
        for t in cert_pages:
            check(t.count("SERTIFIKAT") == 1 and t.count("diberikankepada") == 1 and t.count("Orangtua") == 1,
                  "a page holds more or less than one whole certificate:\n" + t)
        # The cover (who needs help, the class table), then each pupil's part on one page of its
        # own, the grid's key on the grid's page, then the certificates.
        starts = [i for i, t in enumerate(squeezed) for n in names if t.startswith(re.sub(r"\s+", "", n)[:15])]
        check(len(starts) == len(names) and starts == list(range(starts[0], starts[0] + len(names)))
              and starts[-1] + 1 + certificates == pages,
              "the pupils' parts start on pages %s of %d, with %d certificates" % (starts, pages, certificates))
        for name, i in zip(names, starts):
            t = squeezed[i]
            check("Tabelperkalian1-9" in t and "tidakditanyaditingkatmanapun" in t and "belumditanya" in t,
                  "%r: the grid and its key are not on one page:\n%s" % (name, t))
        # The parent's page: one page, then the pupil's certificates.
        subprocess.run([laporan, "--record", record, "--pupil", "ani", "-o", out], check=True, capture_output=True)
        parent = pdf_pages(chromium, work, out)
        ani = len(pupils["Ani"]["best"])
        check(len(parent) == 1 + ani, "the parent's page: %d pages for %d certificates" % (len(parent), ani))
        check("Limafaktauntukdilatihberikutnya" in parent[0] and "Tandatanganorangtua" in parent[0]
              and "Persentasebenarperlatihan" in parent[0], "the parent's page lacks a part:\n" + parent[0])
        print("%d pages, %d certificates, one a page; the parent's page one page" % (pages, certificates))
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work)


def phone_test(laporan):
    chromium = shutil.which("chromium")
    if not chromium:
        print("chromium missing")
        sys.exit(77)
    rng = random.Random(9)
    names = ["Ani", "Citra Dewi Lestari Anggraini Putri Wulandari Kusumawardhani", "Nguy\u1ec5n V\u0103n An",
             "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"]
    work = tempfile.mkdtemp(prefix="kb-report-phone-")
    try:
        record = os.path.join(work, "rec")
        os.mkdir(record)
        make_record(rng, names, 12, record)
        out = os.path.join(work, "laporan.html")
        subprocess.run([laporan, "--record", record, "-o", out], check=True, capture_output=True)
        phone_check(chromium, work, out, "the class's page")
        subprocess.run([laporan, "--record", record, "--pupil", "ani", "-o", out], check=True, capture_output=True)
        phone_check(chromium, work, out, "the parent's page")
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work)


# Scripted runs: per pupil one program run playing the levels below: (level, kind, layout, the
# questions answered (fewer than 10 end the level with Esc), the questions answered wrong). The
# answers are typed from what a first run showed: the right one, or one off it with as many digits
# (single digits at level 1; level 2 on one line, Mendatar, where digits go in the order typed).
# A sixth entry is the frames to wait before each answer (150 when not given); "div" for the
# questions answered wrong: every division.
RUN_PLANS = {
    "Ani": [(1, 1, 1, 10, {3, 7}), (1, 2, 2, 10, set())],
    "Budi Santoso": [(2, 1, 2, 4, {2})],  # left with Esc at 4 of 10
    # 20 %, 90 % and, at level 2, 80 %: the bar of a certificate exactly.
    "Citra": [(1, 1, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8}), (1, 1, 1, 10, {10}), (2, 2, 2, 10, {4, 5})],
    "Dewi": [(1, 1, 1, 10, {2}), (3, 1, 2, 5, {1})],  # the second level cut off (STOPPED)
    "Eko": [(1, 1, 1, 10, "div"), (2, 1, 2, 10, "div")],  # misses every division
    "Fajar": [(1, 1, 1, 10, set(), 600), (1, 1, 1, 10, {6}, 600)],  # right, but slow
}
# Who needs help by the rule (under 80 % right or under 50 % fluent), worked out from the plans.
RUN_HELP = ["Budi Santoso", "Citra", "Eko", "Fajar"]
STOPPED = {"Dewi"}
PIT_HZ = 1193182
SETUP_KEYS = "1 Enter 3 Enter "  # first start: 486, Sound Blaster (CONFIG.INI kept for the others)


def wrong_answer(value):
    text = str(value)
    last = int(text[-1])
    return text[:-1] + str(last - 1 if last > 0 else 1)


def run_keys(plan, typed, first):
    keys = (SETUP_KEYS if first else "") + "+300 Space "  # the opening ended by a key
    at = 0
    for i, (level, kind, layout, answered, _, *delay) in enumerate(plan):
        same = i > 0 and plan[i - 1][:3] == (level, kind, layout)
        if i:
            keys += "+300 Y " if same else "+300 T "  # try again, or back to the menus
        if not same:
            keys += "+100 %d +100 %d +100 %d +100 1 " % (level, kind, layout)  # 10 questions
        for _ in range(answered):
            # The wait before the first digit: how long the pupil takes (150 frames end about
            # when the next question shows; 600 about 5 s after it).
            keys += "+%d " % (delay[0] if delay else 150) + " ".join(typed[at] if at < len(typed) else "1") + " Enter "
            at += 1
        if answered < 10:
            keys += "+300 Esc "
        keys += "+300 Space "  # the result screen
    return keys + "+300 T +100 9 +100 Space"  # not again, Selesai, the closing


def record_by_runs(headless, run_dir, work, record, plans, replays=None):
    """Plays `plans` (pupil: levels, as RUN_PLANS) with kalibagi-headless on the data files of
    `run_dir`, keeping the record in `record`; returns the model's runs, as make_record does.
    `replays`, a list, gets per pupil the final run's (pupil, clock, keys, stop_at, setup)."""
    game = os.path.join(work, "game")
    os.makedirs(game, exist_ok=True)
    for name in os.listdir(run_dir):
        if name.endswith((".FNT", ".BTM", ".MUS")):
            shutil.copy(os.path.join(run_dir, name), game)
    trace = os.path.join(work, "trace.jsonl")
    truth = []
    first = not os.path.exists(os.path.join(game, "CONFIG.INI"))

    def play(pupil, clock, typed, keep, stop_at=None):
        nonlocal first, answer_frames, answer_ticks
        keys = run_keys(plans[pupil], typed, first)
        where = ["--record", record, "--pupil", pupil] if keep else ["--no-record"]
        frames = str(stop_at) if stop_at else "2000000"
        proc = subprocess.run([headless, "--dir", game, "--clock", clock, "--keys", "-", "--trace", trace,
                               "--max-frames", frames] + where, input=keys, capture_output=True, text=True)
        # A run stopped by --max-frames ends with status 3.
        check(proc.returncode == (3 if stop_at else 0), "run of %r: status %d %s" % (pupil, proc.returncode, proc.stderr))
        first = False
        events = list(map(json.loads, open(trace)))
        answer_frames = [e["f"] for e in events if e.get("ev") == "answer"]
        answer_ticks = [e["tick"] for e in events if e.get("ev") == "answer"]
        return [e for e in events if e.get("ev") == "question"]

    answer_frames = []
    answer_ticks = []

    for index, (pupil, plan) in enumerate(plans.items()):
        clock = "%02d:%02d:00" % (8 + index % 10, 7 * index % 60)
        # What to type follows the questions shown, which follow the times the levels start at,
        # which follow the keys: played until the questions stay the same.
        typed, questions = [], play(pupil, clock, [], False)
        numbers = [n for (_, _, _, answered, *_) in plan for n in range(1, answered + 1)]
        for _ in range(4):
            typed = [wrong_answer(q[q["asked"]]) if answered_wrong(missed_of(plan, i), n, q) else str(q[q["asked"]])
                     for i, (q, n) in enumerate(zip(questions, numbers))]
            again = play(pupil, clock, typed, False)
            if again == questions:
                break
            questions = again
        # A pupil of STOPPED: the program stops (the machine is switched off, say) soon after the
        # last answer of the last level, before the Esc that would end it.
        stopped = pupil in STOPPED
        stop_at = answer_frames[len(numbers) - 1] + 30 if stopped else None
        setup_first = first
        shown = play(pupil, clock, typed, True, stop_at)
        if replays is not None:
            replays.append((pupil, clock, run_keys(plans[pupil], typed, setup_first), stop_at, setup_first))
        check(shown == questions[:len(shown)] and len(shown) >= len(numbers),
              "%r: the questions did not settle" % pupil)
        questions = shown
        # The model: the questions as shown, each judged against the digits typed.
        at = 0
        for i, (level, kind, layout, answered, *_) in enumerate(plan):
            run_answers = []
            for _ in range(answered):
                q = questions[at]
                # The seconds as the record gives them: PIT ticks, in tenths rounded half up.
                ticks = answer_ticks[at] - q["tick"]
                detik = (ticks * 10 + PIT_HZ // 2) // PIT_HZ / 10
                check(abs(detik - 3.0) > 0.4, "%r: an answer at %.1f s, too near the threshold" % (pupil, detik))
                run_answers.append(dict(tingkat=level, a=q["a"], op=q["op"], b=q["b"], c=q["c"],
                                        benar=int(typed[at]) == q[q["asked"]], detik=detik, typed=typed[at]))
                at += 1
            row = dict(tingkat=level, jenis=kind, susunan=layout, jumlah=10, dijawab=answered,
                       benar=sum(x["benar"] for x in run_answers),
                       akhir="berhenti" if stopped and i == len(plan) - 1 else "selesai" if answered == 10 else "esc")
            truth.append((pupil, "%d-%d" % (index, len(truth)), row, run_answers))
        # Esc leaves the question it was typed at unjudged; no other question was shown.
        check(at <= len(questions) <= at + 1, "%r: %d questions shown for %d answers" % (pupil, len(questions), at))
    return truth


def section_of(doc, name):
    for sec in doc.findall(".//section"):
        if sec.find("h2") is not None and text_of(sec.find("h2")).split(" (")[0] == name:
            return sec
    check(False, "no section for %r" % name)


def runs_test(laporan, headless, run_dir):
    work = tempfile.mkdtemp(prefix="kb-report-runs-")
    try:
        record = os.path.join(work, "rec")
        truth = record_by_runs(headless, run_dir, work, record, RUN_PLANS)
        # Every level run has its row, ended as the model says (berhenti among them).
        with open(os.path.join(record, "catatan-tingkat.csv"), encoding="utf-8-sig", newline="") as f:
            rows = sorted((r["murid"], int(r["tingkat"]), int(r["dijawab"]), int(r["benar"]), r["akhir"])
                          for r in csv.DictReader(f))
        want = sorted((n, r["tingkat"], r["dijawab"], r["benar"], r["akhir"]) for n, _, r, _ in truth)
        check(rows == want, "level rows %s != %s" % (rows, want))
        out = os.path.join(work, "laporan.html")
        proc = subprocess.run([laporan, "--record", record, "-o", out], capture_output=True, text=True)
        check(proc.returncode == 0, "kalibagi-laporan: status %d %s" % (proc.returncode, proc.stderr))
        pupils = check_page(out, proc.stdout, truth, 0, 0)
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(open(out, "rb").read())

        # What a teacher reads off the page, said plainly (the model agrees, above):
        # who needs help;
        helped = [text_of(li).split(": ")[0] for li in doc.findall(".//ul[@class='murid-bantuan']/li")]
        check(helped == RUN_HELP, "perlu bantuan: %s" % helped)
        # the pupil who misses every division has divisions at the top of the list, and no
        # multiplication missed;
        eko = section_of(doc, "Eko")
        lists = [d.get("data-op") for d in eko.iter() if d.tag == "div" and d.get("data-op")]
        check(lists and set(lists) == {":"}, "Eko's lists: %s" % lists)
        row = [tr for tr in doc.findall(".//table[@class='urut']/tbody/tr") if text_of(tr.find("td")) == "Eko"][0]
        check(" : " in text_of(row.findall("td")[7]).split(";")[0], "Eko's most missed: " + text_of(row.findall("td")[7]))
        # the slow pupil's cells are slow, none fluent;
        fajar = [r.get("data-keadaan") for r in section_of(doc, "Fajar").iter()
                 if local(r.tag) == "rect" and r.get("data-keadaan") in ("lancar", "lambat", "salah")]
        check(fajar and set(fajar) <= {"lambat", "salah"} and fajar.count("lambat") >= len(fajar) - 1,
              "Fajar's cells: %s" % fajar)
        # the Esc run at the result screen's share: 3 right of its 10 questions, not of 4;
        budi = [(g.get("data-tingkat"), g.get("data-benar")) for g in section_of(doc, "Budi Santoso").iter()
                if local(g.tag) == "g" and g.get("data-benar")]
        check(budi == [("2", "30")], "Budi's Esc point: %s" % budi)
        # a certificate for the 90 % run and for 80 % at level 2, none for 20 %.
        citra = sorted((text_of(s.find("p[@class='tingkat']")), text_of(s.findall(".//td")[3]))
                       for s in doc.findall(".//section[@class='sertifikat']") if text_of(s.find("p[@class='nama']")) == "Citra")
        check(citra == [("Tingkat 1: Satuan (0-9)", "9 (90%)"), ("Tingkat 2: Puluhan (10-99)", "8 (80%)")],
              "Citra's certificates: %s" % citra)

        # A longer threshold: the slow pupil is fluent then.
        proc = subprocess.run([laporan, "--record", record, "--lancar", "8", "-o", out], capture_output=True, text=True)
        check(proc.returncode == 0, "--lancar 8: status %d %s" % (proc.returncode, proc.stderr))
        check_page(out, proc.stdout, truth, 0, 0, threshold=8.0)
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(open(out, "rb").read())
        helped = [text_of(li).split(": ")[0] for li in doc.findall(".//ul[@class='murid-bantuan']/li")]
        check("Fajar" not in helped and "Eko" in helped, "perlu bantuan with --lancar 8: %s" % helped)

        # The parent's page, the name typed otherwise; a name not there lists the names.
        proc = subprocess.run([laporan, "--record", record, "--pupil", "  fAJAR ", "-o", out], capture_output=True, text=True)
        check(proc.returncode == 0, "--pupil: status %d %s" % (proc.returncode, proc.stderr))
        doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(open(out, "rb").read())
        parent = doc.findall(".//section[@class='orang-tua']")
        check(len(parent) == 1 and text_of(parent[0].find("h2")) == "Fajar", "the parent's page")
        practise = [text_of(li) for li in parent[0].findall("ol[@class='latih']/li")]
        p = pupils["Fajar"]
        check(len(practise) == min(5, len(p["facts"][1])) and "salah" in practise[0]
              and all("lambat" in t for t in practise[1:]), "Fajar's facts to practise: %s" % practise)
        check("Tanda tangan orang tua" in text_of(parent[0]), "no line to sign")
        proc = subprocess.run([laporan, "--record", record, "--pupil", "Zaki", "-o", out], capture_output=True, text=True)
        check(proc.returncode == 0 and "Nama dalam catatan:\n" + "".join("  %s\n" % n for n in RUN_PLANS) in proc.stdout,
              "no match: " + proc.stdout)
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work)


# Devices: a computer room's two PCs writing into one shared class folder at the same time, and a
# third computer's folder brought on a USB stick; the report of all of them is the model's.
DEVICES = {"pc-lab-1": ["Ani", "Budi Santoso", "Citra"], "pc-lab-2": ["Dewi", "Eko"]}
ANOTHER = {"rumah-fajar": ["Fajar"]}


def devices_test(laporan, headless, run_dir):
    import threading
    work = tempfile.mkdtemp(prefix="kb-report-devices-")
    try:
        replays = []
        truth = record_by_runs(headless, run_dir, work, os.path.join(work, "scratch"), RUN_PLANS, replays)
        game = os.path.join(work, "game")
        shared = os.path.join(work, "kelas")
        home = os.path.join(work, "rumah")
        os.makedirs(shared)
        env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, "cfg"),
                   XDG_DATA_HOME=os.path.join(work, "data"))

        def replay(device, pupils, record, failures):
            for pupil, clock, keys, stop_at, setup in replays:
                if pupil not in pupils:
                    continue
                mine = os.path.join(work, "game-" + device)
                shutil.rmtree(mine, ignore_errors=True)
                shutil.copytree(game, mine)
                if setup:
                    os.remove(os.path.join(mine, "CONFIG.INI"))
                proc = subprocess.run([headless, "--dir", mine, "--clock", clock, "--keys", "-",
                                       "--max-frames", str(stop_at) if stop_at else "2000000",
                                       "--record", record, "--pupil", pupil, "--device", device,
                                       "--device-name", device.upper()],
                                      input=keys, capture_output=True, text=True, env=env)
                if proc.returncode != (3 if stop_at else 0):
                    failures.append("%s %s: status %d %s" % (device, pupil, proc.returncode, proc.stderr))

        failures = []
        threads = [threading.Thread(target=replay, args=(d, p, shared, failures)) for d, p in DEVICES.items()]
        for t in threads:
            t.start()
        for d, p in ANOTHER.items():
            replay(d, p, home, failures)
        for t in threads:
            t.join()
        check(not failures, "; ".join(failures))
        # One folder per device in the shared folder, each file's rows naming its own device.
        check(sorted(os.listdir(shared)) == ["perangkat-" + d for d in sorted(DEVICES)],
              "the shared folder holds %s" % os.listdir(shared))
        for d, pupils in DEVICES.items():
            with open(os.path.join(shared, "perangkat-" + d, "catatan-jawaban.csv"), encoding="utf-8-sig", newline="") as f:
                rows = list(csv.DictReader(f))
            check(rows and {r["perangkat"] for r in rows} == {d} and {r["nama_perangkat"] for r in rows} == {d.upper()}
                  and {r["murid"] for r in rows} == set(pupils), "%s's rows: %s" % (d, {r["murid"] for r in rows}))
        usb = os.path.join(work, "usb")
        shutil.copytree(home, usb)
        out = os.path.join(work, "laporan.html")
        for given in ([shared, usb], ["--record", shared, "--record", usb],
                      # the same files again: a folder given twice, a device's file imported again
                      [shared, usb, usb, os.path.join(shared, "perangkat-pc-lab-2", "catatan-jawaban.csv"),
                       os.path.join(work, "again")]):
            if os.path.join(work, "again") in given and not os.path.exists(os.path.join(work, "again")):
                shutil.copytree(shared, os.path.join(work, "again"))
            proc = subprocess.run([laporan, "-o", out] + given, capture_output=True, text=True)
            check(proc.returncode == 0, "kalibagi-laporan %s: status %d %s" % (given, proc.returncode, proc.stderr))
            check_page(out, proc.stdout, truth, 0, 0)
            doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(open(out, "rb").read())
            devices = sorted(text_of(li).split(" ")[0] for li in doc.findall(".//ul[@class='perangkat']/li"))
            check(devices == sorted(d.upper() for d in list(DEVICES) + list(ANOTHER)), "devices on the page: %s" % devices)
            sources = [text_of(li) for li in doc.findall(".//ul[@class='sumber-berkas']/li")]
            check(len(sources) >= 3, "sources on the page: %s" % sources)
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work)


# The README's class: four pupils, each a few levels (the pictures of scripts/make-screenshots).
SAMPLE_PLANS = {
    "Ani Lestari": [(1, 1, 1, 10, {4}), (1, 1, 1, 10, set()), (1, 2, 2, 10, {2, 9}), (2, 1, 2, 10, {1, 5, 8})],
    "Budi Santoso": [(1, 1, 2, 10, {1, 3, 6, 8}), (1, 1, 2, 10, {2, 6}), (1, 1, 2, 10, {7}), (2, 2, 2, 6, {3})],
    "Citra Dewi": [(1, 2, 1, 10, {5}), (2, 1, 2, 10, {2, 3}), (2, 1, 2, 10, {9}), (3, 1, 2, 10, {1, 4, 6})],
    "Dimas Pratama": [(1, 1, 1, 10, {1, 2, 3, 5, 8}), (1, 1, 1, 10, {2, 8}), (1, 1, 1, 10, {8, 9}), (1, 1, 1, 10, {8})],
}


def answered_wrong(missed, number, question):
    """Whether question `number` of a level is to be answered wrong: its number is in `missed`,
    or `missed` is "div" and the question is a division."""
    return question["op"] == ":" if missed == "div" else number in missed


def missed_of(plan, answer_index):
    """The question numbers answered wrong in the level that answer `answer_index` belongs to."""
    for _, _, _, answered, missed, *_ in plan:
        if answer_index < answered:
            return missed
        answer_index -= answered
    return set()


if __name__ == "__main__":
    if len(sys.argv) > 4 and sys.argv[1] == "--sample-runs":
        work = tempfile.mkdtemp(prefix="kb-report-sample-")
        try:
            record_by_runs(sys.argv[2], sys.argv[3], work, sys.argv[4], SAMPLE_PLANS)
        finally:
            shutil.rmtree(work)
    elif len(sys.argv) > 4 and sys.argv[2] == "--devices":
        devices_test(sys.argv[1], sys.argv[3], sys.argv[4])
    elif len(sys.argv) > 4 and sys.argv[2] == "--runs":
        runs_test(sys.argv[1], sys.argv[3], sys.argv[4])
    elif len(sys.argv) > 2 and sys.argv[2] == "--print":
        print_test(sys.argv[1])
    elif len(sys.argv) > 2 and sys.argv[2] == "--phone":
        phone_test(sys.argv[1])
    else:
        figures_test(sys.argv[1])
