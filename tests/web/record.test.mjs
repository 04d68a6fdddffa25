// The record and the results on the web page in chromium (headless, through playwright-core):
// the class-list form, the rows kept in IndexedDB and their two CSV files, a storage that
// refuses them, the results view (the report as kalibagi-laporan makes it, print, downloads,
// clearing) and all of it offline. Run by scripts/test-web after the site is built:
//   KALIBAGI_SITE=build-web/site KALIBAGI_NATIVE=build node --test tests/web/
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { diffPixels, kLimitMs, launch, pageUrl, readPng, serve, waitFrame, waitState } from './support.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const site = resolve(process.env.KALIBAGI_SITE || join(root, 'build-web/site'));
const native = resolve(process.env.KALIBAGI_NATIVE || join(root, 'build'));
const work = mkdtempSync(join(tmpdir(), 'kalibagi-web-record-'));

const kLevels = 'catatan-tingkat.csv';
const kAnswers = 'catatan-jawaban.csv';
const kBom = '\uFEFF';
const kLevelHeader = 'mulai,murid,tingkat,jenis,susunan,jumlah_soal,dijawab,benar,nilai,detik,akhir\r\n';
const kAnswerHeader = 'waktu,mulai,murid,tingkat,jenis,susunan,no,soal,jawaban_benar,jawaban,benar,' +
                      'detik,a,op,b,c,ditanya\r\n';

// Rows as the recorder writes them (CSV quoting, the formula guard, names of every kind): two
// pupils, a level each; Budi's was left with Esc.
const kName1 = '\'=Ani "si kecil", Ş';
const kName2 = 'Budi <script>';
const kLevelRows = [
  `2026-01-01T08:00:05+00:00,"${kName1.replace(/"/g, '""')}",1,1,2,10,10,9,2,50.0,selesai\r\n`,
  `2026-01-01T08:03:00+00:00,${kName2},2,2,1,10,3,1,,20.5,esc\r\n`,
];
function answerRows() {
  const rows = [];
  const name1 = `"${kName1.replace(/"/g, '""')}"`;
  for (let i = 1; i <= 10; ++i) {
    const a = i % 10;
    const right = i !== 4;
    rows.push(`2026-01-01T08:00:${String(5 + 4 * i).padStart(2, '0')}+00:00,2026-01-01T08:00:05+00:00,` +
              `${name1},1,1,2,${i},${a} x 7 = ?,${a * 7},${right ? a * 7 : a * 7 + 1},` +
              `${right ? 'ya' : 'tidak'},4.0,${a},x,7,${a * 7},c\r\n`);
  }
  for (let i = 1; i <= 3; ++i) {
    rows.push(`2026-01-01T08:03:${String(5 * i).padStart(2, '0')}+00:00,2026-01-01T08:03:00+00:00,` +
              `${kName2},2,2,1,${i},${12 + i} x ? = ${(12 + i) * 3},3,${i === 1 ? 3 : ''},` +
              `${i === 1 ? 'ya' : 'tidak'},5.0,${12 + i},x,3,${(12 + i) * 3},b\r\n`);
  }
  return rows;
}
const kAnswerRows = answerRows();

// ---- The headless runner: the reference ----------------------------------------------------

// The set-up (speaker, 286), the opening left with a key, the menus (level 1, "A x B = ?",
// horizontal, 10 questions); a band opens within 300 frames, a turn with its tune within 700.
const kIntoLevel = '1 Enter 1 Enter +300 Space 1 1 2 1';
const kBand = 300;
const kTurn = 700;
function spaced(n) { return String(n).split('').join(' '); }

