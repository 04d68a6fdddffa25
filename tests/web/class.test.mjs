// The class's record across devices on the web page in chromium (headless, through
// playwright-core, offline): the pupil's page asks to keep its storage and says when refused,
// "Kirim ke guru" gives one ZIP archive of the two CSV files (through a share sheet, or as a
// download), the teacher's Hasil view takes several pupils' files in (chosen or dropped) and shows
// the merged class report until cleared, a level cut by closing the page is kept as stopped, and
// key-script runs leave the stored record alone. Run by scripts/test-web after the site is built.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { kLimitMs, launch, pageUrl, serve, waitFrame, waitState } from './support.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const site = resolve(process.env.KALIBAGI_SITE || join(root, 'build-web/site'));
const native = resolve(process.env.KALIBAGI_NATIVE || join(root, 'build'));
const work = mkdtempSync(join(tmpdir(), 'kalibagi-web-class-'));
const kLevels = 'catatan-tingkat.csv';
const kAnswers = 'catatan-jawaban.csv';
const kTestLimitMs = 20 * 60 * 1000;

// The set-up (speaker, 286), the opening left with a key, the menus (level 1, "A x B = ?",
// horizontal, 10 questions); a question is up within 300 frames of the last menu key, the next
// within 700 of an answer.
const kIntoLevel = '1 Enter 1 Enter +300 Space 1 1 2 1';
const kBand = 300;
const kTurn = 700;
function spaced(n) { return String(n).split('').join(' '); }

