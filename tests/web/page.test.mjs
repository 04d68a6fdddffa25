// The web page in chromium (headless, through playwright-core) against the headless runner:
// the same pixels for the same keys, real keys, storage, offline start, sound and the touch
// pad. Run by scripts/test-web after the site is built:
//   KALIBAGI_SITE=build-web/site KALIBAGI_NATIVE=build node --test tests/web/
// The runs are real time (60 or 70 frames a second), so the cases run side by side. Every check
// reads what the page's hook kept for the frames it names (their pictures, a log of each frame
// shown with hashes of its regions, each frame's end, the sound played from each frame's
// samples), and every wait is for a frame or a program state, with wall time only as an outer
// limit of minutes: a starved browser shows the same frames later, and the checks hold.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { diffPixels, kLimitMs, launch, pageUrl, readPng, regionHash, serve, waitFrame, waitState,
         writePng } from './support.mjs';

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
// The limit of one test's wall time: far more than a starved machine needs.
const kTestLimitMs = 20 * 60 * 1000;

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

// The page's log of the frames it shows keeps a hash of the band of each (its hook, page.js).
async function logBand(context) {
  await context.addInitScript((band) => { window.kalibagi_log = { regions: { band } }; }, kBandRect);
}

// Expects that the page, after its frame `since` and by its frame `until`, showed a frame whose
// band equals the band of one of the runner's frames `wants` (a mark on a band that closes frame
// by frame, shown while the answer is judged). Waits for that frame or for frame `until`; on a
// miss the page's picture now and the first wanted one are kept as PNGs.
async function expectBand(page, wants, since, until, name) {
  const hashes = wants.map((w) => regionHash(w, kBandRect));
  const args = [hashes, since, until];
  const seen = ([want, from]) =>
    window.kalibagi.shown_after(from).find((e) => want.includes(e.regions.band)) || null;
  await waitState(page, ([want, from, to]) =>
    window.kalibagi.frame_number() > to ||
    window.kalibagi.shown_after(from).some((e) => want.includes(e.regions.band)), args);
  const hit = await page.evaluate(seen, args);
  if (!hit) {
    const keepDir = process.env.KALIBAGI_WEB_KEEP || join(tmpdir(), 'kalibagi-web-failed');
    mkdirSync(keepDir, { recursive: true });
    writePng(join(keepDir, `${name}-page.png`), await pageFrame(page));
    writePng(join(keepDir, `${name}-runner.png`), wants[0]);
    throw new Error(`${name}: the page showed no frame of the runner's between its frames ${since} and ${until} (${keepDir})`);
  }
  assert.ok(hit.f <= until, `${name}: the runner's frame came at the page's frame ${hit.f}, after ${until}`);
}

// The page's pacing (page.js, the frame loop): a frame is due at its virtual time, a page late
// by more than kMaxLagMs joins the clocks again instead of racing, and a turn at rest covers
// kRestFrames frames.
const kTextPeriodMs = 1000 / 70;
const kMaxLagMs = 250;
const kRestFrames = 4;

// Checks the page's log of frame ends [frame, ms] for consecutive text-mode frames: no span of
// them came sooner than its frames' virtual time allows (less what a page that had been late
// may make up, and one turn at rest); and unless the page reported a late frame or a stall
// meanwhile, the whole span took its virtual time within a few frames (a starved page may be
// slower, never faster). On a quiet machine this is 70 frames a second either way.
function expectPaced(ends, wasLate, what) {
  for (let i = 1; i < ends.length; ++i) assert.equal(ends[i][0], ends[0][0] + i, `${what}: every frame ends`);
  let least = Infinity;  // the smallest (virtual - wall) so far
  let ahead = 0;         // the most any span ran ahead of the clock
  for (const [f, t] of ends) {
    const lead = f * kTextPeriodMs - t;
    ahead = Math.max(ahead, lead - least);
    least = Math.min(least, lead);
  }
  const frames = ends[ends.length - 1][0] - ends[0][0];
  const took = ends[ends.length - 1][1] - ends[0][1];
  const rate = frames / (took / 1000);
  assert.ok(ahead <= kMaxLagMs + (kRestFrames + 1) * kTextPeriodMs,
            `${what}: frames ran ${ahead.toFixed(0)} ms ahead of the clock (${rate.toFixed(1)} a second)`);
  if (!wasLate) {
    assert.ok(took <= (frames + 2 * kRestFrames) * kTextPeriodMs,
              `${what}: ${rate.toFixed(1)} frames a second with no frame late`);
  }
}

