// Keeps the page's files so that it starts with the network cut after the first visit.
const CACHE = 'kalibagi-@VERSION@';
const FILES = ['./', 'index.html', 'page.js', 'kalibagi.js', 'kalibagi.wasm', 'kalibagi.data',
               'audio-worklet.js', 'manifest.webmanifest', 'icon.svg', 'icon-192.png',
               'icon-512.png', 'record.js', 'record.css', 'hasil.js'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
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
