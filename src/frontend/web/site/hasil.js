// The results view ("Hasil", from the footer): the teacher's report made from the record kept in
// this browser by the same code as kalibagi-laporan (kb_web_report_html in the module), with
// print, the record's two CSV files for download and clearing the record after a confirmation.
// The pupils' files ("Kirim ke guru": a ZIP archive, or the two CSV files) are taken in by
// choosing or dropping them, several at once, and kept in a database of their own until the
// teacher clears them; with any, the report is the whole class's, merged from this browser's
// record and every file (kb_web_report_html_of_sources).
'use strict';

(() => {
  const R = window.KalibagiRecord;
  const view = document.getElementById('hasil');
  const frame = document.getElementById('hasil-laporan');
  const status = document.getElementById('hasil-status');
  const confirmDialog = document.getElementById('hasil-konfirmasi');
  const printButton = document.getElementById('hasil-cetak');
  const clearButton = document.getElementById('hasil-hapus');
  const downloadButtons = Array.from(view.querySelectorAll('button[data-file]'));
  const fluentField = document.getElementById('hasil-lancar');
  const addButton = document.getElementById('hasil-tambah');
  const fileField = document.getElementById('hasil-berkas');
  const clearClassButton = document.getElementById('hasil-kelas-hapus');
  const sourceList = document.getElementById('hasil-sumber');
  let opener = null;  // what had the focus before the view opened
  let shown = 0;      // reports shown so far (the test hook waits for the next one)

  // The threshold of a fluent answer in seconds, kept for the next visit (3 by default).
  const kFluentKey = 'kalibagi.lancar';
  function fluentSeconds() {
    const v = Number(String(fluentField.value).replace(',', '.'));
    return v > 0 && v <= 3600 ? String(v) : '3';
  }
  try {
    const kept = localStorage.getItem(kFluentKey);
    if (kept) fluentField.value = kept;
  } catch (e) { /* no storage: the default */ }
  fluentField.addEventListener('change', () => {
    try { localStorage.setItem(kFluentKey, fluentSeconds()); } catch (e) { /* not kept */ }
    if (!view.hidden) refresh();
  });

  function today() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  }

  // ---- The pupils' files -----------------------------------------------------------------------
  // Database kalibagi-kelas, one store of files as taken in: { name, levels, answers } (the two
  // texts, null for a file the source does not have), in the order they came.
  const kClassDatabase = R.test_run ? 'kalibagi-kelas-uji' : 'kalibagi-kelas';
  const kClassStore = 'berkas';
  function promised(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error || new Error('IndexedDB'));
    });
  }
  let classDb = null;
  function openClass() {
    if (!classDb) {
      classDb = new Promise((resolve, reject) => {
        const r = indexedDB.open(kClassDatabase, 1);
        r.onupgradeneeded = () => r.result.createObjectStore(kClassStore, { autoIncrement: true });
        r.onsuccess = () => {
          r.result.onversionchange = () => { r.result.close(); classDb = null; };
          resolve(r.result);
        };
        r.onerror = () => reject(r.error || new Error('IndexedDB'));
        r.onblocked = () => reject(new Error('IndexedDB blocked'));
      });
      classDb.catch(() => { classDb = null; });
    }
    return classDb;
  }
  async function classFiles() {
    const db = await openClass();
    return promised(db.transaction(kClassStore, 'readonly').objectStore(kClassStore).getAll());
  }
  async function storeClassFiles(list) {
    const db = await openClass();
    const tx = db.transaction(kClassStore, 'readwrite');
    const finished = new Promise((resolve, reject) => {
      tx.oncomplete = resolve;
      tx.onerror = tx.onabort = () => reject(tx.error || new Error('IndexedDB'));
    });
    if (list === null) tx.objectStore(kClassStore).clear();
    else for (const s of list) tx.objectStore(kClassStore).add(s);
    await finished;
  }

  // Which of the record's files a CSV text is, by its header (a file sent on may be renamed,
  // a copy saved twice gets a number after its name); null for neither.
  function csvKind(text) {
    const first = text.replace(/^\uFEFF/, '').split(/\r?\n/, 1)[0].split(',')[0].trim();
    return first === 'mulai' ? 'levels' : first === 'waktu' ? 'answers' : null;
  }
  const utf8 = new TextDecoder('utf-8');
  // The sources of the files chosen or dropped: an archive is one (its two files), a CSV file one
  // of its own; what is neither is told in `refused`.
  async function sourcesOf(files) {
    const taken = [];
    const refused = [];
    for (const f of files) {
      let bytes;
      try {
        bytes = new Uint8Array(await f.arrayBuffer());
      } catch (e) {
        refused.push(`${f.name}: tidak dapat dibaca`);
        continue;
      }
      const source = { name: f.name, levels: null, answers: null };
      if (window.KalibagiZip.looksLikeZip(bytes)) {
        try {
          for (const e of await window.KalibagiZip.read(bytes)) {
            const base = e.name.split(/[\/\\]/).pop();
            if (base === R.files[0]) source.levels = utf8.decode(e.data);
            if (base === R.files[1]) source.answers = utf8.decode(e.data);
          }
        } catch (e) {
          refused.push(`${f.name}: ${e.message}`);
          continue;
        }
      } else {
        const text = utf8.decode(bytes);
        const kind = csvKind(text);
        if (kind) source[kind] = text;
      }
      if (source.levels === null && source.answers === null) {
        refused.push(`${f.name}: bukan berkas catatan Kalibagi`);
        continue;
      }
      taken.push(source);
    }
    return { taken, refused };
  }

  // Takes the files in; a file whose texts are already kept is not kept twice.
  async function addFiles(files) {
    const { taken, refused } = await sourcesOf(Array.from(files));
    let fresh = [];
    let said = '';
    try {
      const kept = await classFiles();
      const same = (a, b) => a.levels === b.levels && a.answers === b.answers;
      for (const s of taken) {
        if (!kept.some((k) => same(k, s)) && !fresh.some((k) => same(k, s))) fresh.push(s);
      }
      if (fresh.length) await storeClassFiles(fresh);
      said = `${fresh.length} berkas murid ditambahkan` +
             (taken.length > fresh.length ? ` (${taken.length - fresh.length} sudah ada)` : '') + '.';
    } catch (e) {
      fresh = [];
      said = 'Berkas murid tidak dapat disimpan di peramban ini.';
    }
    if (refused.length) said += ' Tidak dipakai: ' + refused.join('; ') + '.';
    await refresh();
    status.textContent = said;
    ++added;
    return fresh.length;
  }
  let added = 0;  // files taken in so far, by choosing or dropping (the test hook waits for it)

  addButton.addEventListener('click', () => fileField.click());
  fileField.addEventListener('change', () => {
    const files = Array.from(fileField.files || []);
    fileField.value = '';
    if (files.length) addFiles(files);
  });
  // Files dropped anywhere on the view.
  view.addEventListener('dragover', (e) => {
    if (!e.dataTransfer || !Array.from(e.dataTransfer.types || []).includes('Files')) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    view.classList.add('menerima');
  });
  view.addEventListener('dragleave', (e) => {
    if (!view.contains(e.relatedTarget)) view.classList.remove('menerima');
  });
  view.addEventListener('drop', (e) => {
    view.classList.remove('menerima');
    if (!e.dataTransfer || !e.dataTransfer.files || e.dataTransfer.files.length === 0) return;
    e.preventDefault();
    addFiles(e.dataTransfer.files);
  });
  // The pupils' files are copies of what they sent: cleared without asking.
  clearClassButton.addEventListener('click', async () => {
    let said = 'Berkas murid sudah dihapus dari peramban ini.';
    try {
      await storeClassFiles(null);
    } catch (e) {
      said = 'Berkas murid tidak dapat dihapus.';
    }
    await refresh();
    status.textContent = said;
  });

  // The report of the record as it is now, into the frame; the buttons follow what there is.
  async function refresh() {
    status.textContent = 'Menyiapkan laporan…';
    let levels = '';
    let answers = '';
    let counts = {};
    let sent = [];
    try {
      [levels, answers, counts] = await Promise.all(
        [R.fileText(R.files[0]), R.fileText(R.files[1]), R.counts()]);
    } catch (e) {
      status.textContent = 'Catatan di peramban ini tidak dapat dibaca.';
    }
    try {
      sent = await classFiles();
    } catch (e) {
      status.textContent = 'Berkas murid di peramban ini tidak dapat dibaca.';
    }
    for (const b of downloadButtons) b.disabled = !counts[b.dataset.file];
    clearButton.disabled = !counts[R.files[0]] && !counts[R.files[1]];
    clearClassButton.disabled = sent.length === 0;
    sourceList.hidden = sent.length === 0;
    sourceList.textContent = sent.length ? `Berkas murid (${sent.length}): ` + sent.map((s) => s.name).join(', ') : '';
    let html;
    try {
      if (sent.length === 0) {
        html = R.callModule('kb_web_report_html', levels, answers, today(), fluentSeconds());
      } else if (window.Module && window.Module.calledRun) {
        // This browser's own record first, then the files as they came.
        const all = (levels || answers ? [{ name: 'peramban ini', levels: levels || null, answers: answers || null }] : [])
          .concat(sent);
        for (const s of all) {
          R.callModule('kb_web_source_add', s.name, s.levels || '', s.answers || '',
                       String((s.levels !== null ? 1 : 0) | (s.answers !== null ? 2 : 0)));
        }
        html = R.callModule('kb_web_report_html_of_sources', today(), fluentSeconds());
      }
    } catch (e) {
      status.textContent = 'Laporan tidak dapat dibuat di peramban ini.';
      return;
    }
    if (html === undefined) {
      status.textContent = 'Program belum siap; coba sebentar lagi.';
      frame.srcdoc = '';
      printButton.disabled = true;
      return;
    }
    await new Promise((resolve) => {
      frame.addEventListener('load', resolve, { once: true });
      frame.srcdoc = html;
    });
    printButton.disabled = false;
    if (status.textContent === 'Menyiapkan laporan…') status.textContent = '';
    ++shown;
  }

  function open() {
    opener = document.activeElement;
    view.hidden = false;
    document.getElementById('hasil-tutup').focus();
    return refresh();
  }
  function close() {
    if (confirmDialog.open) confirmDialog.close('batal');
    view.hidden = true;
    frame.srcdoc = '';
    (opener && opener.isConnected ? opener : document.getElementById('stage')).focus();
  }

  document.getElementById('hasil-buka').addEventListener('click', open);
  document.getElementById('hasil-tutup').addEventListener('click', close);
  printButton.addEventListener('click', () => frame.contentWindow && frame.contentWindow.print());
  for (const b of downloadButtons) {
    b.addEventListener('click', async () => {
      try {
        if (!(await R.download(b.dataset.file))) status.textContent = 'Belum ada catatan.';
      } catch (e) {
        status.textContent = 'Catatan di peramban ini tidak dapat dibaca.';
      }
    });
  }
  // "Batal" has the focus, so that an Enter typed by habit keeps the record.
  clearButton.addEventListener('click', () => {
    confirmDialog.showModal();
    document.getElementById('hasil-hapus-batal').focus();
  });
  confirmDialog.addEventListener('close', async () => {
    if (confirmDialog.returnValue !== 'hapus') return;
    try {
      await R.clear();
      status.textContent = 'Catatan sudah dihapus.';
    } catch (e) {
      status.textContent = 'Catatan tidak dapat dihapus.';
      return;
    }
    const said = status.textContent;
    document.getElementById('hasil-tutup').focus();
    await refresh();
    status.textContent = said;
  });
  // Esc closes the view wherever the focus is (the dialog's own Esc only closes the dialog).
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !view.hidden && !confirmDialog.open) {
      e.preventDefault();
      close();
    }
  });

  R.results = {
    open,
    close,
    is_open: () => !view.hidden,
    reports_shown: () => shown,
    files_added: () => added,
    add_files: addFiles,
    // While the view is open, keys are its own, not the program's.
    ownsKey: () => !view.hidden,
  };
})();
