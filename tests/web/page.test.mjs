// The web page in chromium (headless, through playwright-core) against the headless runner:
// the same pixels for the same keys, real keys, storage, offline start, sound and the touch
// pad. Run by scripts/test-web after the site is built:
//   KALIBAGI_SITE=build-web/site KALIBAGI_NATIVE=build node --test tests/web/
// The runs are real time (60 or 70 frames a second), so the cases run side by side.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import os, { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { diffPixels, launch, pageUrl, readPng, serve, waitFrame, writePng } from './support.mjs';

const root = resolve(new URL('../..', import.meta.url).pathname);
const site = resolve(process.env.KALIBAGI_SITE || join(root, 'build-web/site'));
const native = resolve(process.env.KALIBAGI_NATIVE || join(root, 'build'));
const work = mkdtempSync(join(tmpdir(), 'kalibagi-web-'));

// ---- The scripts and what the runner says of them --------------------------------------------

// The set-up (speaker, 286), the opening left with a key, the menus (level 1, "A x B = ?",
// horizontal, 10 questions); each key waits for the one before it to be read.
const kIntoLevel = '1 Enter 1 Enter +300 Space 1 1 2 1';
// The band opens within 300 frames; a turn with its tune within 700.
const kBand = 300;
const kTurn = 700;
// Where the band shows the question, its answer and the tick or cross.
const kBandRect = { x: 0, y: 100, w: 320, h: 36 };

function spaced(n) { return String(n).split('').join(' '); }

// A directory with the data files, for one run of the runner.
function runDir(name, extra) {
  const dir = join(work, name);
  mkdirSync(dir, { recursive: true });
  for (const f of readdirSync(join(native, 'run'))) {
    if (/\.(FNT|BTM|MUS)$/.test(f)) copyFileSync(join(native, 'run', f), join(dir, f));
  }
  if (extra) extra(dir);
  return dir;
}

function headless(name, keys, { shots = [], args = [], extra } = {}) {
  const dir = runDir(name, extra);
  const shotArgs = shots.flatMap((f) => ['--screenshot', `${f}:${join(dir, `shot${f}.png`)}`]);
  const r = spawnSync(join(native, 'run', 'kalibagi-headless'),
    ['--dir', dir, '--keys', '-', '--trace', join(dir, 'trace.jsonl'), '--max-frames', '8000',
     '--screenshot-at-exit', join(dir, 'exit.png'), ...shotArgs, ...args],
    { input: keys, encoding: 'utf8', maxBuffer: 1 << 26 });
  const trace = spawnSync('cat', [join(dir, 'trace.jsonl')], { encoding: 'utf8' }).stdout
    .split('\n').filter(Boolean).map((l) => JSON.parse(l));
  return {
    status: r.status, stderr: r.stderr, trace,
    shot: (f) => readPng(join(dir, `shot${f}.png`)),
    exit: () => readPng(join(dir, 'exit.png')),
    keyFrames: trace.filter((e) => e.ev === 'key').map((e) => e.f),
    seed: (trace.find((e) => e.ev === 'seed') || {}).value,
  };
}

