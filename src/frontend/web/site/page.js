// The page around the program (kalibagi.js/.wasm): the canvas, the keys and the touch pad,
// WebAudio, the waits the machine asks for, CONFIG.INI in the browser's storage, and the test
// hook window.kalibagi. The program calls in through the global Kalibagi (see web_main.cpp).
'use strict';

(() => {
  // ---- URL parameters ----------------------------------------------------------------------
  // Read from the raw query, so that a "+N" of a key script needs no escaping.
  function rawParams() {
    const out = new Map();
    for (const part of location.search.replace(/^\?/, '').split('&')) {
      if (!part) continue;
      const eq = part.indexOf('=');
      const name = eq < 0 ? part : part.slice(0, eq);
      const value = eq < 0 ? '' : part.slice(eq + 1);
      try {
        out.set(decodeURIComponent(name), decodeURIComponent(value));
      } catch (e) {
        out.set(name, value);
      }
    }
    return out;
  }
  const query = rawParams();
  const keysGiven = query.has('keys');
  const keep = query.get('keep') === '1';
  function parseClock(text) {
    const m = /^(\d{1,2}):(\d{2}):(\d{2})$/.exec(text || '');
    if (!m || +m[1] > 23 || +m[2] > 59 || +m[3] > 59) return null;
    return +m[1] * 3600 + +m[2] * 60 + +m[3];
  }
  let clockSeconds = parseClock(query.get('clock'));
  if (clockSeconds === null) {
    // A key script starts at the runner's time of day, so that it plays as the runner plays it.
    const d = new Date();
    clockSeconds = keysGiven ? 8 * 3600 : d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
  }
  const pauseAtText = query.get('pause_at');
  const pauseAt = pauseAtText !== undefined && /^\d+$/.test(pauseAtText) ? Number(pauseAtText) : -1;

  const params = {
    keys: keysGiven ? query.get('keys') : '',
    pause_at: pauseAt,
    clock_seconds: clockSeconds,
  };

  // ---- Elements ------------------------------------------------------------------------------
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const note = document.getElementById('note');
  const soundButton = document.getElementById('sound');
  let image = null;  // the ImageData shown now

  const soundNote = note.textContent;  // until the sound starts
  function say(text) { note.textContent = text; }

  // The largest 4:3 rectangle of the stage; a whole multiple of the picture's width when that
  // loses little of it, so that the pixels stay even.
  function layout() {
    const W = stage.clientWidth;
    const H = stage.clientHeight;
    let w = Math.min(W, H * 4 / 3);
    const whole = Math.floor(w / canvas.width) * canvas.width;
    if (whole > 0 && whole >= 0.85 * w) w = whole;
    w = Math.floor(w);
    const h = Math.floor(w * 3 / 4);
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    canvas.style.left = Math.floor((W - w) / 2) + 'px';
    canvas.style.top = Math.floor((H - h) / 2) + 'px';
  }
  // The stage changes size with the window, and when the touch pad comes or goes.
  new ResizeObserver(layout).observe(stage);

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  // ---- Sound -----------------------------------------------------------------------------------
  let audio = null;       // { context, node, gain, analyser } once started
  let audioStarting = false;
  let muted = localStorage.getItem('kalibagi.muted') === '1';
  let queuedSamples = 0;  // samples handed to WebAudio, and the sum of their magnitudes
  let queuedMagnitude = 0;

  function showSoundButton() { soundButton.textContent = muted ? 'Suara: mati' : 'Suara: hidup'; }
  showSoundButton();
  soundButton.addEventListener('click', () => {
    muted = !muted;
    localStorage.setItem('kalibagi.muted', muted ? '1' : '0');
    if (audio) audio.gain.gain.value = muted ? 0 : 1;
    showSoundButton();
  });

  // The audio graph is made before the machine starts (making it stalls the page for a moment,
  // which would cost frames later); browsers let it play only after a key or a touch.
  let audioWanted = false;  // a key or a touch came
  async function prepareAudio() {
    if (audio || audioStarting) return;
    audioStarting = true;
    try {
      let ac;
      try {
        ac = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
      } catch (e) {
        ac = new AudioContext({ latencyHint: 'interactive' });
      }
      // Browsers that allow sound before a gesture would start the context at once: it stays
      // suspended until a key or a touch, like everywhere else, and costs nothing meanwhile.
      if (!audioWanted) ac.suspend();
      // The single-file page carries the worklet's script as a data: URL.
      const single = window.KalibagiSingleFile;
      await ac.audioWorklet.addModule(single && single.worklet ? single.worklet : 'audio-worklet.js');
      const node = new AudioWorkletNode(ac, 'kalibagi-audio', { numberOfInputs: 0, outputChannelCount: [1] });
      const gain = ac.createGain();
      gain.gain.value = muted ? 0 : 1;
      const analyser = ac.createAnalyser();
      analyser.fftSize = 2048;
      node.connect(gain).connect(analyser).connect(ac.destination);
      audio = { context: ac, node, gain, analyser };
      hookAudioReady(node);
      if (audioWanted) startAudio();
    } catch (e) {
      say('Suara tidak tersedia di peramban ini.');
    }
    audioStarting = false;
  }

  function startAudio() {
    audioWanted = true;
    if (!audio) {
      prepareAudio();
      return;
    }
    if (audio.context.state !== 'running' && !stopped && !document.hidden && !idleSuspended) {
      audio.context.resume().then(() => {
        if (audio.context.state === 'running' && note.textContent === soundNote) say('');
      });
    }
  }

  // ---- Keys and the touch pad ------------------------------------------------------------------
  const keys = [];  // [DOM key name, flags] waiting for the program
  // The names of the keys without a character that the program takes: dom_keys.cpp's table, in
  // its order (tests/web/dom_keys_test.cpp checks that the two lists are the same).
  const named = new Set(['Enter', 'Escape', 'Backspace', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
    'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete']);
  let ended = false;

  function programKey(e) {
    let key = e.key;
    let keypad = false;
    if (/^Numpad/.test(e.code)) {
      // Keypad digits are digits whatever NumLock says, as in the window.
      const digit = /^Numpad([0-9])$/.exec(e.code);
      if (digit) key = digit[1];
      keypad = key.length === 1;
    }
    if (/^F([1-9]|1[0-2])$/.test(key)) return key === 'F5' ? null : [key, keypad];
    if (e.ctrlKey || e.altKey || e.metaKey) return null;  // the browser's shortcuts stay
    if (named.has(key) || (key.length === 1 && key >= ' ' && key <= '~')) return [key, keypad];
    return null;
  }

  document.addEventListener('keydown', (e) => {
    // Keys typed into the class-list form or the results view (record.js, hasil.js) are theirs.
    const record = window.KalibagiRecord;
    if (record && (record.ownsKey(e) || (record.results && record.results.ownsKey(e)))) return;
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    startAudio();
    const k = programKey(e);
    if (!k) return;
    // A key for the program is not the browser's: no going back on Backspace, no help on F1.
    e.preventDefault();
    if (document.activeElement !== stage && document.activeElement && document.activeElement.tagName === 'BUTTON') {
      document.activeElement.blur();
    }
    if (e.isTrusted) document.body.classList.remove('touch');
    if (ended) {
      location.reload();
      return;
    }
    keys.push([k[0], (k[1] ? 1 : 0) | (e.shiftKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | (e.altKey ? 8 : 0)]);
    keyCame();
  });

  // The pad shows on a touch screen with no keyboard, and after any touch.
  const coarse = window.matchMedia && matchMedia('(pointer: coarse)').matches &&
                 !matchMedia('(any-pointer: fine)').matches;
  if (navigator.maxTouchPoints > 0 && coarse) document.body.classList.add('touch');
  window.addEventListener('touchstart', () => {
    document.body.classList.add('touch');
    startAudio();
  }, { passive: true });
  for (const button of document.querySelectorAll('#pad button')) {
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      startAudio();
      if (ended) {
        location.reload();
        return;
      }
      keys.push([button.dataset.key, 0]);
      keyCame();
    });
  }
  stage.addEventListener('pointerdown', () => { stage.focus(); startAudio(); });

  // ---- Storage: CONFIG.INI in IndexedDB ----------------------------------------------------------
  let fs = null;
  let storageOk = false;
  const kPersist = '/persist';

  function sync(populate) {
    return new Promise((resolve, reject) => {
      fs.syncfs(populate, (err) => (err ? reject(err) : resolve()));
    });
  }
  function exists(path) {
    try { fs.stat(path); return true; } catch (e) { return false; }
  }

  async function openStorage(FS, IDBFS) {
    fs = FS;
    const audioReady = prepareAudio();
    const canvasReady = prepareCanvas();
    try {
      FS.mkdir(kPersist);
      FS.mount(IDBFS, {}, kPersist);
      await sync(true);
      // A write that the storage refuses (full, or denied) is found now, before the program
      // counts on it.
      FS.writeFile(kPersist + '/STORAGE.OK', 'ok');
      await sync(false);
      storageOk = true;
    } catch (e) {
      storageOk = false;
    }
    if (storageOk && keysGiven && !keep && exists(kPersist + '/CONFIG.INI')) {
      FS.unlink(kPersist + '/CONFIG.INI');
      await sync(false).catch(() => {});
    }
    if (storageOk && exists(kPersist + '/CONFIG.INI')) {
      FS.writeFile('/run/CONFIG.INI', FS.readFile(kPersist + '/CONFIG.INI'));
    }
    if (!storageOk) {
      // Nothing can be kept. On the site the program's directory takes no new file, so its own
      // message for a CONFIG.INI it cannot write appears; a page opened from a file (which many
      // browsers give no storage) plays on, its CONFIG.INI kept for this run only.
      if (location.protocol !== 'file:') FS.chmod('/run', 0o555);
      say('Penyimpanan peramban tidak tersedia: pengaturan tidak dapat disimpan.');
    }
    // The page's own start-up is done before the machine's first frame is due, not in its first
    // frames: on a slow phone each of these costs more than a frame.
    await Promise.all([canvasReady, Promise.race([audioReady, new Promise((r) => setTimeout(r, 2000))])]);
    // The machine starts now: its first frame's work is counted from here.
    wake = performance.now();
  }

  let persisting = Promise.resolve();
  function persistConfig() {
    if (!storageOk) return;
    persisting = persisting.then(async () => {
      try {
        if (exists('/run/CONFIG.INI')) {
          fs.writeFile(kPersist + '/CONFIG.INI', fs.readFile('/run/CONFIG.INI'));
        } else if (exists(kPersist + '/CONFIG.INI')) {
          fs.unlink(kPersist + '/CONFIG.INI');
        }
        await sync(false);
      } catch (e) {
        say('Pengaturan tidak dapat disimpan di peramban.');
      }
    });
  }

  document.getElementById('setup').addEventListener('click', async () => {
    if (fs) {
      await persisting;
      try {
        if (exists(kPersist + '/CONFIG.INI')) fs.unlink(kPersist + '/CONFIG.INI');
        await sync(false);
      } catch (e) { /* reloads without it all the same */ }
    }
    location.reload();
  });

  // ---- The program's turns: the frame loop says how long each wait is --------------------------
  let wake = performance.now();
  let frameNumber = 0;
  let waitingFrame = -1;  // the last frame in which the program waited for a key
  let keysDelivered = 0;  // keys handed to the machine, and of them the ones it has read
  let keysReadUpTo = 0;
  let stopped = false;
  const work = new Float64Array(1 << 16);  // per frame: ms from its start to its canvas update
  let workCount = 0;
  let lateFrames = 0;
  const lateList = [];  // [frame, ms late, ms of work] of the first late frames
  let resyncs = 0;
  const channel = new MessageChannel();
  let channelResolve = null;
  channel.port1.onmessage = () => { const r = channelResolve; channelResolve = null; r(false); };

  let wakeEarly = null;  // ends the current wait at once (a key came)
  function waitMs(ms) {
    if (ms <= 0.5) {
      return new Promise((resolve) => { channelResolve = resolve; channel.port2.postMessage(0); });
    }
    return new Promise((resolve) => {
      const timer = setTimeout(() => { wakeEarly = null; resolve(false); }, ms);
      wakeEarly = () => { clearTimeout(timer); wakeEarly = null; resolve(true); };
    });
  }
  function keyCame() { if (wakeEarly) wakeEarly(); }
  function whenVisible() {
    return new Promise((resolve) => {
      const check = () => {
        if (!document.hidden) {
          document.removeEventListener('visibilitychange', check);
          resolve();
        }
      };
      document.addEventListener('visibilitychange', check);
    });
  }
  document.addEventListener('visibilitychange', () => {
    if (!audio || !audioWanted) return;
    if (document.hidden) {
      audio.context.suspend();
    } else if (!stopped && !idleSuspended) {
      audio.node.port.postMessage('flush');
      audio.context.resume();
    }
  });

  function frameDone(frame) {
    frameNumber = frame;
    hookFrameDone(frame);
  }

  // The page's turn at the end of a frame (of every frame, or of every few at rest): a wait as
  // long as the program asks, which a key ends early (true then). Its other figures (how late the
  // frame was, one frame's time, the joins of the clocks) are kept for stats().
  async function sleep(frame, sleepMs, behindMs, frameMs, resyncCount) {
    work[workCount++ & (work.length - 1)] = performance.now() - wake;
    resyncs = resyncCount;
    if (behindMs > (frameMs > 0 ? frameMs : 1000 / 60)) {
      ++lateFrames;
      if (lateList.length < 20) lateList.push([frame, Math.round(behindMs), Math.round(performance.now() - wake)]);
    }
    const woken = await waitMs(sleepMs);
    // A hidden page stops the machine; it goes on from where it was when shown again (the
    // program's clock then joins the page's again).
    if (document.hidden) await whenVisible();
    wake = performance.now();
    return woken;
  }

  // pause_at: time and sound stop here for good, the picture stays.
  async function pause() {
    stopped = true;
    if (audio) audio.context.suspend();
    await new Promise(() => {});
  }

  // ---- The picture -----------------------------------------------------------------------------
  let firstFrameMs = null;
  // The browser makes a canvas's buffers for the compositor as its first pictures are shown,
  // each costing a slow phone most of a frame: they are made before the machine starts, with
  // black (what the canvas shows until the first picture) at the text mode's size, the canvas's
  // own. Resolves after a few of the page's frames, or soon in a page that is not drawn (hidden).
  function prepareCanvas() {
    const black = context.createImageData(canvas.width, canvas.height);
    for (let i = 3; i < black.data.length; i += 4) black.data[i] = 255;
    return new Promise((resolve) => {
      let left = 3;
      const timer = setTimeout(resolve, 500);
      const draw = () => {
        context.putImageData(black, 0, 0);
        if (left-- > 0) {
          requestAnimationFrame(draw);
        } else {
          clearTimeout(timer);
          resolve();
        }
      };
      draw();
    });
  }
  function show(rgba, width, height, frame) {
    hookShown(rgba, width, height, frame);
    if (!image || image.width !== width || image.height !== height) {
      // Setting a canvas's size, even to the size it has, drops its buffers.
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      image = context.createImageData(width, height);
      layout();
    }
    image.data.set(rgba);
    context.putImageData(image, 0, 0);
    if (firstFrameMs === null) firstFrameMs = performance.now();
  }
  function currentFrame() {
    if (!image) return null;
    return { width: image.width, height: image.height, rgba: new Uint8Array(image.data) };
  }

  // After a second of nothing but silence the audio stream is suspended (an open stream
  // costs a browser several per cent of a core); the first sound resumes it, its samples kept.
  const kSilenceToSuspend = 44100;
  let silentRun = 0;
  let idleSuspended = false;

  function sendAudio(samples) {
    if (!audio || !audioWanted || stopped || document.hidden) return;
    let sum = 0;
    for (let i = 0; i < samples.length; ++i) sum += Math.abs(samples[i]);
    if (sum === 0) {
      silentRun += samples.length;
      if (idleSuspended) return;
      if (silentRun >= kSilenceToSuspend && audio.context.state === 'running') {
        idleSuspended = true;
        audio.context.suspend();
        return;
      }
    } else {
      silentRun = 0;
      if (idleSuspended) {
        idleSuspended = false;
        audio.node.port.postMessage('flush');
        audio.context.resume();
      }
    }
    if (audio.context.state === 'closed') return;
    const block = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) block[i] = samples[i] / 32768;
    queuedSamples += samples.length;
    queuedMagnitude += sum;
    hookAudioSent();
    audio.node.port.postMessage(block, [block.buffer]);
  }

  // ---- What the program calls ------------------------------------------------------------------
  window.Kalibagi = {
    params,
    open_storage: openStorage,
    sleep,
    pause,
    frame_done: frameDone,
    show,
    audio: sendAudio,
    next_key() {
      if (keys.length === 0) return undefined;
      ++keysDelivered;
      return keys.shift();
    },
    persist_config: persistConfig,
    program_ended(status) {
      ended = true;
      say(status === 0 ? 'Program selesai. Tekan tombol untuk mulai lagi.'
                       : 'Program berhenti. Tekan tombol untuk mulai lagi.');
    },
    fatal(message) { say(message); },
    seeded: hookSeeded,
    // A note of the program as the trace writes it: to the spoken region, and to the test hook.
    note(frame, fields) {
      const event = JSON.parse(fields);
      if (noteLog.length < kLogMax) noteLog.push([frame, event]);
      if (window.KalibagiSpeech) window.KalibagiSpeech.heard(event);
    },
    // The program failed (as the window does: told, and the run is over).
    program_failed(message) {
      ended = true;
      console.error('kalibagi: ' + message);
      say('Program gagal: ' + message + '. Tekan tombol untuk mulai lagi.');
    },
    // A blocking read found no key: every key handed over before it has been read.
    waiting_for_key(frame) {
      waitingFrame = frame;
      keysReadUpTo = keysDelivered;
    },
  };

  // ---- The test hook ---------------------------------------------------------------------------
  // What the tests read is kept as the frames pass, so that they decide by frames however late
  // they look: the frames named in window.kalibagi_capture (their pictures and the sound queued
  // by then), and with window.kalibagi_log = { regions: { name: {x, y, w, h} } } a log of every
  // frame shown (its number, size, a hash of the whole picture and of each region), of every
  // frame's end (number, performance.now()) and of the sound the output played from the samples
  // of each frame. Set before the page loads (an init script); without them it costs nothing.
  const capture = new Set(Array.isArray(window.kalibagi_capture) ? window.kalibagi_capture : []);
  const captured = {};       // frame -> the frame shown then
  const capturedSound = {};  // frame -> queued_sound().magnitude then
  const logWanted = window.kalibagi_log && typeof window.kalibagi_log === 'object' ? window.kalibagi_log : null;
  const logRegions = logWanted && logWanted.regions ? Object.entries(logWanted.regions) : [];
  const kLogMax = 1 << 17;
  const shownLog = [];       // { f, w, h, hash, regions: { name: hash } }
  const endLog = [];         // [frame, performance.now()] at each frame's end
  let blocksSent = 0;        // sample blocks handed to the output, numbered from 0
  let blocksUnassigned = 0;  // of them, the first one not yet given a frame
  const blockFrames = [];    // block number -> the frame whose samples it carries
  const blockPlayed = [];    // block number -> [samples played, loudest of them (0..1)]
  let blocksReported = 0;    // the output has told of every block below this number

  // FNV-1a over the RGB bytes of a rectangle of an RGBA picture (tests/web computes the same).
  function regionHash(rgba, width, r) {
    let h = 0x811c9dc5;
    for (let y = r.y; y < r.y + r.h; ++y) {
      for (let x = r.x; x < r.x + r.w; ++x) {
        const i = (y * width + x) * 4;
        h = Math.imul(h ^ rgba[i], 16777619) >>> 0;
        h = Math.imul(h ^ rgba[i + 1], 16777619) >>> 0;
        h = Math.imul(h ^ rgba[i + 2], 16777619) >>> 0;
      }
    }
    return h;
  }
  function hookShown(rgba, width, height, frame) {
    if (!logWanted || shownLog.length >= kLogMax) return;
    const entry = { f: frame, w: width, h: height,
                    hash: regionHash(rgba, width, { x: 0, y: 0, w: width, h: height }), regions: {} };
    for (const [name, r] of logRegions) {
      if (r.x + r.w <= width && r.y + r.h <= height) entry.regions[name] = regionHash(rgba, width, r);
    }
    shownLog.push(entry);
  }
  function hookFrameDone(frame) {
    if (capture.has(frame)) {
      captured[frame] = currentFrame();
      capturedSound[frame] = queuedMagnitude;
    }
    if (!logWanted) return;
    if (endLog.length < kLogMax) endLog.push([frame, performance.now()]);
    // The blocks sent since the last frame's end carry this frame's samples.
    for (; blocksUnassigned < blocksSent; ++blocksUnassigned) blockFrames[blocksUnassigned] = frame;
  }
  function hookAudioSent() { if (logWanted) ++blocksSent; }
  const seedLog = [];  // [frame, seed] of each seeding of the program's random generator
  function hookSeeded(frame, seed) { if (seedLog.length < kLogMax) seedLog.push([frame, seed]); }
  const noteLog = [];  // [frame, event] of each note of the program (a level's events, menus)
  function hookAudioReady(node) {
    if (!logWanted) return;
    // The output tells of each block once it is done with it: played, cut or flushed.
    node.port.onmessage = (e) => {
      for (const [n, played, peak] of e.data) {
        blockPlayed[n] = [played, peak];
        while (blockPlayed[blocksReported] !== undefined) ++blocksReported;
      }
    };
    node.port.postMessage('report');
  }
  // The index of the first entry of a log (in frame order) for a frame after `frame`.
  function logAfter(log, frameOf, frame) {
    let i = log.length;
    while (i > 0 && frameOf(log[i - 1]) > frame) --i;
    return i;
  }
  // The blocks carrying the samples of frames from..to: how many, how many the output has told
  // of, and the loudest sample it played from them.
  function playedFrames(from, to) {
    let blocks = 0, told = 0, peak = 0, played = 0;
    for (let n = 0; n < blocksUnassigned; ++n) {
      const f = blockFrames[n];
      if (f < from || f > to) continue;
      ++blocks;
      const p = blockPlayed[n];
      if (!p) continue;
      ++told;
      played += p[0];
      peak = Math.max(peak, p[1]);
    }
    return { blocks, told, played, peak };
  }

  function percentile(values, p) {
    if (values.length === 0) return 0;
    const sorted = Array.from(values).sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
  }
  window.kalibagi = {
    frame_number: () => frameNumber,
    frame: currentFrame,
    // True while the program waits for a key (a blocking read with none typed).
    waiting_for_key: () => waitingFrame >= frameNumber,
    // True while the program waits for a key and has read every key pressed so far.
    ready_for_key: () => waitingFrame >= frameNumber && keysReadUpTo === keysDelivered && keys.length === 0,
    captured,
    captured_sound: capturedSound,
    // With window.kalibagi_log: the frames shown after frame `frame`, the frames' ends after it
    // ([number, performance.now()]), and the sound played from the samples of frames from..to.
    shown_after: (frame) => shownLog.slice(logAfter(shownLog, (e) => e.f, frame)),
    ends_after: (frame) => endLog.slice(logAfter(endLog, (e) => e[0], frame)),
    played: playedFrames,
    // [frame, seed] each time the program seeded its random generator, as the runner traces it.
    seeds: () => seedLog.slice(),
    // [frame, event] of each note of the program, the event as the runner's trace has it.
    notes: () => noteLog.slice(),
    // 'running', 'suspended' (before the first key, or resting in a long silence) or 'none'.
    audio_state: () => (audio ? audio.context.state : 'none'),
    audio_wanted: () => audioWanted,
    // The loudest sample the page's output carries now (0..1).
    audio_peak() {
      if (!audio) return 0;
      const data = new Float32Array(audio.analyser.fftSize);
      audio.analyser.getFloatTimeDomainData(data);
      let peak = 0;
      for (const v of data) peak = Math.max(peak, Math.abs(v));
      return peak;
    },
    queued_sound: () => ({ samples: queuedSamples, magnitude: queuedMagnitude }),
    storage_ok: () => storageOk,
    // True once pause_at has stopped the machine for good.
    paused: () => stopped,
    ended: () => ended,
    // Per-frame work (ms from a frame's start to its canvas update) over the last frames.
    stats(last) {
      const n = Math.min(workCount, work.length, last || work.length);
      const values = [];
      for (let i = workCount - n; i < workCount; ++i) values.push(work[i & (work.length - 1)]);
      return { frames: n, median: percentile(values, 0.5), p99: percentile(values, 0.99),
               max: percentile(values, 1), late: lateFrames, late_list: lateList, resyncs, first_frame_ms: firstFrameMs };
    },
  };

  // ---- Start -----------------------------------------------------------------------------------
  layout();
  stage.focus();
  window.Module = {
    print: () => {},
    printErr: (text) => console.warn(text),
    locateFile: (path) => path,
  };
  // The single-file page (kalibagi.html) carries the program in a script of its own after this.
  if (!window.KalibagiSingleFile) {
    const script = document.createElement('script');
    script.src = 'kalibagi.js';
    document.body.appendChild(script);
  }
})();
