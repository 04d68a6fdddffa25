#!/usr/bin/python3
"""kalibagi-laporan against a model of its own.

Makes a record (both CSV files as the record writes them, with hostile names, runs without a
level row or without answers, and damaged rows), runs the program, and compares the figures on
the page and in the summary with those this model computes from the same rows: counts, shares,
the level-1 grid cells, the missed questions, the certificates. The page must pass the
validator (tidy) and parse without an error as HTML5 (html5lib, strict).

  report_model_test.py LAPORAN            the figures
  report_model_test.py LAPORAN --print    chromium's PDF of the page: one certificate a page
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
                run_answers.append(dict(tingkat=tingkat, a=a, op=op, b=b, c=c, benar=right,
                                        detik=rng.randrange(5, 90) / 10))
                ditanya = "c" if jenis == 1 else rng.choice("ab")
                shown = {"a": str(a), "b": str(b), "c": str(c)}
                shown[ditanya] = "?"
                soal = "%s %s %s = %s" % (shown["a"], op, shown["b"], shown["c"])
                value = {"a": a, "b": b, "c": c}[ditanya]
                answers.append(csv_row([mulai[:17] + "59+07:00", mulai, name, tingkat, jenis, susunan, no, soal,
                                        value, value if right else value + 1, "ya" if right else "tidak",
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


def check_page(out, summary, truth, bad_levels, bad_answers):
    """The page at `out` and the summary against the model of `truth`: the runs as
    (name, mulai, level row or None, [answers])."""
    data = open(out, "rb").read()
    tidy = subprocess.run(["tidy", "-q", "-e", out], capture_output=True, text=True)
    check(tidy.returncode == 0, "tidy: " + tidy.stdout + tidy.stderr)
    doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(data)

    pupils = model_with_levels(truth)
    display = lambda n: n if n else "(tanpa nama)"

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
        top = sorted(((k, v) for lvl in p["facts"].values() for k, v in lvl.items() if v[1]), key=missed_key)[:3]
        want_top = "; ".join("%s (%d\u00d7)" % (k, v[1]) for k, v in top) or "-"
        check(cells[6] == want_top, "%r most missed %r != %r" % (cells[0], cells[6], want_top))
    check(seen == set(pupils), "pupils missing from the class table")

    # Each pupil's section: the grid cells and the missed lists.
    for sec in doc.findall(".//section[@class='murid']"):
        name = [n for n in pupils if display(n) == text_of(sec.find("h2"))][0]
        p = pupils[name]
        cells = {}
        for el in sec.iter():
            if local(el.tag) == "text" and el.get("data-sel"):
                cells[el.get("data-sel")] = (el.text or "")
        want = {}
        for key, (r, w) in p["facts"].get(1, {}).items():
            a, op, b, _, c = key.split(" ")
            cell = "%sx%s" % ((a, b) if op == "x" else (b, c))
            old = want.get(cell, (0, 0))
            want[cell] = (old[0] + r, old[1] + r + w)
        want = {k: "%d/%d" % v for k, v in want.items()}
        check(cells == want, "%r grid %s != %s" % (name, sorted(cells.items()), sorted(want.items())))
        items = {}
        current = None
        for el in sec:
            if el.tag == "h3" and text_of(el).startswith("Soal yang salah, tingkat "):
                current = int(text_of(el).split("tingkat ")[1][0])
                items[current] = []
            elif el.tag == "ol" and current:
                items[current] = [text_of(li) for li in el.findall("li")]
        for lvl in (2, 3, 4):
            facts = p["facts"].get(lvl, {})
            missed = sorted(((k, v) for k, v in facts.items() if v[1]), key=missed_key)[:20]
            want_items = ["%s: salah %d dari %d" % (k, v[1], v[0] + v[1]) for k, v in missed]
            if lvl in items:
                check(items[lvl] == want_items, "%r level %d missed %s != %s" % (name, lvl, items[lvl], want_items))
            else:
                check(not facts, "%r level %d list missing" % (name, lvl))

    # Certificates: per named pupil and level, the best finished run.
    got = set()
    for sec in doc.findall(".//section[@class='sertifikat']"):
        nama = text_of(sec.find("p[@class='nama']"))
        tingkat = int(text_of(sec.find("p[@class='tingkat']")).split(" ")[1].rstrip(":"))
        facts = {text_of(tr.find("th")): text_of(tr.find("td")) for tr in sec.findall(".//tr")}
        got.add((nama, tingkat, facts["Jumlah soal"], facts["Jawaban benar"]))
    want = set()
    for name, p in pupils.items():
        if not name:
            continue
        for lvl, (_, jumlah, _, row) in p["best"].items():
            right = row["benar"]
            want.add((name, lvl, str(jumlah), "%d (%d%%)" % (right, pct(right, jumlah))))
    check(got == want, "certificates %s != %s" % (sorted(got), sorted(want)))

    # Damaged rows are counted on the page and in the summary.
    page = text_of(doc.find("body"))
    for file, bad in (("catatan-tingkat.csv", bad_levels), ("catatan-jawaban.csv", bad_answers)):
        said = "%s: %d baris rusak dilewati" % (file, bad)
        check((said in page) if bad else ("%s: " % file not in page), "damage in %s: %d rows" % (file, bad))
    for name, p in pupils.items():
        line = [l for l in summary.splitlines() if l.startswith(display(name) + " ")]
        check(len(line) == 1, "summary line for %r" % name)
        tokens = line[0].split()
        share = "%d" % pct(p["right"], p["answered"])
        check(tokens[-5] == str(p["runs"]) and tokens[-3] == str(p["answered"]) and tokens[-2] == share,
              "summary %r" % line[0])
    check(b"<img" not in data and data.count(b"<script") == 1, "a hostile name became markup")


def missed_key(item):
    fact, (right, wrong) = item
    asked = right + wrong
    return (-wrong, -Fraction(wrong, asked), fact.encode())


def model_with_levels(truth):
    pupils = {}
    for name, mulai, row, run_answers in truth:
        p = pupils.setdefault(name, dict(runs=0, answered=0, right=0, facts={}, best={}))
        p["runs"] += 1
        if run_answers:
            p["answered"] += len(run_answers)
            p["right"] += sum(x["benar"] for x in run_answers)
        elif row:
            p["answered"] += row["dijawab"]
            p["right"] += row["benar"]
        for x in run_answers:
            lvl = x.get("tingkat")
            key = "%d %s %d = %d" % (x["a"], x["op"], x["b"], x["c"])
            p["facts"].setdefault(lvl, {}).setdefault(key, [0, 0])[0 if x["benar"] else 1] += 1
        if row and row["akhir"] == "selesai":
            # The best run of a level: a larger share right, then more questions, then the later.
            cand = (Fraction(row["benar"], row["jumlah"]), row["jumlah"], mulai, row)
            best = p["best"].get(row["tingkat"])
            if best is None or cand[:3] > best[:3]:
                p["best"][row["tingkat"]] = cand
    return pupils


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
        pdf = os.path.join(work, "laporan.pdf")
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                        "--user-data-dir=" + os.path.join(work, "profile"), "--print-to-pdf=" + pdf,
                        "file://" + out], check=True, capture_output=True, timeout=120)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+)", info, re.M)
        check(abs(float(size.group(1)) - 595.3) < 2 and abs(float(size.group(2)) - 841.9) < 2,
              "pages are not A4: " + size.group(0))
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
        page_texts = text.split("\f")[:pages]
        # The title is spaced out (letter-spacing): compare without blanks.
        squeezed = [re.sub(r"\s+", "", t) for t in page_texts]
        cert_pages = [t for t in squeezed if "SERTIFIKAT" in t]
        check(len(cert_pages) == certificates,
              "%d pages with a certificate for %d certificates (%d pages)" % (len(cert_pages), certificates, pages))
        for t in cert_pages:
            check(t.count("SERTIFIKAT") == 1 and t.count("diberikankepada") == 1 and t.count("Orangtua") == 1,
                  "a page holds more or less than one whole certificate:\n" + t)
        # Each pupil's section starts a page of its own.
        for name in names:
            starts = [t for t in squeezed if t.startswith(re.sub(r"\s+", "", name)[:15])]
            check(len(starts) >= 1, "no page starts with the section of %r" % name)
        print("%d pages, %d certificates, one a page" % (pages, certificates))
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work)


# Scripted runs: per pupil one program run playing the levels below: (level, kind, layout, the
# questions answered (fewer than 10 end the level with Esc), the questions answered wrong). The
# answers are typed from what a first run showed: the right one, or one off it with as many digits
# (single digits at level 1; level 2 on one line, Mendatar, where digits go in the order typed).
RUN_PLANS = {
    "Ani": [(1, 1, 1, 10, {3, 7}), (1, 2, 2, 10, set())],
    "Budi Santoso": [(2, 1, 2, 4, {2})],
    "Citra": [(1, 1, 1, 10, {1, 2, 3, 4, 5, 6}), (1, 1, 1, 10, {10}), (2, 2, 2, 10, {4, 5})],
    "Dewi": [(1, 1, 1, 10, {2}), (3, 1, 2, 5, {1})],  # the second level cut off (STOPPED)
}
STOPPED = {"Dewi"}
SETUP_KEYS = "1 Enter 3 Enter "  # first start: 486, Sound Blaster (CONFIG.INI kept for the others)


def wrong_answer(value):
    text = str(value)
    last = int(text[-1])
    return text[:-1] + str(last - 1 if last > 0 else 1)


def run_keys(plan, typed, first):
    keys = (SETUP_KEYS if first else "") + "+300 Space "  # the opening ended by a key
    at = 0
    for i, (level, kind, layout, answered, _) in enumerate(plan):
        same = i > 0 and plan[i - 1][:3] == (level, kind, layout)
        if i:
            keys += "+300 Y " if same else "+300 T "  # try again, or back to the menus
        if not same:
            keys += "+100 %d +100 %d +100 %d +100 1 " % (level, kind, layout)  # 10 questions
        for _ in range(answered):
            keys += "+300 " + " ".join(typed[at] if at < len(typed) else "1") + " Enter "
            at += 1
        if answered < 10:
            keys += "+300 Esc "
        keys += "+300 Space "  # the result screen
    return keys + "+300 T +100 9 +100 Space"  # not again, Selesai, the closing


def record_by_runs(headless, run_dir, work, record, plans):
    """Plays `plans` (pupil: levels, as RUN_PLANS) with kalibagi-headless on the data files of
    `run_dir`, keeping the record in `record`; returns the model's runs, as make_record does."""
    game = os.path.join(work, "game")
    os.makedirs(game, exist_ok=True)
    for name in os.listdir(run_dir):
        if name.endswith((".FNT", ".BTM", ".MUS")):
            shutil.copy(os.path.join(run_dir, name), game)
    trace = os.path.join(work, "trace.jsonl")
    truth = []
    first = not os.path.exists(os.path.join(game, "CONFIG.INI"))

    def play(pupil, clock, typed, keep, stop_at=None):
        nonlocal first, answer_frames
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
        return [e for e in events if e.get("ev") == "question"]

    answer_frames = []

    for index, (pupil, plan) in enumerate(plans.items()):
        clock = "%02d:%02d:00" % (8 + index % 10, 7 * index % 60)
        # What to type follows the questions shown, which follow the times the levels start at,
        # which follow the keys: played until the questions stay the same.
        typed, questions = [], play(pupil, clock, [], False)
        numbers = [n for (_, _, _, answered, _) in plan for n in range(1, answered + 1)]
        for _ in range(4):
            typed = [str(q[q["asked"]]) if n not in missed_of(plan, i) else wrong_answer(q[q["asked"]])
                     for i, (q, n) in enumerate(zip(questions, numbers))]
            again = play(pupil, clock, typed, False)
            if again == questions:
                break
            questions = again
        # A pupil of STOPPED: the program stops (the machine is switched off, say) soon after the
        # last answer of the last level, before the Esc that would end it.
        stopped = pupil in STOPPED
        stop_at = answer_frames[len(numbers) - 1] + 30 if stopped else None
        shown = play(pupil, clock, typed, True, stop_at)
        check(shown == questions[:len(shown)] and len(shown) >= len(numbers),
              "%r: the questions did not settle" % pupil)
        questions = shown
        # The model: the questions as shown, each judged against the digits typed.
        at = 0
        for i, (level, kind, layout, answered, _) in enumerate(plan):
            run_answers = []
            for _ in range(answered):
                q = questions[at]
                run_answers.append(dict(tingkat=level, a=q["a"], op=q["op"], b=q["b"], c=q["c"],
                                        benar=int(typed[at]) == q[q["asked"]]))
                at += 1
            row = dict(tingkat=level, jenis=kind, susunan=layout, jumlah=10, dijawab=answered,
                       benar=sum(x["benar"] for x in run_answers),
                       akhir="berhenti" if stopped and i == len(plan) - 1 else "selesai" if answered == 10 else "esc")
            truth.append((pupil, "%d-%d" % (index, len(truth)), row, run_answers))
        # Esc leaves the question it was typed at unjudged; no other question was shown.
        check(at <= len(questions) <= at + 1, "%r: %d questions shown for %d answers" % (pupil, len(questions), at))
    return truth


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
        check_page(out, proc.stdout, truth, 0, 0)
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


def missed_of(plan, answer_index):
    """The question numbers answered wrong in the level that answer `answer_index` belongs to."""
    for _, _, _, answered, missed in plan:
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
    elif len(sys.argv) > 4 and sys.argv[2] == "--runs":
        runs_test(sys.argv[1], sys.argv[3], sys.argv[4])
    elif len(sys.argv) > 2 and sys.argv[2] == "--print":
        print_test(sys.argv[1])
    else:
        figures_test(sys.argv[1])
