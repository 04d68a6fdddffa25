// Keeps the page's files so that it starts with the network cut after the first visit. A new
// version of the site comes with a new sw.js (its cache named after the files it serves): it
// caches the new files, takes over and removes the old cache; the pupils' record and settings
// (IndexedDB, localStorage) are not caches and stay.
const CACHE = 'kalibagi-@VERSION@';
const FILES = ['./', 'index.html', 'page.js', 'kalibagi.js', 'kalibagi.wasm', 'kalibagi.data',
               'audio-worklet.js', 'manifest.webmanifest', 'icon.svg', 'icon-192.png',
               'icon-512.png', 'zip.js', 'record.js', 'record.css', 'hasil.js', 'speech.js',
               'install.js', 'panduan.html', 'icon-64.png'];

self.addEventListener('install', (event) => {
  // From the network, not the browser's HTTP cache, which may still hold the old version's files.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('kalibagi-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The cached copy first (the query string of a test run does not matter), the network for
// anything else.
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
