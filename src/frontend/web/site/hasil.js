// The results view ("Hasil", from the footer): the teacher's report made from the record kept in
// this browser by the same code as kalibagi-laporan (kb_web_report_html in the module), with
// print, the record's two CSV files for download and clearing the record after a confirmation.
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

  // The report of the record as it is now, into the frame; the buttons follow what there is.
  async function refresh() {
    status.textContent = 'Menyiapkan laporan…';
    let levels = '';
    let answers = '';
    let counts = {};
    try {
      [levels, answers, counts] = await Promise.all(
        [R.fileText(R.files[0]), R.fileText(R.files[1]), R.counts()]);
    } catch (e) {
      status.textContent = 'Catatan di peramban ini tidak dapat dibaca.';
    }
    for (const b of downloadButtons) b.disabled = !counts[b.dataset.file];
    clearButton.disabled = !counts[R.files[0]] && !counts[R.files[1]];
    let html;
    try {
      html = R.callModule('kb_web_report_html', levels, answers, today(), fluentSeconds());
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
    // While the view is open, keys are its own, not the program's.
    ownsKey: () => !view.hidden,
  };
})();
