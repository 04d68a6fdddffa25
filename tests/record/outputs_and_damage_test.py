#!/usr/bin/python3
"""What the programs write by name and what they make of damaged or held records, end to end:
  outputs_and_damage_test.py LAPORAN HEADLESS RUNDIR
Outputs at device nodes (made with mknod here), a FIFO, a folder, a socket, the record's files;
a level file of 64 MiB of commas under a memory limit; terminal codes and bidirectional overrides
in a hand-made record; a pupil named '=1; a lock on the answer file held during a run; a row cut
inside quotes before a run, read back by Python's csv module."""
import csv
import fcntl
import os
import resource
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

LAPORAN, HEADLESS, RUN_DIR = sys.argv[1:4]
FAILS = []
LEVEL_HEADER = "mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir"
ANSWER_HEADER = ("waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,detik,"
                 "a,op,b,c,ditanya")


def check(ok, what):
    if not ok:
        FAILS.append(what)
        print("FAIL:", what)


def write(path, text, mode="w"):
    with open(path, mode, newline="") as f:
        f.write(text)


def make_record(record, name="Ani"):
    os.makedirs(record, exist_ok=True)
    write(os.path.join(record, "catatan-tingkat.csv"), "\ufeff" + LEVEL_HEADER + "\r\n" +
          "2026-01-01T08:00:00+00:00,%s,1,1,1,10,10,9,1,30.0,selesai\r\n" % name)


def laporan(work, record, out, **kw):
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=work, XDG_CONFIG_HOME=work)
    return subprocess.run([LAPORAN, "--record", record, "-o", out], capture_output=True, env=env,
                          timeout=60, **kw)


def outputs(work):
    record = os.path.join(work, "rec")
    make_record(record)
    level = os.path.join(record, "catatan-tingkat.csv")
    before = open(level, "rb").read()
    # A character device is written in place: /dev/full's numbers, in the test's folder, take
    # the page and answer that the disk is full; /dev/null's take it.
    full = os.path.join(work, "full")
    os.mknod(full, stat.S_IFCHR | 0o666, os.makedev(1, 7))
    p = laporan(work, record, full)
    check(p.returncode == 1 and stat.S_ISCHR(os.lstat(full).st_mode) and os.lstat(full).st_rdev == os.makedev(1, 7),
          "-o at a full device: the write reached it and failed, the device stays (%d %s)" % (p.returncode, p.stderr))
    # /dev/null's numbers, in the test's folder.
    null = os.path.join(work, "null")
    os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    p = laporan(work, record, null)
    check(p.returncode == 0 and stat.S_ISCHR(os.lstat(null).st_mode)
          and os.lstat(null).st_rdev == os.makedev(1, 3), "-o at a null device: written in place")
    # A FIFO receives it too.
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)
    page = []
    t = threading.Thread(target=lambda: page.append(open(fifo, "rb").read()))
    t.start()
    p = laporan(work, record, fifo)
    t.join(30)
    check(p.returncode == 0 and stat.S_ISFIFO(os.lstat(fifo).st_mode) and page and b"</html>" in page[0],
          "-o at a FIFO: the page read from it, the FIFO still one (%d %s)" % (p.returncode, p.stderr))
    # Refused, left as they are: a block device, a socket, a folder, a name ending in a slash.
    block = os.path.join(work, "block")
    os.mknod(block, stat.S_IFBLK | 0o600, os.makedev(7, 250))
    sock_path = os.path.join(work, "sock")
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(sock_path)
    folder = os.path.join(work, "folder")
    os.mkdir(folder)
    for out, kind, words in [(block, stat.S_ISBLK, "bukan berkas biasa"), (sock_path, stat.S_ISSOCK, "bukan berkas biasa"),
                             (folder, stat.S_ISDIR, "folder"), (folder + "/", stat.S_ISDIR, "folder"),
                             (os.path.join(work, "baru") + "/", None, "garis miring")]:
        p = laporan(work, record, out)
        err = p.stderr.decode()
        check(p.returncode == 1 and words in err, "-o %s refused with a message: %d %r" % (out, p.returncode, err))
        if kind:
            check(kind(os.lstat(out.rstrip("/")).st_mode), "%s stays what it was" % out)
    check(sorted(os.listdir(folder)) == [], "nothing written into the folder")
    sock.close()
    # The record's own files, by their name, by a link and by a copy elsewhere: refused.
    link = os.path.join(work, "link.html")
    os.symlink(level, link)
    copy = os.path.join(work, "old-record.csv")
    shutil.copy(level, copy)
    for out in [level, os.path.join(record, "..", "rec", "catatan-tingkat.csv"), link, copy]:
        p = laporan(work, record, out)
        check(p.returncode == 1 and "catatan" in p.stderr.decode(), "-o %s: a record file refused (%d)" % (out, p.returncode))
    check(open(level, "rb").read() == before and open(copy, "rb").read() == before, "the record files unchanged")
    check(os.path.islink(link), "the link stays a link")
    # A link to an ordinary file: the file is replaced, the link stays.
    target = os.path.join(work, "page.html")
    write(target, "old")
    os.remove(link)
    os.symlink(target, link)
    p = laporan(work, record, link)
    check(p.returncode == 0 and os.path.islink(link) and "</html>" in open(target).read(),
          "-o at a link to a file: the file replaced, the link kept")