// Runs the runner on `keys` in a directory of its own with the data files; `args` are added.
function headless(name, keys, { shots = [], args = [] } = {}) {
  const dir = join(work, name);
  mkdirSync(dir, { recursive: true });
  for (const f of readdirSync(join(native, 'run'))) {
    if (/\.(FNT|BTM|MUS)$/.test(f)) copyFileSync(join(native, 'run', f), join(dir, f));
  }
  const shotArgs = shots.flatMap((f) => ['--screenshot', `${f}:${join(dir, `shot${f}.png`)}`]);
  const r = spawnSync(join(native, 'run', 'kalibagi-headless'),
    ['--dir', dir, '--keys', '-', '--trace', join(dir, 'trace.jsonl'), '--max-frames', '8000',
     ...shotArgs, ...args], { input: keys, encoding: 'utf8', maxBuffer: 1 << 26 });
  // The run goes on after its keys: it ends at --max-frames.
  assert.match(r.stderr, /tidak selesai dalam 8000 frame/);
  const trace = readFileSync(join(dir, 'trace.jsonl'), 'utf8').split('\n').filter(Boolean)
    .map((l) => JSON.parse(l));
  return {
    dir, trace,
    shot: (f) => readPng(join(dir, `shot${f}.png`)),
    keyFrames: trace.filter((e) => e.ev === 'key').map((e) => e.f),
    seed: (trace.find((e) => e.ev === 'seed') || {}).value,
  };
}

