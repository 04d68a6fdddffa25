// The web page as an app: installable (manifest, icons, a service worker in control whose fetch
// handler answers with the network cut), a new version taken on the next start with the record
// kept, kalibagi.html playing from a file as the site plays, and the spoken region that says
// what the level notes carry. Run by scripts/test-web beside page.test.mjs; offline (the site
// from 127.0.0.1, the single file from a temporary folder), deciding by frames, program states
// and the DOM.
import assert from 'node:assert/strict';
import { cpSync, copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { chromiumPath, kLimitMs, launch, pageUrl, serve, waitFrame, waitState } from './support.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const site = resolve(process.env.KALIBAGI_SITE || join(root, 'build-web/site'));
const singleFile = resolve(process.env.KALIBAGI_SINGLE || join(site, '../kalibagi.html'));
const work = mkdtempSync(join(tmpdir(), 'kalibagi-app-'));
const kTestLimitMs = 20 * 60 * 1000;

// The set-up, the opening left with a key, the menus (level 1, "A x B = ?", horizontal, 10).
const kIntoLevel = '1 Enter 1 Enter +300 Space 1 1 2 1';

let browser;
let server;
before(async () => {
  browser = await launch();
  server = await serve(site);
});
// What a test opened beyond the shared browser and server, closed even when it fails.
const opened = [];
function closeLater(thing) { opened.push(thing); return thing; }
after(async () => {
  for (const thing of opened) await thing.close().catch(() => {});
  if (browser) await browser.close();
  if (server) await server.close();
  rmSync(work, { recursive: true, force: true });
});

async function newContext(options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(kLimitMs);
  return context;
}

// Runs `fn` in the page until it gives a true value, across the page's own reloads.
async function until(page, fn, arg) {
  const end = Date.now() + kLimitMs;
  for (;;) {
    try {
      const v = await page.evaluate(fn, arg);
      if (v) return v;
    } catch (e) {
      if (!/context was destroyed|navigat|Target closed/i.test(e.message)) throw e;
    }
    if (Date.now() > end) throw new Error(`gave up waiting for ${fn}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Width and height of a PNG from its IHDR chunk.
function pngSize(bytes) {
  assert.equal(Buffer.from(bytes.subarray(1, 4)).toString('ascii'), 'PNG');
  const view = Buffer.from(bytes);
  return [view.readUInt32BE(16), view.readUInt32BE(20)];
}

// The test's own reading of numbers 0-99 in Indonesian (level 1 asks no larger ones).
const kOnes = ['nol', 'satu', 'dua', 'tiga', 'empat', 'lima', 'enam', 'tujuh', 'delapan', 'sembilan'];
function said(n) {
  if (n < 10) return kOnes[n];
  if (n === 10) return 'sepuluh';
  if (n === 11) return 'sebelas';
  if (n < 20) return `${kOnes[n - 10]} belas`;
  return `${kOnes[Math.floor(n / 10)]} puluh` + (n % 10 ? ` ${kOnes[n % 10]}` : '');
}

// Records each write into the spoken region as it happens (its text, how many list items),
// with the page's frame then.
async function watchRegion(context) {
  await context.addInitScript(() => {
    window.kalibagi_spoken = [];
    document.addEventListener('DOMContentLoaded', () => {
      const region = document.getElementById('ucapan');
      new MutationObserver((records) => {
        for (const r of records) {
          if (r.addedNodes.length === 0 && r.removedNodes.length === 0) continue;
          const nodes = Array.from(r.addedNodes);
          window.kalibagi_spoken.push({
            f: window.kalibagi ? window.kalibagi.frame_number() : 0,
            text: nodes.map((n) => n.textContent).join(' '),
            items: nodes.reduce((k, n) => k + (n.tagName === 'UL' ? n.children.length : 0), 0),
          });
        }
      }).observe(region, { childList: true, subtree: true, characterData: true });
    });
  });
}

describe('the page as an app', { concurrency: true }, () => {
  test('installable: manifest, icons, a worker in control, answering offline', { timeout: kTestLimitMs }, async () => {
    // A profile of its own (in the test's folder): chromium offers no install in a private one.
    const context = closeLater(await chromium.launchPersistentContext(mkdtempSync(join(work, 'profile-')), {
      executablePath: chromiumPath(), headless: true, args: ['--mute-audio'] }));
    context.setDefaultTimeout(kLimitMs);
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '' }));
    await waitFrame(page, 5);
    await until(page, () => navigator.serviceWorker.controller !== null);

    // The manifest as the page links it, with what an install needs.
    const manifestUrl = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
    const manifest = await page.evaluate((u) => fetch(u).then((r) => r.json()), manifestUrl);
    assert.ok(manifest.name && manifest.short_name, 'name and short name');
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display), `display ${manifest.display}`);
    assert.equal(manifest.display, 'fullscreen', 'starts in full screen');
    assert.equal(new URL(manifest.start_url, manifestUrl).href, server.url);
    for (const want of [192, 512]) {
      const icon = manifest.icons.find((i) => i.sizes === `${want}x${want}`);
      assert.ok(icon, `an icon of ${want}`);
      assert.equal(icon.type, 'image/png');
      const bytes = Uint8Array.from(await page.evaluate((u) => fetch(u).then((r) => r.arrayBuffer())
        .then((b) => Array.from(new Uint8Array(b))), new URL(icon.src, manifestUrl).href));
      assert.deepEqual(pngSize(bytes), [want, want], `icon ${icon.src} is ${want} square`);
    }
    // Chromium's own verdict on the install criteria.
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'chromium would offer to install the page');

    // The network cut: every file of the site comes from the worker, whole.
    await context.setOffline(true);
    for (const name of readdirSync(site).filter((f) => f !== 'sw.js')) {
      const got = await page.evaluate((u) => fetch(u).then((r) => r.ok ? r.arrayBuffer().then((b) => b.byteLength) : -r.status)
        .catch((e) => 'failed: ' + e.message), server.url + name);
      assert.equal(got, statSync(join(site, name)).size, `${name} offline`);
    }
    // And the page starts again from it, as an installed app does.
    await page.goto(server.url + '?keys=');
    await waitFrame(page, 30);
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);

    // The browser's install prompt, where it gives one, comes from the footer's button.
    await page.evaluate(() => {
      const e = new Event('beforeinstallprompt', { cancelable: true });
      e.prompt = () => { window.kalibagi_prompted = true; return Promise.resolve(); };
      window.dispatchEvent(e);
    });
    assert.equal(await page.isVisible('#pasang'), true);
    await page.click('#pasang');
    assert.equal(await page.evaluate(() => window.kalibagi_prompted), true);
    await context.close();
  });

  test('a new version of the site is taken on the next start, the record kept', { timeout: kTestLimitMs }, async () => {
    const dir = join(work, 'versions');
    cpSync(site, dir, { recursive: true });
    const versioned = closeLater(await serve(dir));
    const context = await newContext();
    const page = await context.newPage();
    await page.goto(versioned.url);
    await waitFrame(page, 5);
    await until(page, () => navigator.serviceWorker.controller !== null);
    const oldCaches = await page.evaluate(() => caches.keys());
    assert.equal(oldCaches.length, 1);
    // A row of the record and a class list, as a drill and a teacher leave them.
    await page.evaluate(async () => {
      window.KalibagiRecord.append('catatan-tingkat.csv', 'baris lama\r\n', 'kepala\r\n');
      await window.KalibagiRecord.settled();
      window.KalibagiRecord.setClassList('Ani\nBudi');
    });

    // The second version: a changed page and its worker (a new cache name), as build-web makes.
    writeFileSync(join(dir, 'index.html'), readFileSync(join(dir, 'index.html'), 'utf8')
      .replace('<head>', '<head>\n<meta name="kalibagi-test-version" content="2">'));
    writeFileSync(join(dir, 'sw.js'), readFileSync(join(dir, 'sw.js'), 'utf8')
      .replace(/const CACHE = 'kalibagi-([^']*)'/, "const CACHE = 'kalibagi-$1-2'"));
    await page.reload();
    await until(page, () => document.querySelector('meta[name=kalibagi-test-version]') !== null);
    await waitFrame(page, 5);
    const caches = await page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1, `one cache left (${caches})`);
    assert.notEqual(caches[0], oldCaches[0]);
    assert.match(caches[0], /-2$/);
    assert.match(await page.evaluate(() => window.KalibagiRecord.fileText('catatan-tingkat.csv')), /baris lama/);
    assert.equal(await page.evaluate(() => window.KalibagiRecord.classList()), 'Ani\nBudi');
    // Offline, the new version is what starts.
    await context.setOffline(true);
    await page.reload();
    await waitFrame(page, 5);
    assert.equal(await page.evaluate(() => document.querySelector('meta[name=kalibagi-test-version]') !== null), true);
    await context.close();
    await versioned.close();
  });

  test('kalibagi.html alone plays from a file as the site plays', { timeout: kTestLimitMs }, async () => {
    const dir = mkdtempSync(join(work, 'file-'));
    copyFileSync(singleFile, join(dir, 'kalibagi.html'));
    const fileUrl = 'file://' + join(dir, 'kalibagi.html');
    const keys = `${kIntoLevel} +300 5 Enter +700 Esc +300 Space`;
    const last = 5000;
    const run = async (base, name) => {
      const context = await newContext();
      await context.addInitScript(() => { window.kalibagi_log = {}; });
      const page = await context.newPage();
      const requests = [];
      page.on('request', (r) => requests.push(r.url()));
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(pageUrl(base, { keys }));
      await waitFrame(page, last + 1);
      const shown = await page.evaluate((to) => window.kalibagi.shown_after(0)
        .filter((e) => e.f <= to).map((e) => [e.f, e.w, e.h, e.hash]), last);
      const notes = await page.evaluate(() => window.kalibagi.notes().map(([f, e]) => [f, e.ev, e.name || '']));
      await page.keyboard.press('Shift');  // the sound starts (its worklet inside the file)
      await waitState(page, () => window.kalibagi.audio_state() === 'running');
      assert.deepEqual(errors, [], name);
      await context.close();
      return { shown, notes, requests };
    };
    const [fromSite, fromFile] = await Promise.all([run(server.url, 'site'), run(fileUrl, 'file')]);
    assert.ok(fromFile.shown.length > 100, `${fromFile.shown.length} frames logged`);
    assert.ok(fromFile.notes.some((n) => n[1] === 'level_end'), 'the level ran to its end');
    assert.deepEqual(fromFile.shown, fromSite.shown, 'the same frames');
    assert.deepEqual(fromFile.notes, fromSite.notes, 'the same notes');
    const other = fromFile.requests.filter((u) => !u.startsWith(fileUrl) && !/^(data|blob):/.test(u));
    assert.deepEqual(other, [], 'nothing but the file itself is read');

    // A browser that gives a file's page no storage: it plays on and says once that nothing
    // is kept, in the words the site uses.
    const context = await newContext();
    await context.addInitScript(() => {
      IDBFactory.prototype.open = function () { throw new DOMException('refused', 'SecurityError'); };
    });
    const page = await context.newPage();
    await page.goto(pageUrl(fileUrl, { keys: kIntoLevel }));
    await waitState(page, () => window.kalibagi.notes().some(([, e]) => e.ev === 'question'));
    assert.equal(await page.evaluate(() => window.kalibagi.storage_ok()), false);
    assert.equal(await page.evaluate(() => window.kalibagi.ended()), false);
    assert.equal(await page.textContent('#note'), 'Penyimpanan peramban tidak tersedia: pengaturan tidak dapat disimpan.');
    await context.close();
  });

  test('the spoken region says the question, the judgement, the counts and the band', { timeout: kTestLimitMs }, async () => {
    const context = await newContext();
    await context.addInitScript(() => { localStorage.setItem('kalibagi.ucapan', '1'); });
    await watchRegion(context);
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: kIntoLevel }));
    const notes = () => page.evaluate(() => window.kalibagi.notes());
    const question = async (no) => {
      await waitState(page, (n) => window.kalibagi.notes().some(([, e]) => e.ev === 'question' && e.no === n), no);
      await waitState(page, () => window.kalibagi.ready_for_key());
      return (await notes()).find(([, e]) => e.ev === 'question' && e.no === no)[1];
    };
    const type = async (text) => {
      for (const c of text) await page.keyboard.press(c === '\n' ? 'Enter' : 'Digit' + c);
      await page.keyboard.press('Enter');
    };
    // One right, one wrong, then Esc: the level's end and its band.
    const q1 = await question(1);
    await type(String(q1.answer));
    const q2 = await question(2);
    const wrong = String(q2.answer + 1);
    await type(wrong);
    await question(3);
    await page.keyboard.press('Escape');
    await waitState(page, () => window.kalibagi.notes().some(([, e]) => e.ev === 'level_end'));

    const all = await notes();
    const spoken = await page.evaluate(() => window.kalibagi_spoken);
    // One write for each note that says something, in the notes' order.
    assert.equal(spoken.length, all.length, JSON.stringify(spoken.map((s) => s.text)));
    let right = 0;
    let judged = 0;
    for (let i = 0; i < all.length; ++i) {
      const [f, e] = all[i];
      const { text, items } = spoken[i];
      assert.ok(spoken[i].f >= f, `${e.ev}: said at frame ${spoken[i].f}, after its note at ${f}`);
      if (e.ev === 'note') {
        // A menu: its choices as list items (the set-up's three, the level menus' own).
        const choices = e.text.split('\n').filter((l) => /^\S+\)/.test(l)).length;
        assert.equal(items, choices || 1, `${e.text}: ${text}`);
        assert.ok(text.includes(e.text.split('\n')[0].trim().replace(/\s+\?$/, '?')), text);
      } else if (e.ev === 'question') {
        const at = (p, v) => (e.asked === p ? 'berapa' : said(v));
        const op = { x: 'kali', ':': 'bagi' }[e.op];
        assert.ok(text.includes(`${at('a', e.a)} ${op} ${at('b', e.b)} sama dengan ${at('c', e.c)}?`), text);
      } else if (e.ev === 'answer') {
        ++judged;
        if (e.right) ++right;
        assert.match(text, e.right ? /\bbenar\b/ : /\bsalah\b/);
        assert.ok(text.includes(e.typed.split('').join(' ')), `the digits typed: ${text}`);
        assert.match(text, new RegExp(`Benar ${right}, dari ${judged}\\b`));
        if (!e.right) {
          const q = all.find(([, x]) => x.ev === 'question' && x.no === e.no)[1];
          assert.ok(!text.includes(said(q.answer)) && !new RegExp(`\\b${q.answer}\\b`).test(text.replace(/Benar \d+, dari \d+/, '')),
                    `the right answer is not told: ${text}`);
        }
      } else if (e.ev === 'level_end') {
        assert.match(text, new RegExp(`benar ${e.right} dari ${e.answered}\\b`));
        assert.match(text, new RegExp(`\\b${e.questions} soal`));
        assert.match(text, { 1: /semua benar/, 2: /80 sampai 99 persen/, 3: /60 sampai 79 persen/, 4: /di bawah 60 persen/ }[e.band]);
      } else if (e.ev === 'level_start') {
        assert.match(text, new RegExp(`Tingkat ${e.level}\\b.*\\b${e.questions} soal`));
      } else if (e.ev === 'level_esc') {
        assert.match(text, new RegExp(`soal ${e.no}\\b`));
      }
    }
    assert.deepEqual([right, judged], [1, 2]);
    assert.equal(await page.getAttribute('#ucapan', 'aria-live'), 'polite');
    await context.close();
  });

  test('switched off, nothing is written; the switch is remembered', { timeout: kTestLimitMs }, async () => {
    const context = await newContext();
    await watchRegion(context);
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: `${kIntoLevel} +300 5 Enter +700 Esc` }));
    await waitState(page, () => window.kalibagi.notes().some(([, e]) => e.ev === 'level_end'));
    assert.ok((await page.evaluate(() => window.kalibagi.notes())).length >= 9);
    assert.deepEqual(await page.evaluate(() => window.kalibagi_spoken), []);
    assert.equal(await page.innerHTML('#ucapan'), '');
    assert.equal(await page.getAttribute('#ucapan-tombol', 'aria-pressed'), 'false');
    await page.click('#ucapan-tombol');
    assert.equal(await page.getAttribute('#ucapan-tombol', 'aria-pressed'), 'true');
    await page.reload();
    await waitFrame(page, 5);
    assert.equal(await page.getAttribute('#ucapan-tombol', 'aria-pressed'), 'true');
    await context.close();
  });
});