def runner_outputs(work, game):
    record = os.path.join(work, "runrec")
    make_record(record)
    level = os.path.join(record, "catatan-tingkat.csv")
    before = open(level, "rb").read()
    null = os.path.join(work, "null2")
    os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    block = os.path.join(work, "block2")
    os.mknod(block, stat.S_IFBLK | 0o600, os.makedev(7, 251))
    for option in ["--trace", "--text-dump", "--wav"]:
        for out, ok in [(null, True), (block, False), (level, False), (work, False)]:
            p = subprocess.run([HEADLESS, "--dir", game, "--max-frames", "50", "--record", record, option, out],
                               capture_output=True, timeout=60)
            check((p.returncode in (0, 3)) == ok, "runner %s %s: status %d %s" % (option, out, p.returncode, p.stderr))
    check(stat.S_ISCHR(os.lstat(null).st_mode) and stat.S_ISBLK(os.lstat(block).st_mode)
          and open(level, "rb").read() == before, "the runner's outputs left the nodes and the record as they were")


def damaged(work):
    record = os.path.join(work, "big")
    os.makedirs(record)
    write(os.path.join(record, "catatan-tingkat.csv"), LEVEL_HEADER + "\r\n" + "," * (64 << 20))

    # A memory limit, but for a sanitizer's build, whose shadow memory alone is past any limit.
    with open(LAPORAN, "rb") as f:
        sanitized = b"__asan_" in f.read()

    def limit():
        if not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (1000000 * 1024, 1000000 * 1024))
    p = subprocess.run([LAPORAN, "--record", record, "-o", os.path.join(work, "big.html")],
                       capture_output=True, preexec_fn=limit, timeout=120)
    check(p.returncode in (0, 1) and p.stderr + p.stdout, "64 MiB of commas: status %d, a message" % p.returncode)
    # A record larger than the report reads at all (a sparse file: no disk taken): refused, said.
    huge = os.path.join(work, "huge")
    os.makedirs(huge)
    with open(os.path.join(huge, "catatan-jawaban.csv"), "wb") as f:
        f.truncate(1100 << 20)
    p = subprocess.run([LAPORAN, "--record", huge, "-o", os.path.join(work, "huge.html")],
                       capture_output=True, preexec_fn=limit, timeout=120)
    check(p.returncode == 1 and b"terlalu besar" in p.stderr, "1.1 GiB of record: status %d %r" % (p.returncode, p.stderr))
    # Terminal codes and overrides in every field are not passed on.
    record = os.path.join(work, "codes")
    make_record(record, "A\x1b[31mni\x07 \u202eX\u2066")
    write(os.path.join(record, "catatan-jawaban.csv"), ANSWER_HEADER + "\r\n" +
          "2026-01-01T08:00:05+00:00,2026-01-01T08:00:00+00:00,A\x1b[31mni\x07 \u202eX\u2066,1,1,1,1,"
          "\"2 x 3 = ?\x1b]0;t\x07\",6,\"6\x1b[2J\u202e\",ya,2.0,2,x,3,6,c\r\n")
    out = os.path.join(work, "codes.html")
    p = laporan(work, record, out)
    page = open(out, encoding="utf-8").read() if os.path.exists(out) else ""
    for what, text in [("the summary", p.stdout.decode()), ("the page", page)]:
        for bad in ["\x1b", "\x07", "\u202e", "\u2066", "[31m", "[2J", "]0;"]:
            check(bad not in text, "%s holds %r" % (what, bad))
    check("Ani X" in p.stdout.decode(), "the name is kept without its codes: %r" % p.stdout.decode())
    # A pupil literally named '=1 and one named =1 (guarded by the writer) are two pupils.
    record = os.path.join(work, "guard")
    make_record(record, "'=1")
    write(os.path.join(record, "catatan-tingkat.csv"),
          "2026-01-01T09:00:00+00:00,\"'=1\",1,1,1,10,10,9,1,30.0,selesai\r\n", "a")
    p = laporan(work, record, os.path.join(work, "guard.html"))
    s = p.stdout.decode()
    check("'=1" in s and s.replace("'=1", "").count("=1") >= 1, "'=1 and =1 told apart: %r" % s)


