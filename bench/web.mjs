// Measures the web page (build-web/site) in Debian's chromium, headless:
//   - the download size of the site, gzipped (each file as a server would send it);
//   - the time from navigation to the first frame drawn (cold loads, local server);
//   - the per-frame work (frame start to canvas update), median and 99th percentile, and the
//     frames that came late, over a 60-second run through the opening, the menus and a level
//     (at rest the page takes its turn every fourth frame: such a turn counts as one);
//   - chromium's CPU (all its processes) while the page rests at a menu, beside the window
//     front end (build/run/kalibagi) resting at the same menu under Xvfb, in the same run;
//   - a cheap phone: chromium's CPU throttling at 1x, 4x and 6x (--rates), each through the
//     set-up, the menus, a level and its result screen with module music: the per-frame work
//     and the late frames (goal: none late at 6x); the 1x run is the anchor of the ratios.
//   A frame is late when, as its picture goes to the canvas, the page is more than one frame's
//   time past the frame's due time (page.js, sleep; docs/DEVELOPING.md says why).
// Usage: node bench/web.mjs [--native build] [--site build-web/site] [--seconds 60]
//                           [--rates 1,4,6] [--only throttle]
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

// The browser driver is an npm package (playwright-core, pinned in package-lock.json).
let support;
try {
  support = await import('../tests/web/support.mjs');
} catch (error) {
  if (error.code !== 'ERR_MODULE_NOT_FOUND') throw error;
  console.error(`bench/web.mjs: ${error.message}\nRun \`npm ci\` in the checkout first.`);
  process.exit(2);
}
const { launch, pageUrl, serve, waitFrame } = support;

const root = resolve(new URL('..', import.meta.url).pathname);
const arg = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const native = resolve(arg('--native', join(root, 'build')));
const site = resolve(arg('--site', join(root, 'build-web/site')));
const seconds = Number(arg('--seconds', '60'));
const rates = arg('--rates', '1,4,6').split(',').map(Number);
const only = arg('--only', '');
const idleSeconds = Number(arg('--idle-seconds', '20'));
const clockHz = 100;  // USER_HZ of /proc/*/stat

function median(values) {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// ---- Size -----------------------------------------------------------------------------------
let gzTotal = 0;
let rawTotal = 0;
const sizes = [];
for (const f of readdirSync(site).sort()) {
  const data = readFileSync(join(site, f));
  const gz = gzipSync(data, { level: 9 }).length;
  gzTotal += gz;
  rawTotal += data.length;
  sizes.push(`${f} ${gz}`);
}
console.log(`site: ${rawTotal} bytes, ${gzTotal} gzipped (${(gzTotal / 1048576).toFixed(2)} MiB; goal < 1.5 MB)`);
console.log(`  ${sizes.join(', ')}`);
{
  // The single file beside the site (build-web/kalibagi.html).
  const single = readFileSync(join(site, '..', 'kalibagi.html'));
  const gz = gzipSync(single, { level: 9 }).length;
  console.log(`kalibagi.html: ${single.length} bytes, ${gz} gzipped (${(gz / gzTotal).toFixed(2)}x the site's; ` +
              'goal < 2 MB, < 600 KB gzipped)');
}

const server = await serve(site);
const browser = await launch();

// ---- A cheap phone: CPU throttling ---------------------------------------------------------------
// The set-up (286, Sound Blaster), the opening, the menus, a level of two answers and Esc, and
// 600 frames of its result screen with the module music playing.
async function throttledRun(rate) {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  const keys = '1 Enter 3 Enter +300 Space 1 1 2 1 +300 5 Enter +700 7 Enter +700 Esc';
  await page.goto(pageUrl(server.url, { keys }));
  await waitFrame(page, 1);
  await page.keyboard.press('Shift');  // sound on, as for a user
  await page.waitForFunction(() => window.kalibagi.notes().some(([, e]) => e.ev === 'level_end'),
                             null, { timeout: 600000, polling: 200 });
  const end = await page.evaluate(() => window.kalibagi.notes().find(([, e]) => e.ev === 'level_end')[0]);
  await waitFrame(page, end + 600);
  const s = await page.evaluate(() => window.kalibagi.stats());
  const frames = await page.evaluate(() => window.kalibagi.frame_number());
  await context.close();
  return { rate, frames, ...s };
}
{
  const runs = [];
  for (const rate of rates) runs.push(await throttledRun(rate));
  const anchor = runs.find((r) => r.rate === 1) || runs[0];
  for (const r of runs) {
    console.log(`CPU throttled ${r.rate}x, set-up to result screen (${r.frames} frames): per-frame work ` +
                `median ${r.median.toFixed(2)} ms, p99 ${r.p99.toFixed(2)} ms, max ${r.max.toFixed(2)} ms ` +
                `(median ${(r.median / anchor.median).toFixed(1)}x the ${anchor.rate}x run's); ` +
                `late frames ${r.late} ${JSON.stringify(r.late_list)}, clock rejoins ${r.resyncs}` +
                (r.rate >= 6 ? ' (goal: 0 late)' : ''));
  }
}
if (only === 'throttle') {
  await browser.close();
  await server.close();
  process.exit(0);
}

// ---- Time to the first frame ------------------------------------------------------------------
const firsts = [];
for (let i = 0; i < 5; ++i) {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  const page = await context.newPage();
  await page.goto(pageUrl(server.url, { keys: '' }));
  await page.waitForFunction(() => window.kalibagi && window.kalibagi.stats().first_frame_ms !== null);
  firsts.push(await page.evaluate(() => window.kalibagi.stats().first_frame_ms));
  await context.close();
}
console.log(`first frame: median ${median(firsts).toFixed(0)} ms after navigation ` +
            `(${firsts.map((v) => v.toFixed(0)).join(', ')}; goal < 1000 ms)`);

// ---- Per-frame work over a run ------------------------------------------------------------------
{
  const context = await browser.newContext();
  const page = await context.newPage();
  // The set-up once (its text comes slowly), then the run measured from a fresh start with it.
  await page.goto(pageUrl(server.url, { keys: '1 Enter 1 Enter' }));
  await page.waitForFunction(() => window.kalibagi.frame() && window.kalibagi.frame().width === 320,
                             null, { timeout: 120000 });
  const level = '+300 Space 1 1 2 1 +300 5 Enter +700 7 Enter +700 1 2 Enter +700 Esc +300 Space';
  await page.goto(pageUrl(server.url, { keys: level, keep: 1 }));
  await waitFrame(page, 1);
  await page.keyboard.press('Shift');  // sound on, as for a user
  const t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const s = await page.evaluate(() => window.kalibagi.stats());
  const frames = await page.evaluate(() => window.kalibagi.frame_number());
  console.log(`per-frame work over ${((Date.now() - t0) / 1000).toFixed(0)} s (${frames} frames): ` +
              `median ${s.median.toFixed(2)} ms, p99 ${s.p99.toFixed(2)} ms, max ${s.max.toFixed(2)} ms; ` +
              `late frames ${s.late} ${JSON.stringify(s.late_list)}, clock rejoins ${s.resyncs} (goal p99 < 4 ms, none dropped)`);
  await context.close();
}

// ---- CPU at rest at a menu ----------------------------------------------------------------------
function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);  // utime + stime
  } catch (e) {
    return 0;
  }
}
// The process and all its descendants.
function tree(pid) {
  const out = spawnSync('ps', ['-e', '-o', 'pid=,ppid='], { encoding: 'utf8' }).stdout;
  const children = new Map();
  for (const line of out.trim().split('\n')) {
    const [p, pp] = line.trim().split(/\s+/).map(Number);
    if (!children.has(pp)) children.set(pp, []);
    children.get(pp).push(p);
  }
  const all = [];
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    all.push(p);
    stack.push(...(children.get(p) || []));
  }
  return all;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The window: its own run directory with the data files and a CONFIG.INI for the speaker.