// The headless runner on `keys` in a folder of its own with the data files, its record in
// `name`/record; gives the trace's seed and the record's two files (null for one not written).
function headless(name, keys, args = []) {
  const dir = join(work, name);
  mkdirSync(dir, { recursive: true });
  for (const f of readdirSync(join(native, 'run'))) {
    if (/\.(FNT|BTM|MUS)$/.test(f)) copyFileSync(join(native, 'run', f), join(dir, f));
  }
  const record = join(dir, 'record');
  const r = spawnSync(join(native, 'run', 'kalibagi-headless'),
    ['--dir', dir, '--keys', '-', '--trace', join(dir, 'trace.jsonl'), '--max-frames', '8000',
     '--record', record, ...args], { input: keys, encoding: 'utf8', maxBuffer: 1 << 26 });
  assert.match(r.stderr, /tidak selesai dalam 8000 frame/);
  const trace = readFileSync(join(dir, 'trace.jsonl'), 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  const file = (f) => { try { return readFileSync(join(record, f)); } catch (e) { return null; } };
  return { seed: (trace.find((e) => e.ev === 'seed') || {}).value, levels: file(kLevels), answers: file(kAnswers) };
}
function answers(seed, count) {
  const r = spawnSync(join(native, 'tests/web/web_quiz_answers'), [String(seed), '1', String(count)], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim().split('\n').map(Number);
}

// A ZIP archive read by Python's zipfile, which checks every entry's CRC: { name: bytes }.
function unzip(path) {
  const r = spawnSync('python3', ['-c', `import zipfile, sys, json, base64
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))`, path],
  { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return Object.fromEntries(Object.entries(JSON.parse(r.stdout)).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
}

// A pupil's figures from the rows themselves: levels, answers, the share of them right.
function figures(levels, answersCsv) {
  const rows = (b) => b.toString('utf8').replace(/^\uFEFF/, '').split('\r\n').filter(Boolean).slice(1);
  const a = rows(answersCsv);
  const right = a.filter((l) => /,ya,[\d.]+,/.test(l)).length;
  return { latihan: rows(levels).length, dijawab: a.length, benar: `${Math.round((100 * right) / a.length)}%` };
}

let server;
let browser;
async function newContext(options = {}) {
  const context = await browser.newContext({ timezoneId: 'UTC', acceptDownloads: true, ...options });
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

async function openPage(context, params = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(pageUrl(server.url, params));
  await waitState(page, () => window.Module && window.Module.calledRun && window.kalibagi);
  return { page, errors };
}
// Waits until the page's record holds these rows (a program state: the rows the run made).
async function waitRows(page, want) {
  await page.evaluate(() => {
    if (window.kalibagi_rows !== undefined) return;
    window.kalibagi_rows = null;
    const poll = async () => {
      window.kalibagi_rows = await window.KalibagiRecord.counts();
      setTimeout(poll, 100);
    };
    poll();
  });
  await waitState(page, (w) => {
    const n = window.kalibagi_rows;
    return n && Object.keys(w).every((f) => n[f] === w[f]);
  }, want);
}
async function typeWhenAsked(page, keys) {
  for (const k of keys) {
    await waitState(page, () => window.kalibagi.ready_for_key());
    await page.keyboard.press(k);
  }
}
// The Hasil view's report: per pupil of its class table, the levels, answers and share right.
async function classTable(page) {
  return page.evaluate(() => {
    const doc = document.getElementById('hasil-laporan').contentDocument;
    const out = {};
    for (const tr of doc.querySelectorAll('table.urut tbody tr')) {
      const cell = (label) => tr.querySelector(`td[data-label="${label}"]`).textContent.trim();
      out[cell('Murid')] = { latihan: Number(cell('Latihan')), dijawab: Number(cell('Soal dijawab')), benar: cell('Benar') };
    }
    return out;
  });
}
// The stored record's two files and what the page keeps in localStorage.
function storedState(page) {
  return page.evaluate(async () => ({
    files: await Promise.all(window.KalibagiRecord.files.map((f) => window.KalibagiRecord.fileText(f))),
    local: Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])),
  }));
}
async function nextReport(page, act) {
  const n = await page.evaluate(() => window.KalibagiRecord.results.reports_shown());
  await act();
  await waitState(page, (k) => window.KalibagiRecord.results.reports_shown() > k, n);
}

// Two pupils' runs (different answers; Budi leaves with Esc after one), each the runner's record
// for the same keys with --pupil; the pupils' pages send what they played.
const pupils = [
  { name: 'Siti', share: true, plan: (a) => `${spaced(a[0])} Enter +${kTurn} ${spaced(a[1] + 1)} Enter +${kTurn} Esc` },
  { name: 'Budi', share: false, plan: (a) => `${spaced(a[0])} Enter +${kTurn} Esc` },
];
const sent = {};  // pupil -> { path, name, ref }

describe('the class\'s record across devices', () => {
  test('storage kept for good asked for, a refusal told in the footer', { timeout: kTestLimitMs }, async () => {
    for (const granted of [false, true]) {
      const context = await newContext();
      await context.addInitScript((g) => {
        window.kalibagi_asked = 0;
        navigator.storage.persisted = async () => false;
        navigator.storage.persist = async () => { ++window.kalibagi_asked; return g; };
      }, granted);
      const { page, errors } = await openPage(context);
      await waitState(page, () => window.KalibagiRecord.persistence() !== 'unasked');
      assert.equal(await page.evaluate(() => window.kalibagi_asked), 1);
      assert.equal(await page.isVisible('#simpan-catatan'), !granted, `granted ${granted}`);
      if (!granted) assert.match(await page.textContent('#simpan-catatan'), /menolak menyimpan catatan secara tetap/);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('"Kirim ke guru": one ZIP of the two files as the runner writes them, named after the pupil and the date, through the share sheet or as a download', { timeout: kTestLimitMs }, async () => {
    // The two pupils play at once, as on two phones.
    await Promise.all(pupils.map(async (p) => {
      const probe = headless(`${p.name}-probe`, `${kIntoLevel} +${kBand} Esc`);
      const keys = `${kIntoLevel} +${kBand} ${p.plan(answers(probe.seed, 2))}`;
      const ref = headless(p.name, keys, ['--pupil', p.name]);
      const context = await newContext();
      await context.addInitScript((share) => {
        // The share sheet as Android's Chrome gives it, or none (a desktop browser).
        navigator.canShare = (data) => share && !!data.files;
        navigator.share = share ? async (data) => {
          const f = data.files[0];
          window.kalibagi_shared = { name: f.name, type: f.type, bytes: Array.from(new Uint8Array(await f.arrayBuffer())) };
        } : undefined;
      }, p.share);
      const { page, errors } = await openPage(context, { keys, pupil: p.name });
      await waitRows(page, { [kLevels]: 1, [kAnswers]: ref.answers.toString('utf8').split('\r\n').length - 2 });
      const date = await page.evaluate(() => new Date().toISOString().slice(0, 10));
      let name, bytes;
      if (p.share) {
        await page.click('#kirim');
        await waitState(page, () => window.kalibagi_shared);
        const shared = await page.evaluate(() => window.kalibagi_shared);
        assert.equal(shared.type, 'application/zip');
        name = shared.name;
        bytes = Buffer.from(shared.bytes);
        assert.match(await page.textContent('#kirim-status'), /^Catatan dikirim/);
      } else {
        const [d] = await Promise.all([page.waitForEvent('download'), page.click('#kirim')]);
        name = d.suggestedFilename();
        const path = join(work, `dl-${name}`);
        await d.saveAs(path);
        bytes = readFileSync(path);
        await waitState(page, () => !document.getElementById('kirim-status').hidden);
        assert.match(await page.textContent('#kirim-status'), /sudah diunduh/);
      }
      assert.equal(name, `kalibagi-${p.name}-${date}.zip`);
      const path = join(work, name);
      writeFileSync(path, bytes);
      const entries = unzip(path);
      assert.deepEqual(Object.keys(entries).sort(), [kAnswers, kLevels]);
      assert.deepEqual(entries[kLevels], ref.levels, `${p.name}: the level file`);
      assert.deepEqual(entries[kAnswers], ref.answers, `${p.name}: the answer file`);
      sent[p.name] = { path, name, ref };
      assert.deepEqual(errors, []);
      await context.close();
    }));
  });

  test('the teacher takes in pupils\' files, chosen and dropped, a ZIP or the two CSV files: the Hasil view shows the class merged, each with the figures of their rows, kept until cleared', { timeout: kTestLimitMs }, async () => {
    assert.ok(sent.Siti && sent.Budi, 'the pupils sent their files');
    // A third pupil's two CSV files, as kalibagi-laporan's folder holds them, renamed on the way.
    const probe = headless('Citra-probe', `${kIntoLevel} +${kBand} Esc`);
    const [a0] = answers(probe.seed, 1);
    const citra = headless('Citra', `${kIntoLevel} +${kBand} ${spaced(a0)} Enter +${kTurn} Esc`, ['--pupil', 'Citra']);
    const want = {
      Siti: figures(sent.Siti.ref.levels, sent.Siti.ref.answers),
      Budi: figures(sent.Budi.ref.levels, sent.Budi.ref.answers),
      Citra: figures(citra.levels, citra.answers),
    };
    assert.deepEqual(want.Siti, { latihan: 1, dijawab: 2, benar: '50%' });

    const context = await newContext();
    const { page, errors } = await openPage(context);
    await context.setOffline(true);
    await nextReport(page, () => page.click('#hasil-buka'));
    assert.deepEqual(await classTable(page), {});
    assert.equal(await page.isDisabled('#hasil-kelas-hapus'), true);
    // Chosen: Siti's archive.
    await nextReport(page, () => page.setInputFiles('#hasil-berkas', sent.Siti.path));
    assert.deepEqual(await classTable(page), { Siti: want.Siti });
    // Dropped: Budi's archive and Citra's two files at once.
    const dropped = [
      [sent.Budi.name, [...readFileSync(sent.Budi.path)]],
      ['catatan-tingkat (1).csv', [...citra.levels]],
      ['catatan-jawaban (1).csv', [...citra.answers]],
    ];
    const transfer = await page.evaluateHandle((files) => {
      const d = new DataTransfer();
      for (const [n, b] of files) d.items.add(new File([new Uint8Array(b)], n));
      return d;
    }, dropped);
    await nextReport(page, () => page.dispatchEvent('#hasil', 'drop', { dataTransfer: transfer }));
    assert.match(await page.textContent('#hasil-status'), /^3 berkas murid ditambahkan\./);
    assert.deepEqual(await classTable(page), want);
    // The same archive again, and a file that is no record: no figure changes, both told.
    writeFileSync(join(work, 'catatan.txt'), 'bukan catatan\n');
    await nextReport(page, () => page.setInputFiles('#hasil-berkas', [sent.Siti.path, join(work, 'catatan.txt')]));
    assert.match(await page.textContent('#hasil-status'), /0 berkas murid ditambahkan \(1 sudah ada\)\. Tidak dipakai: catatan\.txt: bukan berkas catatan Kalibagi\./);
    assert.deepEqual(await classTable(page), want);
    // Kept in the teacher's browser: there on the next start, and gone once cleared.
    await page.reload();
    await waitState(page, () => window.Module && window.Module.calledRun);
    await nextReport(page, () => page.click('#hasil-buka'));
    assert.deepEqual(await classTable(page), want);
    assert.match(await page.textContent('#hasil-sumber'), /Berkas murid \(4\)/);
    await nextReport(page, () => page.click('#hasil-kelas-hapus'));
    assert.deepEqual(await classTable(page), {});
    assert.equal(await page.isDisabled('#hasil-kelas-hapus'), true);
    assert.equal(await page.isVisible('#hasil-sumber'), false);
    await context.setOffline(false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a level cut by closing the page is a stopped level at the next start; key-script runs leave the stored record, the journal and the device as they were', { timeout: kTestLimitMs }, async () => {
    const context = await newContext();
    const first = await openPage(context, { pupil: 'Dewi' });
    const deviceId = await first.page.evaluate(() => window.KalibagiRecord.device().id);
    assert.match(deviceId, /^[0-9a-f]{16}$/);
    // Real keys into a level, one answer judged.
    await typeWhenAsked(first.page, ['Digit1', 'Enter', 'Digit1', 'Enter']);
    await waitState(first.page, () => { const f = window.kalibagi.frame(); return f && f.width === 320; });
    await waitFrame(first.page, (await first.page.evaluate(() => window.kalibagi.frame_number())) + 240);
    await first.page.keyboard.press('Space');
    await typeWhenAsked(first.page, ['Digit1', 'Digit1', 'Digit2', 'Digit1', 'Digit0', 'Enter']);
    await waitRows(first.page, { [kLevels]: 0, [kAnswers]: 1 });
    const journal = await first.page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('kalibagi.jurnal.'))
      .map((k) => JSON.parse(localStorage.getItem(k))));
    assert.equal(journal.length, 1);
    assert.equal(journal[0].file, kLevels);
    assert.match(journal[0].row, /^[^,]+,Dewi,1,1,2,10,1,[01],,[\d.]+,berhenti[,\r]/);
    // The row names the browser's device: its id and its label, after akhir.
    assert.equal(journal[0].row.split(',')[11], deviceId, 'the row names the device');
    assert.match(journal[0].row.split(',')[12], /^Peramban/);
    await first.page.close();

    const second = await openPage(context);
    await waitRows(second.page, { [kLevels]: 1, [kAnswers]: 1 });
    const levels = await second.page.evaluate(() => window.KalibagiRecord.fileText('catatan-tingkat.csv'));
    assert.ok(levels.endsWith('\r\n' + journal[0].row), levels);
    assert.deepEqual(await second.page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('kalibagi.jurnal.'))), []);
    await nextReport(second.page, () => second.page.click('#hasil-buka'));
    assert.deepEqual(Object.keys(await classTable(second.page)), ['Dewi']);
    assert.match(await second.page.evaluate(() => document.getElementById('hasil-laporan').srcdoc), /\(terhenti\)/);
    assert.equal(await second.page.evaluate(() => window.KalibagiRecord.device().id), deviceId, 'the device id is kept');
    const before = await storedState(second.page);
    await second.page.close();

    // A key script plays into a level, answers, and its page is closed in the middle of it: its
    // rows are its own, none of them in the stored record, no journal left behind.
    const probe = headless('keys-probe', `${kIntoLevel} +${kBand} Esc`);
    const [a0] = answers(probe.seed, 1);
    const run = await openPage(context, { keys: `${kIntoLevel} +${kBand} ${spaced(a0)} Enter`, pupil: 'Uji' });
    await waitRows(run.page, { [kLevels]: 0, [kAnswers]: 1 });
    assert.match(await run.page.evaluate(() => window.KalibagiRecord.fileText('catatan-jawaban.csv')), /,Uji,1,1,2,1,/);
    assert.equal(await run.page.evaluate(() => window.KalibagiRecord.device().id), '');
    assert.deepEqual(run.errors, []);
    await run.page.close();
    const third = await openPage(context);
    await third.page.evaluate(() => window.KalibagiRecord.settled());
    assert.deepEqual(await storedState(third.page), before);
    assert.deepEqual([first.errors, second.errors, third.errors], [[], [], []]);
    await context.close();
  });
});