function answers(seed, count) {
  const r = spawnSync(join(native, 'tests/web/web_quiz_answers'), [String(seed), '1', String(count)],
                      { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim().split('\n').map(Number);
}

// The page's frame now, as { width, height, rgba }.
async function pageFrame(page) {
  const f = await page.evaluate(() => {
    const f = window.kalibagi.frame();
    return f && { width: f.width, height: f.height, rgba: Array.from(f.rgba) };
  });
  return f && { width: f.width, height: f.height, rgba: Uint8Array.from(f.rgba) };
}

// FNV-1a of the RGB bytes of a rectangle of a frame (the same in the page and here).
function regionHash(f, r) {
  let h = 0x811c9dc5;
  for (let y = r.y; y < r.y + r.h; ++y) {
    for (let x = r.x; x < r.x + r.w; ++x) {
      const i = (y * f.width + x) * 4;
      for (let c = 0; c < 3; ++c) h = Math.imul(h ^ f.rgba[i + c], 16777619) >>> 0;
    }
  }
  return h;
}

// Waits until a region of the page's frame equals that region of one of the runner's frames
// `wants` (a mark on a band that closes frame by frame is caught at whichever frame the
// polling sees); on a timeout the page's frame and the first wanted one are kept as PNGs.
async function waitRegion(page, wants, rect, timeoutMs, name) {
  const hashes = wants.map((w) => regionHash(w, rect));
  try {
    await page.waitForFunction(([r, want, hashSource]) => {
      const f = window.kalibagi.frame();
      if (!f) return false;
      const hash = new Function('f', 'r', `return (${hashSource})(f, r);`)(f, r);
      return want.includes(hash);
    }, [rect, hashes, regionHash.toString()], { timeout: timeoutMs, polling: 30 });
  } catch (e) {
    const keepDir = process.env.KALIBAGI_WEB_KEEP || join(tmpdir(), 'kalibagi-web-failed');
    mkdirSync(keepDir, { recursive: true });
    writePng(join(keepDir, `${name}-page.png`), await pageFrame(page));
    writePng(join(keepDir, `${name}-runner.png`), wants[0]);
    throw new Error(`${name}: the page's frame does not come to the runner's (${keepDir}): ${e.message}`);
  }
}

// The frames from..to of a run (inclusive).
function range(from, to) { return Array.from({ length: to - from + 1 }, (_, i) => from + i); }

// Resolves when the program waits for a key and has read every key pressed before.
async function waitForKeyWait(page, timeoutMs = 90000) {
  await page.waitForFunction(() => window.kalibagi && window.kalibagi.ready_for_key(), null,
                             { timeout: timeoutMs, polling: 30 });
}

// Presses keys one at a time, each when the program waits for it.
async function typeWhenAsked(page, keys) {
  for (const k of keys) {
    await waitForKeyWait(page);
    await page.keyboard.press(k);
  }
}

let server;
let browser;

before(async () => {
  server = await serve(site);
  browser = await launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  rmSync(work, { recursive: true, force: true });
});

// Each test drives its own chromium in real time; on a machine with few cores, pages running
// side by side would starve each other and the polls that watch them, so they run fewer at once.
const kCores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
const kConcurrency = Math.max(1, Math.floor(kCores / 2));

describe('the web page', { concurrency: kConcurrency }, () => {
  test('same program, same pixels; sound; storage; offline', { timeout: 240000 }, async () => {
    const probe = headless('probe', kIntoLevel + ` +${kBand} Esc`);
    const right = answers(probe.seed, 1)[0];
    const keys = `${kIntoLevel} +${kBand} ${spaced(right)} Enter +${kTurn} Esc +300 Space`;
    const answerFrame = probe.keyFrames[9];  // the first key of the level comes at its wait
    const frames = [1, 100, 600, 1000, 2045, 2110, 2200, 2345, 2500, 2700, 3000, 3200, 3300,
                    answerFrame - 1, answerFrame + 5, answerFrame + 60, answerFrame + 400,
                    answerFrame + 760, answerFrame + 900];
    const ref = headless('pixels', keys, { shots: frames });
    assert.equal(ref.seed, probe.seed);
    const last = frames[frames.length - 1];

    const context = await browser.newContext({ viewport: { width: 1024, height: 768 } });
    await context.addInitScript((list) => { window.kalibagi_capture = list; }, frames);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(pageUrl(server.url, { keys }));
    await waitFrame(page, 5);
    // Sound: none before a key; the first key (one the program does not take) starts it.
    assert.notEqual(await page.evaluate(() => window.kalibagi.audio_state()), 'running');
    await page.keyboard.press('Shift');
    await page.waitForFunction(() => window.kalibagi.audio_state() === 'running', null, { timeout: 10000 });

    // During the right answer's tune (48 frames from the answer) the page queued sound, and
    // its output carries it.
    await waitFrame(page, answerFrame);
    let peak = 0;
    while (peak < 0.01 && await page.evaluate((f) => window.kalibagi.frame_number() < f, answerFrame + 60)) {
      peak = Math.max(peak, await page.evaluate(() => window.kalibagi.audio_peak()));
      await page.waitForTimeout(10);
    }
    assert.ok(peak >= 0.01, `the output carries the tune (peak ${peak})`);
    await waitFrame(page, answerFrame + 60);
    const sound = await page.evaluate(() => window.kalibagi.captured_sound);
    assert.ok(sound[answerFrame + 5] > sound[answerFrame - 1], 'the tune queued sound');

    await waitFrame(page, last + 1);
    for (const f of frames) {
      const got = await page.evaluate((n) => {
        const c = window.kalibagi.captured[n];
        return c && { width: c.width, height: c.height, rgba: Array.from(c.rgba) };
      }, f);
      assert.ok(got, `frame ${f} captured`);
      const want = ref.shot(f);
      const d = diffPixels({ ...got, rgba: Uint8Array.from(got.rgba) }, want);
      assert.equal(d, 0, `frame ${f}: ${d} pixels differ (${got.width}x${got.height} vs ${want.width}x${want.height})`);
    }
    // The frame hook: the program's resolution, opaque.
    const now = await pageFrame(page);
    assert.equal(now.rgba.length, now.width * now.height * 4);
    assert.ok(now.rgba.every((v, i) => i % 4 !== 3 || v === 255));

    // Storage: the set-up wrote CONFIG.INI; a start without a script does not ask again.
    await page.goto(pageUrl(server.url));
    await page.waitForFunction(() => { const f = window.kalibagi.frame(); return f && f.width === 320; },
                               null, { timeout: 20000 });
    // "Set-up again" deletes it and restarts: the set-up's first screen, as the runner shows it.
    const setup = headless('setup', '', { shots: [150], args: ['--max-frames', '160'] });
    await context.addInitScript(() => { window.kalibagi_capture = [150]; });
    await Promise.all([page.waitForNavigation(), page.click('#setup')]);
    await waitFrame(page, 151);
    const asked = await page.evaluate(() => {
      const c = window.kalibagi.captured[150];
      return { width: c.width, height: c.height, rgba: Array.from(c.rgba) };
    });
    assert.equal(diffPixels({ ...asked, rgba: Uint8Array.from(asked.rgba) }, setup.shot(150)), 0,
                 'the set-up is asked again');

    // Offline: the service worker has the page; with the network cut it starts all the same.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await context.setOffline(true);
    await page.reload();
    await waitFrame(page, 30, 20000);
    assert.ok((await pageFrame(page)).width > 0);
    await context.setOffline(false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('real keys: set-up, menus, one answer right and one wrong; no key leaks', { timeout: 240000 }, async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    const page = await context.newPage();
    await page.goto(server.url + 'icon.svg');  // something to go back to
    await page.goto(pageUrl(server.url, { clock: '08:00:00' }));
    await page.evaluate(() => {
      window.kalibagi_leaks = [];
      window.addEventListener('keydown', (e) => { if (!e.defaultPrevented && e.key !== 'Shift') window.kalibagi_leaks.push(e.key); });
    });
    await typeWhenAsked(page, ['Digit1', 'Enter', 'Digit1', 'Enter']);
    // The opening: its drop and bounces, then a key ends its rest.
    await page.waitForFunction(() => { const f = window.kalibagi.frame(); return f && f.width === 320; },
                               null, { timeout: 60000 });
    const opened = await page.evaluate(() => window.kalibagi.frame_number());
    await waitFrame(page, opened + 240);
    await page.keyboard.press('Space');
    // F1 and Backspace in the first menu: the program ignores them, the browser does not get them.
    await typeWhenAsked(page, ['F1', 'Backspace', 'Digit1', 'Digit1', 'Digit2', 'Numpad1']);
    await waitForKeyWait(page);
    const question = await pageFrame(page);

    // The level's seed is the time of day in seconds: find it among the runner's runs of the
    // same keys with the clock a few seconds on.
    const probe = headless('realprobe', kIntoLevel + ` +${kBand} Esc`);
    const at = probe.keyFrames[9] - 1;
    let found = null;
    for (let s = 0; s <= 6 && !found; ++s) {
      const r = headless(`real${s}`, kIntoLevel + ` +${kBand} Esc`, { shots: [at], args: ['--clock', `08:00:0${s}`] });
      if (diffPixels(r.shot(at), question, kBandRect) === 0) found = { s, seed: r.seed };
    }
    assert.ok(found, 'the question is one the runner shows');
    const [a0, a1] = answers(found.seed, 2);
    const wrong = a1 + 1;
    const keys = `${kIntoLevel} +${kBand} ${spaced(a0)} Enter +${kTurn} ${spaced(wrong)} Enter +${kTurn} Esc`;
    const f0 = probe.keyFrames[9];
    const f1 = probe.keyFrames[9] + kTurn;
    const marks = [...range(f0 + 10, f0 + 60), ...range(f1 + 10, f1 + 60)];
    const ref = headless('realref', keys, { shots: marks, args: ['--clock', `08:00:0${found.s}`] });
    assert.ok(ref.keyFrames.includes(f0) && ref.keyFrames.includes(f1), 'the answers are typed as planned');

    await typeWhenAsked(page, [...String(a0)].map((c) => 'Digit' + c).concat(['Enter']));
    await waitRegion(page, range(f0 + 10, f0 + 60).map(ref.shot), kBandRect, 5000, 'tick');
    await typeWhenAsked(page, [...String(wrong)].map((c) => 'Digit' + c).concat(['Enter']));
    await waitRegion(page, range(f1 + 10, f1 + 60).map(ref.shot), kBandRect, 5000, 'cross');

    assert.match(page.url(), /clock=08/);
    assert.deepEqual(await page.evaluate(() => window.kalibagi_leaks), []);
    await context.close();
  });

  test('a CONFIG.INI the storage refuses ends with the program\'s own message', { timeout: 120000 }, async () => {
    const ref = headless('refused', '1 Enter 1 Enter', { extra: (dir) => mkdirSync(join(dir, 'CONFIG.INI')) });
    assert.equal(ref.status, 1);
    const context = await browser.newContext();
    await context.addInitScript(() => {
      // Storage refused, as in a locked-down browser profile.
      IDBFactory.prototype.open = function () { throw new DOMException('refused', 'SecurityError'); };
    });
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '1 Enter 1 Enter' }));
    await page.waitForFunction(() => window.kalibagi && window.kalibagi.ended(), null, { timeout: 90000 });
    assert.equal(await page.evaluate(() => window.kalibagi.storage_ok()), false);
    const end = await pageFrame(page);
    assert.equal(diffPixels(end, ref.exit()), 0, 'the message as the runner shows it');
    await context.close();
  });

  test('pause_at stops the machine at the end of that frame, its picture kept', { timeout: 60000 }, async () => {
    const ref = headless('pause', '', { shots: [120], args: ['--max-frames', '130'] });
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '', pause_at: 120 }));
    await waitFrame(page, 120);
    await page.waitForTimeout(1500);
    assert.equal(await page.evaluate(() => window.kalibagi.frame_number()), 120);
    assert.equal(diffPixels(await pageFrame(page), ref.shot(120)), 0);
    await context.close();
  });

  test('the clock: 70 frames a second in text mode; a hidden page stops and goes on without racing', { timeout: 60000 }, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '' }));
    await waitFrame(page, 10);
    const rate = async (ms) => {
      const a = await page.evaluate(() => window.kalibagi.frame_number());
      const t = Date.now();
      await page.waitForTimeout(ms);
      return ((await page.evaluate(() => window.kalibagi.frame_number())) - a) / ((Date.now() - t) / 1000);
    };
    const shown = await rate(2000);
    assert.ok(shown > 63 && shown < 77, `text mode runs at ${shown.toFixed(1)} frames a second`);
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await page.waitForTimeout(200);
    const hidden = await rate(1500);
    assert.ok(hidden <= 1, `hidden, ${hidden.toFixed(1)} frames a second`);
    await setHidden(false);
    const back = await rate(1000);
    assert.ok(back > 55 && back < 85, `shown again, ${back.toFixed(1)} frames a second (no catching up)`);
    await context.close();
  });

  test('touch: the pad appears and answers a question', { timeout: 240000 }, async () => {
    const probe = headless('touchprobe', kIntoLevel + ` +${kBand} Esc`);
    const right = answers(probe.seed, 1)[0];
    const f0 = probe.keyFrames[9];
    const ref = headless('touchref', `${kIntoLevel} +${kBand} ${spaced(right)} Enter +${kTurn} Esc`,
                         { shots: range(f0 + 10, f0 + 60) });
    const context = await browser.newContext({ viewport: { width: 412, height: 780 }, hasTouch: true, isMobile: true });
    const page = await context.newPage();
    // The script takes the program to its first question; the pad answers it.
    await page.goto(pageUrl(server.url, { keys: kIntoLevel }));
    assert.ok(await page.isVisible('#pad'), 'the pad is shown');
    const box = await page.locator('#pad button[data-key="1"]').boundingBox();
    assert.ok(box.height >= 48 && box.width >= 48, `pad keys are large enough (${box.width}x${box.height})`);
    await waitFrame(page, f0 - 10, 120000);
    await waitForKeyWait(page);
    for (const k of [...String(right)]) await page.tap(`#pad button[data-key="${k}"]`);
    await page.tap('#pad button[data-key="Enter"]');
    await waitRegion(page, range(f0 + 10, f0 + 60).map(ref.shot), kBandRect, 5000, 'touch');
    await context.close();
  });
});