// The answers of a level-1 run's first questions from its seed.
function answers(seed, count) {
  const r = spawnSync(join(native, 'tests/web/web_quiz_answers'), [String(seed), '1', String(count)],
                      { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim().split('\n').map(Number);
}

// A captured frame of the page (window.kalibagi_capture), as { width, height, rgba }.
async function captured(page, frame) {
  const c = await page.evaluate((n) => {
    const f = window.kalibagi.captured[n];
    return f && { width: f.width, height: f.height, rgba: Array.from(f.rgba) };
  }, frame);
  assert.ok(c, `frame ${frame} captured`);
  return { ...c, rgba: Uint8Array.from(c.rgba) };
}

// Waits until the page's record holds these rows (a program state: the rows the run made).
async function waitRows(page, want) {
  await page.evaluate(() => {
    window.kalibagi_rows = null;
    const poll = async () => {
      window.kalibagi_rows = await window.KalibagiRecord.counts();
      setTimeout(poll, 200);
    };
    poll();
  });
  await waitState(page, (w) => {
    const n = window.kalibagi_rows;
    return n && Object.keys(w).every((f) => n[f] === w[f]);
  }, want);
}

// The limit of one test's wall time: every wait in it is for a program state, with the outer
// limit of support.mjs, so this is far more than a starved machine needs.
const kTestLimitMs = 20 * 60 * 1000;

let server;
let browser;

// A browser context whose actions and navigations wait as long as the tests' waits do.
async function newContext(options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(kLimitMs);
  return context;
}

before(async () => {
  server = await serve(site);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  rmSync(work, { recursive: true, force: true });
});

// A page without a key script, its clock at 08:00:00; resolves once its module runs.
async function openPage(context, params = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pageUrl(server.url, { clock: '08:00:00', ...params }));
  await waitState(page, () => window.Module && window.Module.calledRun && window.kalibagi);
  return { page, errors };
}

// Hands rows to the page's record as the program's recorder does, and waits until they are kept.
async function appendRows(page, file, header, rows) {
  await page.evaluate(([f, h, list]) => {
    for (const r of list) window.KalibagiRecord.append(f, r, h);
    return window.KalibagiRecord.settled();
  }, [file, kBom + header, rows]);
}

// Clicks a download button and gives back the file's name and bytes.
async function download(page, selector) {
  const [d] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  const path = join(work, `dl-${Date.now()}-${Math.random().toString(36).slice(2)}`);
  await d.saveAs(path);
  return { name: d.suggestedFilename(), bytes: readFileSync(path) };
}

// Opens the results view and waits for its report.
async function openResults(page) {
  const before = await page.evaluate(() => window.KalibagiRecord.results.reports_shown());
  await page.click('#hasil-buka');
  await waitState(page, (n) => window.KalibagiRecord.results.reports_shown() > n, before);
  return page.evaluate(() => document.getElementById('hasil-laporan').srcdoc);
}

// The report kalibagi-laporan makes of a record directory, made on the same day as the page's.
function nativeReport(dir, madeOn) {
  const out = join(dir, 'laporan.html');
  const epoch = Math.floor(Date.parse(`${madeOn}T12:00:00Z`) / 1000);
  const r = spawnSync(join(native, 'run', 'kalibagi-laporan'), ['--record', dir, '-o', out],
                      { encoding: 'utf8', env: { ...process.env, SOURCE_DATE_EPOCH: String(epoch) } });
  assert.equal(r.status, 0, r.stderr);
  return readFileSync(out, 'utf8').replace(`<code>${dir}</code>`, '<code>penyimpanan peramban ini</code>');
}

// The pages of a PDF as text, squeezed of blanks (the certificate's title is spaced out).
function pdfPages(pdfPath) {
  const info = spawnSync('pdfinfo', [pdfPath], { encoding: 'utf8' });
  assert.equal(info.status, 0, info.stderr);
  const pages = Number(/^Pages:\s+(\d+)/m.exec(info.stdout)[1]);
  const text = spawnSync('pdftotext', ['-layout', pdfPath, '-'], { encoding: 'utf8' }).stdout;
  return text.split('\f').slice(0, pages).map((t) => t.replace(/\s+/g, ''));
}

describe('the record on the web page', { concurrency: 2 }, () => {
  test('class list: the form keeps it in the browser; keys typed there are not the program\'s', { timeout: kTestLimitMs }, async () => {
    const context = await newContext({ timezoneId: 'UTC' });
    const { page, errors } = await openPage(context);
    // Every key the program takes from the page, in order.
    await page.evaluate(() => {
      window.kalibagi_taken = [];
      const next = window.Kalibagi.next_key;
      window.Kalibagi.next_key = () => {
        const k = next();
        if (k) window.kalibagi_taken.push(k[0]);
        return k;
      };
    });
    assert.equal(await page.isVisible('#kelas'), false, 'the form is closed at first');
    assert.equal(await page.evaluate(() => window.KalibagiRecord.classList()), '');
    await page.click('#kelas-buka');
    assert.equal(await page.isVisible('#kelas-nama'), true);
    assert.equal(await page.getAttribute('#kelas-buka', 'aria-expanded'), 'true');
    assert.match(await page.textContent('#kelas .privat'), /Tidak ada yang dikirim ke mana pun/);
    // Typed as a teacher types: digits, Enter, Backspace and Esc are the form's.
    await page.focus('#kelas-nama');
    await page.keyboard.type('Ani\n1 Budi\nxx');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('\n   \nŞükrü Çelik\n');
    await page.keyboard.press('Escape');
    await page.click('#kelas-form button[type=submit]');
    assert.equal(await page.textContent('#kelas-status'), 'Tersimpan: 3 nama.');
    assert.equal(await page.isVisible('#kelas-mulai'), true, 'a changed list offers a new start');
    const text = 'Ani\n1 Budi\n\n   \nŞükrü Çelik\n';
    assert.equal(await page.evaluate(() => localStorage.getItem('kalibagi.murid')), text);
    assert.deepEqual(await page.evaluate(() => window.kalibagi_taken), [], 'no key went to the program');

    // Kept: after a new start the form shows the list again.
    await Promise.all([page.waitForNavigation(), page.click('#kelas-mulai')]);
    await waitState(page, () => window.Module && window.Module.calledRun);
    await page.click('#kelas-buka');
    assert.equal(await page.inputValue('#kelas-nama'), text);
    // The names as the program reads them: cleaned, blank lines left out, 300 of them kept.
    const many = Array.from({ length: 300 }, (_, i) => `Murid ${i + 1}`).join('\r\n');
    await page.fill('#kelas-nama', many);
    await page.click('#kelas-form button[type=submit]');
    assert.equal(await page.textContent('#kelas-status'), 'Tersimpan: 300 nama.');
    // An empty list is no list.
    await page.fill('#kelas-nama', ' \n\n');
    await page.click('#kelas-form button[type=submit]');
    assert.match(await page.textContent('#kelas-status'), /tanpa pemilih murid/);
    assert.equal(await page.evaluate(() => localStorage.getItem('kalibagi.murid')), null);
    await page.click('#kelas-tutup');
    assert.equal(await page.isVisible('#kelas'), false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('record: rows kept across a new start, the two CSV files as the native ones; the results view, its print, its downloads; clearing after a confirmation; offline', { timeout: kTestLimitMs }, async () => {
    const context = await newContext({ timezoneId: 'UTC', acceptDownloads: true });
    await context.addInitScript(() => {
      // What asks to be printed: the document's title, in the page that asked.
      window.print = () => {
        window.top.kalibagi_printed = (window.top.kalibagi_printed || []).concat([document.title]);
      };
    });
    let { page, errors } = await openPage(context);
    await appendRows(page, kLevels, kLevelHeader, kLevelRows.slice(0, 1));
    await appendRows(page, kAnswers, kAnswerHeader, kAnswerRows.slice(0, 10));
    // The record stays over a new start of the page; rows go on after the ones kept.
    await page.reload();
    await waitState(page, () => window.Module && window.Module.calledRun);
    await appendRows(page, kLevels, kLevelHeader, kLevelRows.slice(1));
    await appendRows(page, kAnswers, kAnswerHeader, kAnswerRows.slice(10));

    const html = await openResults(page);
    assert.equal(await page.isVisible('#hasil-laporan'), true);
    // The view covers the page (its style sheet came with the page).
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('hasil')).position), 'fixed');
    assert.match(await page.textContent('#hasil .privat'), /Tidak ada yang dikirim/);
    const levels = await download(page, '#hasil-unduh-tingkat');
    const answers = await download(page, '#hasil-unduh-jawaban');
    assert.equal(levels.name, kLevels);
    assert.equal(answers.name, kAnswers);
    // Byte for byte: the mark, the header once, the rows as they came.
    assert.equal(levels.bytes.toString('utf8'), kBom + kLevelHeader + kLevelRows.join(''));
    assert.equal(answers.bytes.toString('utf8'), kBom + kAnswerHeader + kAnswerRows.join(''));
    assert.deepEqual([...levels.bytes.subarray(0, 3)], [0xEF, 0xBB, 0xBF]);

    // The report is the one kalibagi-laporan makes of the same files.
    const dir = join(work, 'record1');
    mkdirSync(dir);
    writeFileSync(join(dir, kLevels), levels.bytes);
    writeFileSync(join(dir, kAnswers), answers.bytes);
    const madeOn = await page.evaluate(() => new Date().toISOString().slice(0, 10));
    assert.equal(html, nativeReport(dir, madeOn));
    // Names are text in it.
    const report = page.frameLocator('#hasil-laporan');
    assert.ok((await report.locator('body').innerText()).includes('Budi <script>'));
    assert.equal(await report.locator('body script').count(), 1, 'only the report\'s own script');

    // Print: the report's own document is printed, one certificate a page.
    await page.click('#hasil-cetak');
    assert.deepEqual(await page.evaluate(() => window.kalibagi_printed), ['Laporan Kalibagi']);
    const printed = await context.newPage();
    await printed.setContent(html);
    await printed.emulateMedia({ media: 'print' });
    const pdfPath = join(work, 'hasil.pdf');
    await printed.pdf({ path: pdfPath, format: 'A4', preferCSSPageSize: true });
    await printed.close();
    const pages = pdfPages(pdfPath);
    const certificates = pages.filter((t) => t.includes('SERTIFIKAT'));
    assert.equal(certificates.length, 1, 'Ani\'s level 1 is the one level that reached its end');
    for (const t of certificates) assert.equal(t.split('SERTIFIKAT').length, 2, 'one certificate on a page');

    // Offline: the page, the record and the report with the network cut.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    await page.reload();
    await waitState(page, () => window.Module && window.Module.calledRun);
    assert.equal(await openResults(page), html);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('hasil')).position), 'fixed');
    const again = await download(page, '#hasil-unduh-jawaban');
    assert.deepEqual(again.bytes, answers.bytes);

    // Clearing asks first; "Batal" (which has the focus) keeps everything.
    await page.click('#hasil-hapus');
    assert.equal(await page.isVisible('#hasil-konfirmasi'), true);
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#hasil-konfirmasi'), false);
    assert.equal(await page.evaluate(() => window.KalibagiRecord.fileText('catatan-tingkat.csv')),
                 levels.bytes.toString('utf8'));
    // Esc in the dialog is "Batal" too.
    await page.click('#hasil-hapus');
    await page.keyboard.press('Escape');
    assert.deepEqual(await page.evaluate(() => window.KalibagiRecord.counts()),
                     { [kLevels]: 2, [kAnswers]: 13 });
    assert.equal(await page.isVisible('#hasil'), true, 'Esc in the dialog leaves the view open');
    // "Hapus semua": the record is gone, the report says it is empty, nothing to download.
    const shown = await page.evaluate(() => window.KalibagiRecord.results.reports_shown());
    await page.click('#hasil-hapus');
    await page.click('#hasil-hapus-ya');
    await waitState(page, (n) => window.KalibagiRecord.results.reports_shown() > n, shown);
    assert.equal(await page.textContent('#hasil-status'), 'Catatan sudah dihapus.');
    assert.deepEqual(await page.evaluate(() => window.KalibagiRecord.counts()), { [kLevels]: 0, [kAnswers]: 0 });
    for (const b of ['#hasil-unduh-tingkat', '#hasil-unduh-jawaban', '#hasil-hapus']) {
      assert.equal(await page.isDisabled(b), true, `${b} is disabled`);
    }
    const emptyDir = join(work, 'record-empty');
    mkdirSync(emptyDir);
    assert.equal(await page.evaluate(() => document.getElementById('hasil-laporan').srcdoc),
                 nativeReport(emptyDir, madeOn));
    // Esc closes the view.
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#hasil'), false);
    await context.setOffline(false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('results view on a phone, 390 px: nothing wider than the screen, in the view or its report; the fluency threshold from the view\'s field', { timeout: kTestLimitMs }, async () => {
    const context = await newContext({ timezoneId: 'UTC', viewport: { width: 390, height: 844 } });
    const { page, errors } = await openPage(context);
    await appendRows(page, kLevels, kLevelHeader, kLevelRows);
    await appendRows(page, kAnswers, kAnswerHeader, kAnswerRows);
    await openResults(page);
    // Every element of the view and of the report in its frame inside the width, and no fact
    // laid out on two lines.
    const overflow = (doc) => {
      const w = doc.documentElement.clientWidth;
      const out = [];
      for (const e of doc.querySelectorAll('body *')) {
        const r = e.getBoundingClientRect();
        if (r.width > 0 && (r.right > w + 0.5 || r.left < -0.5)) out.push(`${e.tagName}.${e.className}`);
      }
      const broken = [...doc.querySelectorAll('.s')].filter((e) => e.getClientRects().length > 1)
        .map((e) => e.textContent);
      return { w, scroll: doc.documentElement.scrollWidth, out, broken };
    };
    const view = await page.evaluate(`(${overflow})(document)`);
    assert.ok(view.scroll <= 390 && view.out.length === 0, `the view: ${JSON.stringify(view)}`);
    const report = await page.evaluate(
      `(${overflow})(document.getElementById('hasil-laporan').contentDocument)`);
    assert.ok(report.w <= 390 && report.scroll <= report.w && report.out.length === 0 &&
              report.broken.length === 0, `the report: ${JSON.stringify(report)}`);
    // A threshold typed into the view makes the report again with it, and is kept.
    const before = await page.evaluate(() => window.KalibagiRecord.results.reports_shown());
    await page.fill('#hasil-lancar', '8');
    await page.dispatchEvent('#hasil-lancar', 'change');
    await waitState(page, (n) => window.KalibagiRecord.results.reports_shown() > n, before);
    const srcdoc = await page.evaluate(() => document.getElementById('hasil-laporan').srcdoc);
    assert.match(srcdoc, /Lancar: benar dalam 8 detik/);
    assert.equal(await page.evaluate(() => localStorage.getItem('kalibagi.lancar')), '8');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the program\'s rows: the picker as the runner shows it, the same CSV files as the runner\'s for the same keys', { timeout: kTestLimitMs }, async () => {
    // A class list with a formula starter, a comma, quotes and letters the text mode lacks.
    const list = '\uFEFFAni\r\n=Budi, "B"\r\n\r\nŞükrü Çelik\r\n';
    writeFileSync(join(work, 'murid.txt'), list);
    const classArgs = ['--class-list', join(work, 'murid.txt')];
    // The second name; two answers, the first right and the second wrong, then Esc.
    const start = `2 Enter ${kIntoLevel}`;
    const probe = headless('picker-probe', `${start} +${kBand} Esc`, { args: classArgs });
    const [a0, a1] = answers(probe.seed, 2);
    const keys = `${start} +${kBand} ${spaced(a0)} Enter +${kTurn} ${spaced(a1 + 1)} Enter +${kTurn} Esc`;
    // The picker at rest, with the digit typed, and the set-up after it.
    const picked = probe.keyFrames[0];
    const frames = [30, picked + 20, probe.keyFrames[1] + 30];
    const ref = headless('picker', keys, { shots: frames, args: [...classArgs, '--record', join(work, 'picker-record')] });
    assert.equal(ref.seed, probe.seed);
    const want = {
      levels: readFileSync(join(work, 'picker-record', kLevels)),
      answers: readFileSync(join(work, 'picker-record', kAnswers)),
    };
    assert.match(want.levels.toString('utf8'), /"'=Budi, ""B""",1,1,2,10,2,1,[1-4]?,[\d.]+,esc(,[^,\r\n]*)*\r\n$/);

    const context = await newContext({ timezoneId: 'UTC', acceptDownloads: true });
    await context.addInitScript(([text, list]) => {
      window.kalibagi_capture = list;
      if (!sessionStorage.getItem('kalibagi.test')) {
        sessionStorage.setItem('kalibagi.test', '1');
        localStorage.setItem('kalibagi.murid', text);
      }
    }, [list, frames]);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(pageUrl(server.url, { keys }));
    await waitFrame(page, frames[frames.length - 1] + 1);
    for (const f of frames) {
      const d = diffPixels(await captured(page, f), ref.shot(f));
      assert.equal(d, 0, `frame ${f}: ${d} pixels differ from the runner's`);
    }
    // The level's row comes with Esc; then the files are the runner's, byte for byte.
    await waitRows(page, { [kLevels]: 1, [kAnswers]: 2 });
    await openResults(page);
    assert.deepEqual((await download(page, '#hasil-unduh-tingkat')).bytes, want.levels);
    assert.deepEqual((await download(page, '#hasil-unduh-jawaban')).bytes, want.answers);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('?pupil= names the pupil: no picker even with a class list, the rows as the runner\'s --pupil', { timeout: kTestLimitMs }, async () => {
    const pupil = '+Ani Ş, "kecil"';
    const probe = headless('pupil-probe', `${kIntoLevel} +${kBand} Esc`);
    const [a0] = answers(probe.seed, 1);
    const keys = `${kIntoLevel} +${kBand} ${spaced(a0)} Enter +${kTurn} Esc`;
    const frames = [30, probe.keyFrames[9] + 40];
    const ref = headless('pupil', keys, { shots: frames, args: ['--pupil', pupil, '--record', join(work, 'pupil-record')] });
    const want = {
      levels: readFileSync(join(work, 'pupil-record', kLevels)),
      answers: readFileSync(join(work, 'pupil-record', kAnswers)),
    };
    assert.match(want.answers.toString('utf8'), /,"'\+Ani Ş, ""kecil""",1,/);
    const context = await newContext({ timezoneId: 'UTC', acceptDownloads: true });
    await context.addInitScript((list) => {
      window.kalibagi_capture = list;
      localStorage.setItem('kalibagi.murid', 'Budi\nCitra\n');
    }, frames);
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys, pupil }));
    await waitFrame(page, frames[frames.length - 1] + 1);
    for (const f of frames) {
      const d = diffPixels(await captured(page, f), ref.shot(f));
      assert.equal(d, 0, `frame ${f}: ${d} pixels differ from the runner's`);
    }
    await waitRows(page, { [kLevels]: 1, [kAnswers]: 1 });
    await openResults(page);
    assert.deepEqual((await download(page, '#hasil-unduh-tingkat')).bytes, want.levels);
    assert.deepEqual((await download(page, '#hasil-unduh-jawaban')).bytes, want.answers);
    await context.close();
  });

  test('a record the storage refuses: told once in the footer, the page goes on', { timeout: kTestLimitMs }, async () => {
    const context = await newContext({ timezoneId: 'UTC' });
    await context.addInitScript(() => {
      // The record's database refused (the page's settings keep working).
      const open = IDBFactory.prototype.open;
      IDBFactory.prototype.open = function (name, ...rest) {
        if (name === 'kalibagi-catatan') throw new DOMException('refused', 'QuotaExceededError');
        return open.call(this, name, ...rest);
      };
    });
    const { page, errors } = await openPage(context);
    assert.equal(await page.isVisible('#record-note'), false);
    await appendRows(page, kLevels, kLevelHeader, kLevelRows);
    await appendRows(page, kAnswers, kAnswerHeader, kAnswerRows.slice(0, 3));
    assert.equal(await page.evaluate(() => window.KalibagiRecord.lost()), 5);
    assert.equal(await page.textContent('#record-note'),
                 'Catatan latihan tidak tersimpan di peramban ini (5 baris hilang: penyimpanan penuh). ' +
                 'Latihan tetap berjalan.');
    assert.equal(await page.evaluate(() => window.kalibagi.storage_ok()), true, 'the settings are kept');
    const frame = await page.evaluate(() => window.kalibagi.frame_number());
    await waitState(page, (f) => window.kalibagi.frame_number() > f + 10, frame);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a drill whose rows the storage cannot take goes on as the runner\'s; the footer says it once', { timeout: kTestLimitMs }, async () => {
    const probe = headless('full-probe', `${kIntoLevel} +${kBand} Esc`);
    const [a0] = answers(probe.seed, 1);
    const keys = `${kIntoLevel} +${kBand} ${spaced(a0)} Enter +${kTurn} Esc`;
    const f0 = probe.keyFrames[9];
    // The tick of the answer, the next question, the menu after Esc.
    const frames = [f0 + 40, f0 + kTurn - 20, f0 + kTurn + 200];
    const ref = headless('full', keys, { shots: frames });
    const context = await newContext({ timezoneId: 'UTC' });
    await context.addInitScript((list) => {
      window.kalibagi_capture = list;
      // The disk is full: every row the record adds is refused in its transaction.
      IDBObjectStore.prototype.add = function () {
        throw new DOMException('full', 'QuotaExceededError');
      };
    }, frames);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(pageUrl(server.url, { keys }));
    await waitFrame(page, frames[frames.length - 1] + 1);
    for (const f of frames) {
      const d = diffPixels(await captured(page, f), ref.shot(f));
      assert.equal(d, 0, `frame ${f}: ${d} pixels differ from the runner's`);
    }
    // The answer's row and the level's (left with Esc): both lost, told in one line.
    await waitState(page, () => window.KalibagiRecord.lost() === 2);
    assert.equal(await page.locator('#record-note').count(), 1);
    assert.equal(await page.textContent('#record-note'),
                 'Catatan latihan tidak tersimpan di peramban ini (2 baris hilang: penyimpanan penuh). ' +
                 'Latihan tetap berjalan.');
    assert.equal(await page.evaluate(() => window.KalibagiRecord.kept()), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