// The runner's --clock for `s` seconds after 08:00:00.
function clockAt(s) {
  const t = 8 * 3600 + s;
  return [Math.floor(t / 3600), Math.floor(t / 60) % 60, t % 60].map((v) => String(v).padStart(2, '0')).join(':');
}

// A browser context whose actions and navigations wait as long as the tests' waits do.
async function newContext(options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(kLimitMs);
  return context;
}

// The page's frame number now.
function frameNow(page) { return page.evaluate(() => window.kalibagi.frame_number()); }

// The frames from..to of a run (inclusive).
function range(from, to) { return Array.from({ length: to - from + 1 }, (_, i) => from + i); }

// Resolves when the program waits for a key and has read every key pressed before.
async function waitForKeyWait(page) {
  await waitState(page, () => window.kalibagi && window.kalibagi.ready_for_key());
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

// Each test drives its own page in real time and decides by the frames the page logs, so the
// pages run side by side even where they starve each other (KALIBAGI_WEB_PAGES: at most that
// many at once).
const kConcurrency = Number(process.env.KALIBAGI_WEB_PAGES) || true;

describe('the web page', { concurrency: kConcurrency }, () => {
  test('same program, same pixels; sound; storage; offline', { timeout: kTestLimitMs }, async () => {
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

    const context = await newContext({ viewport: { width: 1024, height: 768 } });
    await context.addInitScript((list) => { window.kalibagi_capture = list; }, frames);
    await logBand(context);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(pageUrl(server.url, { keys }));
    await waitFrame(page, 5);
    // Sound: none before a key; the first key (one the program does not take) starts it.
    assert.notEqual(await page.evaluate(() => window.kalibagi.audio_state()), 'running');
    await page.keyboard.press('Shift');
    await waitState(page, () => window.kalibagi.audio_state() === 'running');

    // During the right answer's tune (48 frames from the answer) the page queued sound, and
    // its output played it: once the output has told of every block of those frames' samples,
    // the loudest sample it played from them.
    const tune = [answerFrame, answerFrame + 60];
    await waitFrame(page, tune[1] + 1);
    await waitState(page, ([from, to]) => {
      const p = window.kalibagi.played(from, to);
      return p.blocks > 0 && p.told === p.blocks;
    }, tune);
    const played = await page.evaluate(([from, to]) => window.kalibagi.played(from, to), tune);
    assert.ok(played.peak >= 0.01, `the output plays the tune (${JSON.stringify(played)})`);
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
    await waitState(page, () => { const f = window.kalibagi.frame(); return f && f.width === 320; });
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
    await waitFrame(page, 30);
    assert.ok((await pageFrame(page)).width > 0);
    await context.setOffline(false);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('real keys: set-up, menus, one answer right and one wrong; no key leaks', { timeout: kTestLimitMs }, async () => {
    const context = await newContext({ viewport: { width: 800, height: 600 } });
    await logBand(context);
    const page = await context.newPage();
    await page.goto(server.url + 'icon.svg');  // something to go back to
    await page.goto(pageUrl(server.url, { clock: '08:00:00' }));
    await page.evaluate(() => {
      window.kalibagi_leaks = [];
      window.addEventListener('keydown', (e) => { if (!e.defaultPrevented && e.key !== 'Shift') window.kalibagi_leaks.push(e.key); });
    });
    await typeWhenAsked(page, ['Digit1', 'Enter', 'Digit1', 'Enter']);
    // The opening: its drop and bounces, then a key ends its rest.
    await waitState(page, () => { const f = window.kalibagi.frame(); return f && f.width === 320; });
    const opened = await frameNow(page);
    await waitFrame(page, opened + 240);
    await page.keyboard.press('Space');
    // F1 and Backspace in the first menu: the program ignores them, the browser does not get them.
    await typeWhenAsked(page, ['F1', 'Backspace', 'Digit1', 'Digit1', 'Digit2', 'Numpad1']);
    await waitForKeyWait(page);
    const question = await pageFrame(page);

    // The level's seed is the time of day in seconds, which real keys put later than the
    // script does: the runner plays the same keys with its clock started as many seconds on
    // as the page's seed is past the script's, and shows the same question.
    const pageSeed = (await page.evaluate(() => window.kalibagi.seeds()))[0][1];
    const probe = headless('realprobe', kIntoLevel + ` +${kBand} Esc`);
    const at = probe.keyFrames[9] - 1;
    let found = null;
    for (const d of [0, -1, 1, -2, 2]) {
      const s = pageSeed - probe.seed + d;
      if (s < 0 || found) continue;
      const r = headless(`real${d + 2}`, kIntoLevel + ` +${kBand} Esc`, { shots: [at], args: ['--clock', clockAt(s)] });
      if (r.seed === pageSeed) found = { s, seed: r.seed, shot: r.shot(at) };
    }
    assert.ok(found, `the runner reaches the page's seed ${pageSeed} (its own at 08:00:00 is ${probe.seed})`);
    assert.equal(diffPixels(found.shot, question, kBandRect), 0, 'the question is the one the runner shows');
    const [a0, a1] = answers(found.seed, 2);
    const wrong = a1 + 1;
    const keys = `${kIntoLevel} +${kBand} ${spaced(a0)} Enter +${kTurn} ${spaced(wrong)} Enter +${kTurn} Esc`;
    const f0 = probe.keyFrames[9];
    const f1 = probe.keyFrames[9] + kTurn;
    const marks = [...range(f0 + 10, f0 + 60), ...range(f1 + 10, f1 + 60)];
    const ref = headless('realref', keys, { shots: marks, args: ['--clock', clockAt(found.s)] });
    assert.ok(ref.keyFrames.includes(f0) && ref.keyFrames.includes(f1), 'the answers are typed as planned');

    // Each mark shows within a turn of the Enter that ends the answer.
    let since = await frameNow(page);
    await typeWhenAsked(page, [...String(a0)].map((c) => 'Digit' + c).concat(['Enter']));
    await expectBand(page, range(f0 + 10, f0 + 60).map(ref.shot), since, (await frameNow(page)) + kTurn, 'tick');
    since = await frameNow(page);
    await typeWhenAsked(page, [...String(wrong)].map((c) => 'Digit' + c).concat(['Enter']));
    await expectBand(page, range(f1 + 10, f1 + 60).map(ref.shot), since, (await frameNow(page)) + kTurn, 'cross');

    assert.match(page.url(), /clock=08/);
    assert.deepEqual(await page.evaluate(() => window.kalibagi_leaks), []);
    await context.close();
  });

  test('a CONFIG.INI the storage refuses ends with the program\'s own message', { timeout: kTestLimitMs }, async () => {
    const ref = headless('refused', '1 Enter 1 Enter', { extra: (dir) => mkdirSync(join(dir, 'CONFIG.INI')) });
    assert.equal(ref.status, 1);
    const context = await newContext();
    await context.addInitScript(() => {
      // Storage refused, as in a locked-down browser profile.
      IDBFactory.prototype.open = function () { throw new DOMException('refused', 'SecurityError'); };
    });
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '1 Enter 1 Enter' }));
    await waitState(page, () => window.kalibagi && window.kalibagi.ended());
    assert.equal(await page.evaluate(() => window.kalibagi.storage_ok()), false);
    const end = await pageFrame(page);
    assert.equal(diffPixels(end, ref.exit()), 0, 'the message as the runner shows it');
    await context.close();
  });

  test('pause_at stops the machine at the end of that frame, its picture kept', { timeout: kTestLimitMs }, async () => {
    const ref = headless('pause', '', { shots: [120], args: ['--max-frames', '130'] });
    const context = await newContext();
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '', pause_at: 120 }));
    await waitState(page, () => window.kalibagi && window.kalibagi.paused());
    assert.equal(await frameNow(page), 120);
    assert.equal(diffPixels(await pageFrame(page), ref.shot(120)), 0);
    // And it stays there.
    await page.waitForTimeout(1500);
    assert.equal(await frameNow(page), 120);
    await context.close();
  });

  test('the clock: 70 frames a second in text mode; a hidden page stops and goes on without racing', { timeout: kTestLimitMs }, async () => {
    const context = await newContext();
    await context.addInitScript(() => { window.kalibagi_log = {}; });
    const page = await context.newPage();
    await page.goto(pageUrl(server.url, { keys: '' }));
    await waitFrame(page, 10);
    const late = () => page.evaluate(() => { const s = window.kalibagi.stats(); return s.late + s.resyncs; });

    // 140 frames of the set-up's text screen: the page never runs them ahead of the clock, and
    // when it kept up (no frame late, no stall) they took their 2 s.
    const start = await frameNow(page);
    const lateBefore = await late();
    await waitFrame(page, start + 141);
    const shown = await page.evaluate((f) => window.kalibagi.ends_after(f), start);
    const wasLate = (await late()) !== lateBefore;
    expectPaced(shown.slice(0, 141), wasLate, 'text mode');

    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    // Hidden, the machine stops at its next turn (a turn at rest covers kRestFrames frames).
    await setHidden(true);
    const hiddenAt = await frameNow(page);
    await page.waitForTimeout(1500);
    const hiddenTo = await frameNow(page);
    assert.ok(hiddenTo <= hiddenAt + kRestFrames + 1, `hidden, frames ${hiddenAt} to ${hiddenTo} ran`);
    // Shown again it goes on at the clock's pace from there, not racing to make up the time
    // it was hidden.
    // (The frames from hiddenTo to the page's stop, if the starved page had not stopped yet
    // when it was read, are left out.)
    const lateBack = await late();
    await setHidden(false);
    const from = hiddenTo + kRestFrames + 1;
    await waitFrame(page, from + 71);
    const back = await page.evaluate((f) => window.kalibagi.ends_after(f), from);
    expectPaced(back.slice(0, 71), (await late()) !== lateBack, 'shown again');
    await context.close();
  });

  test('touch: the pad appears and answers a question', { timeout: kTestLimitMs }, async () => {
    const probe = headless('touchprobe', kIntoLevel + ` +${kBand} Esc`);
    const right = answers(probe.seed, 1)[0];
    const f0 = probe.keyFrames[9];
    const ref = headless('touchref', `${kIntoLevel} +${kBand} ${spaced(right)} Enter +${kTurn} Esc`,
                         { shots: range(f0 + 10, f0 + 60) });
    const context = await newContext({ viewport: { width: 412, height: 780 }, hasTouch: true, isMobile: true });
    await logBand(context);
    const page = await context.newPage();
    // The script takes the program to its first question; the pad answers it.
    await page.goto(pageUrl(server.url, { keys: kIntoLevel }));
    assert.ok(await page.isVisible('#pad'), 'the pad is shown');
    const box = await page.locator('#pad button[data-key="1"]').boundingBox();
    assert.ok(box.height >= 48 && box.width >= 48, `pad keys are large enough (${box.width}x${box.height})`);
    await waitFrame(page, f0 - 10);
    await waitForKeyWait(page);
    const since = await frameNow(page);
    for (const k of [...String(right)]) await page.tap(`#pad button[data-key="${k}"]`);
    await page.tap('#pad button[data-key="Enter"]');
    await expectBand(page, range(f0 + 10, f0 + 60).map(ref.shot), since, (await frameNow(page)) + kTurn, 'touch');
    await context.close();
  });
});