const dir = mkdtempSync(join(tmpdir(), 'kalibagi-bench-'));
for (const f of readdirSync(join(native, 'run'))) {
  if (/\.(FNT|BTM|MUS)$/.test(f)) copyFileSync(join(native, 'run', f), join(dir, f));
}
writeFileSync(join(dir, 'CONFIG.INI'), Buffer.concat([Buffer.alloc(41, 'k'), Buffer.from([0, 0, 0x10, 0x27])]));
const display = ':' + (90 + (process.pid % 9));
const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
await sleep(1000);
const env = { ...process.env, DISPLAY: display, SDL_FRAMEBUFFER_ACCELERATION: '0' };

const context = await browser.newContext();
const page = await context.newPage();
await page.goto(pageUrl(server.url, { keys: '1 Enter 1 Enter' }));
await page.waitForFunction(() => window.kalibagi.frame() && window.kalibagi.frame().width === 320,
                           null, { timeout: 120000 });
await page.goto(server.url);  // a plain start: the set-up is kept, the clock is the local time
const windowProc = spawn(join(native, 'run', 'kalibagi'), [], { cwd: dir, env, stdio: 'ignore' });
await waitFrame(page, 300);
await page.keyboard.press('Space');  // ends the opening's rest, starts the sound
spawnSync('xdotool', ['search', '--sync', '--name', 'Kalibagi', 'key', 'space'], { env, timeout: 10000 });
await sleep(6000);  // both at the first menu, its fade done

// Chromium's processes: everything this script started but Xvfb and the window.
const others = new Set([process.pid, ...tree(xvfb.pid), ...tree(windowProc.pid)]);
const chromiumTicks = () => tree(process.pid).filter((p) => !others.has(p)).reduce((sum, p) => sum + cpuTicks(p), 0);
const c0 = chromiumTicks();
const w0 = cpuTicks(windowProc.pid);
const tStart = Date.now();
await sleep(idleSeconds * 1000);
const elapsed = (Date.now() - tStart) / 1000;
const chromiumCpu = (chromiumTicks() - c0) / clockHz / elapsed * 100;
const windowCpu = (cpuTicks(windowProc.pid) - w0) / clockHz / elapsed * 100;
console.log(`at rest at a menu for ${elapsed.toFixed(0)} s: chromium ${chromiumCpu.toFixed(1)} % of a core ` +
            `(all its processes), the window front end ${windowCpu.toFixed(1)} % ` +
            `(ratio ${(chromiumCpu / Math.max(windowCpu, 0.1)).toFixed(1)})`);

windowProc.kill();
xvfb.kill();
await context.close();
await browser.close();
await server.close();
rmSync(dir, { recursive: true, force: true });