def keys_of_one_level():
    keys = "1 Enter 3 Enter +300 Space +100 1 +100 1 +100 1 +100 1 "
    keys += "+150 1 Enter " * 10
    return keys + "+300 Space +300 T +100 9 +100 Space"


def run_level(game, record):
    start = time.monotonic()
    p = subprocess.run([HEADLESS, "--dir", game, "--keys", "-", "--max-frames", "200000", "--record", record,
                        "--pupil", "Ani"], input=keys_of_one_level(), capture_output=True, text=True, timeout=120)
    return p, time.monotonic() - start


def answer_rows(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return list(csv.reader(f))[1:]


def held_lock(work, game):
    for hold, most in [(2, 5.0), (6, 5.5)]:
        record = os.path.join(work, "lock%d" % hold)
        os.makedirs(record, mode=0o700)
        answers = os.path.join(record, "catatan-jawaban.csv")
        holder = subprocess.Popen(["flock", "-x", answers, "sleep", str(hold)])
        for _ in range(200):  # until it holds the lock
            with open(answers, "a") as f:
                try:
                    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    fcntl.flock(f, fcntl.LOCK_UN)
                    time.sleep(0.01)
                except BlockingIOError:
                    break
        p, took = run_level(game, record)
        holder.wait()
        rows = answer_rows(answers)
        check(took < most, "lock held %d s: the run took %.1f s" % (hold, took))
        if hold == 2:
            check(p.returncode == 0 and len(rows) == 10, "lock held 2 s: %d of 10 rows kept %s" % (len(rows), p.stderr))
        else:
            check("dikunci program lain" in p.stderr, "lock held 6 s: told: %r" % p.stderr)


def torn_row(work, game):
    record = os.path.join(work, "torn")
    os.makedirs(record, mode=0o700)
    answers = os.path.join(record, "catatan-jawaban.csv")
    write(answers, "\ufeff" + ANSWER_HEADER + "\r\n" +
          "2026-01-01T08:00:05+00:00,2026-01-01T08:00:00+00:00,\"Bu, \"\"An")
    p, _ = run_level(game, record)
    rows = answer_rows(answers)
    check(p.returncode == 0 and len(rows) == 10 and all(r[2] == "Ani" for r in rows),
          "a torn quoted row then a level: Python's csv reads %d rows" % len(rows))
    check("terpotong" in p.stderr, "the run tells the cut row: %r" % p.stderr)


def main():
    if os.geteuid() != 0:
        print("skipped: device nodes are made with mknod, which needs root")
        return 77
    work = tempfile.mkdtemp(prefix="kb-outputs-")
    try:
        game = os.path.join(work, "game")
        os.makedirs(game)
        for name in os.listdir(RUN_DIR):
            if name.endswith((".FNT", ".BTM", ".MUS")):
                shutil.copy(os.path.join(RUN_DIR, name), game)
        for test in [outputs, damaged]:
            test(work)
        for test in [runner_outputs, held_lock, torn_row]:
            test(work, game)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(FAILS))
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
