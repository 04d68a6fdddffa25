// The page as an installed app: the service worker that keeps it offline (sw.js), a new version
// taken on the next start, and how to install it told in Indonesian (the browser's own prompt
// where it gives one, a note on iOS, which has none). The record asks the browser to keep the
// page's storage (record.js).
'use strict';

(() => {
  const installButton = document.getElementById('pasang');
  const installNote = document.getElementById('pasang-catatan');
  const standalone = (window.matchMedia && (matchMedia('(display-mode: fullscreen)').matches ||
                                            matchMedia('(display-mode: standalone)').matches)) ||
                     navigator.standalone === true;

  // ---- Kept current ----------------------------------------------------------------------------
  // A page started with a worker in control is the cached version; when a newer worker takes
  // over (it has cached the new version and removed the old one), the page starts again with
  // it, unless the pupil has begun: then the new version comes with the next start.
  let begun = false;
  for (const type of ['keydown', 'pointerdown']) {
    window.addEventListener(type, () => { begun = true; }, { capture: true, once: true });
  }
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    const cached = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (!cached) return;  // the first worker: this page is already the version it keeps
      if (!begun) {
        location.reload();
      } else {
        installNote.textContent = 'Versi baru sudah diunduh: dipakai saat Kalibagi dibuka lagi.';
        installNote.hidden = false;
      }
    });
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // ---- How to install --------------------------------------------------------------------------
  let prompt = null;
  window.addEventListener('beforeinstallprompt', (e) => {
    e.preventDefault();
    prompt = e;
    installButton.hidden = false;
  });
  installButton.addEventListener('click', async () => {
    if (!prompt) return;
    const shown = prompt;
    prompt = null;
    installButton.hidden = true;
    try {
      await shown.prompt();
    } catch (e) { /* the browser said no: nothing to do */ }
    document.getElementById('stage').focus();
  });
  window.addEventListener('appinstalled', () => {
    installButton.hidden = true;
    installNote.textContent = 'Kalibagi terpasang: bukalah dari layar utama.';
    installNote.hidden = false;
  });
  // iOS and iPadOS offer no prompt: Safari's share menu installs the page.
  const ios = /iPhone|iPad|iPod/.test(navigator.userAgent) ||
              (navigator.platform === 'MacIntel' && navigator.maxTouchPoints > 1);
  if (ios && !standalone && location.protocol !== 'file:') {
    installNote.textContent = 'Untuk memasang: ketuk tombol Bagikan, lalu "Tambahkan ke Layar Utama".';
    installNote.hidden = false;
  }
})();
