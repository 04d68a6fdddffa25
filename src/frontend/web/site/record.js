// The pupils' record in the browser: the rows the program's recorder makes (web_record.cpp)
// kept in IndexedDB (persistent storage asked for), and given back as the same two CSV files
// the installed program writes (a byte-order mark, the header row, the rows as they came), or
// both in one ZIP archive the pupil sends to the teacher ("Kirim ke guru"). The level in
// progress is journalled in localStorage, so that a page closed in the middle of a level leaves
// its `berhenti` row at the next start. This browser's device id and the class list the teacher
// types are kept in localStorage. Nothing of this leaves the browser but the file the pupil
// sends. A run driven by a key script (?keys=, the tests) keeps its rows in a record of its own,
// emptied at its start, and leaves the stored record, the journal and the device id alone.
'use strict';

(() => {
  const testRun = params().virtual_clock;
  const kDatabase = testRun ? 'kalibagi-catatan-uji' : 'kalibagi-catatan';
  const kRows = 'baris';      // { file, row }, keyed in the order they came
  const kHeaders = 'kepala';  // file -> its header row
  const kClassListKey = 'kalibagi.murid';
  const kBom = '\uFEFF';
  const kFiles = ['catatan-tingkat.csv', 'catatan-jawaban.csv'];

  // ---- The database ----------------------------------------------------------------------------
  let opened = null;  // Promise of the IDBDatabase
  // A test run's record starts empty: the one its last run left is deleted first.
  let emptied = !testRun;
  function emptyTestRecord() {
    return new Promise((resolve) => {
      const r = indexedDB.deleteDatabase(kDatabase);
      r.onsuccess = r.onerror = r.onblocked = () => { emptied = true; resolve(); };
    });
  }
  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error || new Error('IndexedDB'));
    });
  }
  function open() {
    if (!opened) {
      opened = new Promise((resolve, reject) => {
        if (!window.indexedDB) throw new Error('no IndexedDB');
        resolve();
      }).then(() => (emptied ? undefined : emptyTestRecord())).then(() => new Promise((resolve, reject) => {
        const r = indexedDB.open(kDatabase, 1);
        r.onupgradeneeded = () => {
          const db = r.result;
          const rows = db.createObjectStore(kRows, { autoIncrement: true });
          rows.createIndex('file', 'file');
          db.createObjectStore(kHeaders);
        };
        r.onsuccess = () => {
          const db = r.result;
          // A database the browser closes (or another page upgrades) is opened again.
          db.onclose = () => { opened = null; };
          db.onversionchange = () => { db.close(); opened = null; };
          resolve(db);
        };
        r.onerror = () => reject(r.error || new Error('IndexedDB'));
        r.onblocked = () => reject(new Error('IndexedDB blocked'));
      }));
      // A database that could not be opened is tried again for the next row.
      opened.catch(() => { opened = null; });
    }
    return opened;
  }
  function done(tx) {
    return new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error || new Error('IndexedDB'));
      tx.onabort = () => reject(tx.error || new Error('IndexedDB abort'));
    });
  }

  // ---- Appending rows --------------------------------------------------------------------------
  // Rows are written one transaction each, in the order they came; a row the storage refuses is
  // counted and the footer says so, once, while the drill goes on.
  let queue = Promise.resolve();
  let rowsKept = 0;
  let rowsLost = 0;
  let firstError = '';

  function stripBom(text) { return text.startsWith(kBom) ? text.slice(1) : text; }
  function line(text) { return /\r?\n$/.test(text) ? text : text + '\r\n'; }

  async function write(file, row, header) {
    const db = await open();
    const tx = db.transaction([kRows, kHeaders], 'readwrite');
    const finished = done(tx);
    const headers = tx.objectStore(kHeaders);
    // The header of the file's first row stays, as a file's first line does.
    const getting = headers.get(file);
    getting.onsuccess = () => {
      if (getting.result === undefined) headers.put(line(stripBom(header)), file);
    };
    tx.objectStore(kRows).add({ file, row });
    await finished;
  }

  function tellLost() {
    const note = document.getElementById('record-note');
    if (!note) return;
    note.textContent = `Catatan latihan tidak tersimpan di peramban ini (${rowsLost} baris hilang: ` +
                       `${firstError}). Latihan tetap berjalan.`;
    note.hidden = false;
  }

  function lost(error) {
    ++rowsLost;
    if (!firstError) {
      const name = error && error.name ? error.name : '';
      firstError = name === 'QuotaExceededError' ? 'penyimpanan penuh'
                 : name === 'InvalidStateError' || name === 'UnknownError' ? 'penyimpanan rusak'
                 : 'penyimpanan menolak';
    }
    tellLost();
  }

  // Called by the program (web_record.cpp) for every row; never waits, never throws.
  function append(file, row, header) {
    queue = queue.then(() => write(file, row, header)).then(() => { ++rowsKept; }, lost);
    return true;
  }

  // ---- Reading and clearing --------------------------------------------------------------------
  // The file's text as the installed program writes it; '' when nothing has been kept for it.
  async function fileText(file) {
    await queue;
    const db = await open();
    const tx = db.transaction([kRows, kHeaders], 'readonly');
    const [header, rows] = await Promise.all([request(tx.objectStore(kHeaders).get(file)),
      request(tx.objectStore(kRows).index('file').getAll(file))]);
    if (header === undefined && rows.length === 0) return '';
    return kBom + (header || '') + rows.map((r) => r.row).join('');
  }

  async function counts() {
    await queue;
    const db = await open();
    const tx = db.transaction(kRows, 'readonly');
    const index = tx.objectStore(kRows).index('file');
    const n = await Promise.all(kFiles.map((f) => request(index.count(f))));
    return Object.fromEntries(kFiles.map((f, i) => [f, n[i]]));
  }

  async function clear() {
    await queue;
    const db = await open();
    const tx = db.transaction([kRows, kHeaders], 'readwrite');
    const finished = done(tx);
    tx.objectStore(kRows).clear();
    tx.objectStore(kHeaders).clear();
    await finished;
  }

  // Offers the file for download under its own name, UTF-8 as it is kept.
  async function download(file) {
    const text = await fileText(file);
    if (!text) return false;
    saveBlob(new Blob([text], { type: 'text/csv;charset=utf-8' }), file);
    return true;
  }

  // ---- This browser's device ------------------------------------------------------------------
  // Every row names the device it was played on (the record's perangkat and nama_perangkat): an
  // id made once at random and kept, and a label saying what kind of device it is.
  const kDeviceKey = 'kalibagi.perangkat';
  function randomHex(bytes) {
    return Array.from(crypto.getRandomValues(new Uint8Array(bytes)),
                      (b) => b.toString(16).padStart(2, '0')).join('');
  }
  function deviceLabel() {
    const ua = navigator.userAgent;
    const system = /Android/.test(ua) ? 'Android'
                 : /iPhone|iPad|iPod/.test(ua) || (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1) ? 'iOS'
                 : /Windows/.test(ua) ? 'Windows' : /CrOS/.test(ua) ? 'ChromeOS'
                 : /Mac OS X/.test(ua) ? 'macOS' : /Linux/.test(ua) ? 'Linux' : '';
    return system ? `Peramban ${system}` : 'Peramban';
  }
  let thisDevice = null;
  // { id, label }; a test run names none (as the headless runner without --device). A browser
  // that keeps nothing gets an id for this page's life.
  function device() {
    if (testRun) return { id: '', label: '' };
    if (!thisDevice) {
      let id = '';
      try { id = localStorage.getItem(kDeviceKey) || ''; } catch (e) { /* none kept */ }
      if (!/^[A-Za-z0-9_-]{1,64}$/.test(id)) {
        id = randomHex(8);
        try { localStorage.setItem(kDeviceKey, id); } catch (e) { /* this page's only */ }
      }
      thisDevice = { id, label: deviceLabel() };
    }
    return thisDevice;
  }

  // ---- The journal of the level in progress ---------------------------------------------------
  // The program hands over, after each of a level's events, the row the level would have if the
  // run stopped there (web_record.cpp, LevelJournal), and '' once it has its own row. Kept
  // synchronously under a key of this page's own (two pages may play at once), whose Web Lock the
  // page holds while it is open. A journal left by another page goes into the record once that
  // page's lock is free: at once for a page that was closed, when it closes for one still open
  // (which empties its journal itself when its level ends).
  const kJournalPrefix = 'kalibagi.jurnal.';
  const journalKey = kJournalPrefix + randomHex(8);
  if (!testRun && navigator.locks) {
    navigator.locks.request(journalKey, () => new Promise(() => {})).catch(() => {});
  }
  function journal(file, row, header) {
    if (testRun) return;
    try {
      if (row) localStorage.setItem(journalKey, JSON.stringify({ file, row, header }));
      else localStorage.removeItem(journalKey);
    } catch (e) { /* the browser keeps nothing: the level is lost only if the page is closed */ }
  }
  // The row of a journal into the record, in turn with the rows handed over; the journal is
  // removed once the row is kept (tried again at the next start otherwise).
  function replayOne(key) {
    queue = queue.then(async () => {
      let entry = null;
      try { entry = JSON.parse(localStorage.getItem(key)); } catch (e) { /* damaged: dropped */ }
      if (entry && typeof entry.row === 'string' && kFiles.includes(entry.file)) {
        try {
          await write(entry.file, entry.row, String(entry.header || ''));
          ++rowsKept;
        } catch (e) {
          lost(e);
          return;
        }
      }
      try { localStorage.removeItem(key); } catch (e) { /* tried again at the next start */ }
    });
    return queue;
  }
  function replayJournals() {
    if (testRun) return;
    const keys = [];
    try {
      for (let i = 0; i < localStorage.length; ++i) {
        const k = localStorage.key(i);
        if (k && k.startsWith(kJournalPrefix) && k !== journalKey) keys.push(k);
      }
    } catch (e) {
      return;
    }
    for (const k of keys) {
      if (navigator.locks) navigator.locks.request(k, () => replayOne(k)).catch(() => {});
      else replayOne(k);
    }
  }

  // ---- Kept for good ---------------------------------------------------------------------------
  // The browser is asked not to clear the record when space runs short; where it refuses, the
  // footer says so, and that sending the record to the teacher keeps a copy.
  let persistence = 'unasked';  // 'granted', 'refused', 'unasked' (a test run, a file, no API)
  async function askPersistence() {
    const s = navigator.storage;
    if (testRun || !s || !s.persist || location.protocol === 'file:') return;
    let granted = false;
    try {
      granted = (s.persisted && (await s.persisted())) || (await s.persist());
    } catch (e) { /* refused */ }
    persistence = granted ? 'granted' : 'refused';
    const note = document.getElementById('simpan-catatan');
    if (note) {
      note.textContent = granted ? '' : 'Peramban ini menolak menyimpan catatan secara tetap: ' +
        'catatan bisa terhapus bila ruang penyimpanan kurang. Kirimlah catatan ke guru secara berkala.';
      note.hidden = granted;
    }
  }

  // ---- Sending to the teacher ------------------------------------------------------------------
  function localDate(d = new Date()) {
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  }
  // kalibagi-NAME-DATE.zip, NAME the pupil of the last level (letters and digits of any script,
  // the rest a hyphen), without it when there is none.
  function sendName(levels) {
    const pupil = (levels && callModule('kb_web_last_pupil', levels)) || '';
    const name = pupil.normalize('NFC').replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '').slice(0, 40);
    return `kalibagi-${name ? name + '-' : ''}${localDate()}.zip`;
  }
  function saveBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  // The record's two files in one archive, through the system's share sheet where the browser
  // has one that takes files, else as a download. Resolves to { how, name }: how 'shared',
  // 'downloaded', 'cancelled' (the pupil closed the share sheet) or 'empty'.
  async function send() {
    const texts = await Promise.all(kFiles.map(fileText));
    if (!texts[0] && !texts[1]) return { how: 'empty', name: '' };
    const utf8 = new TextEncoder();
    const entries = kFiles.map((f, i) => ({ name: f, data: utf8.encode(texts[i]) })).filter((e) => e.data.length);
    const name = sendName(texts[0]);
    const blob = window.KalibagiZip.make(entries);
    const file = new File([blob], name, { type: 'application/zip' });
    if (navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) {
      try {
        await navigator.share({ files: [file], title: 'Catatan Kalibagi' });
        return { how: 'shared', name };
      } catch (e) {
        if (e && e.name === 'AbortError') return { how: 'cancelled', name };
        // Refused for another reason (no gesture left, a policy): a download instead.
      }
    }
    saveBlob(blob, name);
    return { how: 'downloaded', name };
  }
  const sendButton = document.getElementById('kirim');
  const sendStatus = document.getElementById('kirim-status');
  if (sendButton) {
    sendButton.addEventListener('click', async () => {
      sendButton.disabled = true;
      let said;
      try {
        const r = await send();
        said = r.how === 'empty' ? 'Belum ada catatan untuk dikirim.'
             : r.how === 'shared' ? `Catatan dikirim (${r.name}).`
             : r.how === 'downloaded' ? `Berkas ${r.name} sudah diunduh: kirimkan ke guru, misalnya lewat WhatsApp.`
             : '';
      } catch (e) {
        said = 'Catatan tidak dapat dikirim: penyimpanan peramban tidak dapat dibaca.';
      }
      sendStatus.textContent = said;
      sendStatus.hidden = !said;
      sendButton.disabled = false;
      document.getElementById('stage').focus();
    });
  }

  // ---- The class list --------------------------------------------------------------------------
  function classList() {
    try {
      return localStorage.getItem(kClassListKey) || '';
    } catch (e) {
      return '';
    }
  }
  // Keeps the class list (empty: none); false when the browser refuses it.
  function setClassList(text) {
    try {
      if (text.trim() === '') localStorage.removeItem(kClassListKey);
      else localStorage.setItem(kClassListKey, text);
      return true;
    } catch (e) {
      return false;
    }
  }

  // ---- The page's parameters for the record ---------------------------------------------------
  // ?pupil=NAME names the pupil (no picker, as --pupil); a page driven by a key script (?keys=)
  // keeps the virtual PC's time in its rows, as the headless runner does.
  function params() {
    const out = { pupil: null, virtual_clock: false };
    for (const part of location.search.replace(/^\?/, '').split('&')) {
      const eq = part.indexOf('=');
      const name = eq < 0 ? part : part.slice(0, eq);
      const value = eq < 0 ? '' : part.slice(eq + 1);
      let text = value;
      try { text = decodeURIComponent(value); } catch (e) { /* kept as it is */ }
      if (name === 'pupil') out.pupil = text;
      if (name === 'keys') out.virtual_clock = true;
    }
    return out;
  }

  // ---- The module's own functions -------------------------------------------------------------
  // Calls the module's exported C function `name` (web_record.cpp) with strings, giving back the
  // string it returns (which it allocated); undefined while the module is not running yet.
  function callModule(name, ...args) {
    const M = window.Module;
    const f = M && M.calledRun && M['_' + name];
    if (!f) return undefined;
    const pointers = args.map((text) => {
      const size = M.lengthBytesUTF8(text) + 1;
      const p = M._malloc(size);
      M.stringToUTF8(text, p, size);
      return p;
    });
    try {
      const out = f(...pointers);
      const text = M.UTF8ToString(out);
      M._free(out);
      return text;
    } finally {
      for (const p of pointers) M._free(p);
    }
  }

  // The names as the program reads them from the list (the module's own reading, wasm_record in
  // web_record.cpp); until the module is there, the lines that hold more than spaces.
  function names(text) {
    const out = callModule('kb_web_class_names', text);
    if (out !== undefined) return out === '' ? [] : out.split('\n');
    return text.replace(/^\uFEFF/, '').split(/\r\n|\r|\n/).map((l) => l.trim()).filter(Boolean);
  }

  // ---- The class-list form (from the footer) ---------------------------------------------------
  const panel = document.getElementById('kelas');
  const opener = document.getElementById('kelas-buka');
  const form = document.getElementById('kelas-form');
  const field = document.getElementById('kelas-nama');
  const status = document.getElementById('kelas-status');
  const restart = document.getElementById('kelas-mulai');
  let startedWith = classList();  // the list this run of the program started with

  function showForm(open) {
    panel.hidden = !open;
    opener.setAttribute('aria-expanded', open ? 'true' : 'false');
    if (open) {
      field.value = classList();
      status.textContent = '';
      restart.hidden = true;
      field.focus();
    } else {
      document.getElementById('stage').focus();
    }
  }
  opener.addEventListener('click', () => showForm(panel.hidden));
  document.getElementById('kelas-tutup').addEventListener('click', () => showForm(false));
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    const text = field.value;
    if (!setClassList(text)) {
      status.textContent = 'Daftar tidak dapat disimpan: peramban menolak penyimpanan.';
      return;
    }
    const n = names(text).length;
    status.textContent = n === 0 ? 'Daftar kosong: program dimulai tanpa pemilih murid.'
                                 : `Tersimpan: ${n} nama.`;
    // The picker comes before the drill: a changed list counts from the next start.
    restart.hidden = classList() === startedWith;
  });
  restart.addEventListener('click', () => location.reload());

  // The rows of the pages closed in the middle of a level go into the record.
  replayJournals();
  askPersistence();

  window.KalibagiRecord = {
    files: kFiles,
    test_run: testRun,
    params,
    device,
    journal,
    send,
    persistence: () => persistence,
    callModule,
    names,
    append,
    fileText,
    counts,
    clear,
    download,
    classList,
    setClassList,
    // Keys typed into the form are the form's, not the program's.
    ownsKey: (e) => !!(e.target && e.target.closest && e.target.closest('#kelas')),
    // Resolves once every row handed over so far is kept or counted lost.
    settled: () => queue,
    kept: () => rowsKept,
    lost: () => rowsLost,
  };
})();
