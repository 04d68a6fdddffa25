// The pupils' record in the browser: the rows the program's recorder makes (web_record.cpp)
// kept in IndexedDB, and given back as the same two CSV files the installed program writes
// (a byte-order mark, the header row, the rows as they came). The class list the teacher types
// is kept in localStorage. Nothing of this leaves the browser.
'use strict';

(() => {
  const kDatabase = 'kalibagi-catatan';
  const kRows = 'baris';      // { file, row }, keyed in the order they came
  const kHeaders = 'kepala';  // file -> its header row
  const kClassListKey = 'kalibagi.murid';
  const kBom = '\uFEFF';
  const kFiles = ['catatan-tingkat.csv', 'catatan-jawaban.csv'];

  // ---- The database ----------------------------------------------------------------------------
  let opened = null;  // Promise of the IDBDatabase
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
      });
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
    const url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = file;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    return true;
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

  window.KalibagiRecord = {
    files: kFiles,
    params,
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
