// The page offline: every file of the site kept on install; the network asked first
// (so a new version arrives at once), the kept copy when there is none.
const CACHE = 'cdaudio-site';
const FILES = [
  './',
  'index.html',
  'page.css',
  'boot.js',
  'page.js',
  'clock.js',
  'controls.js',
  'discs.js',
  'files.js',
  'keys.js',
  'lookup.js',
  'media.js',
  'mp3.js',
  'pcm.js',
  'screen.js',
  'sound.js',
  'cdaudio.js',
  'cdaudio.wasm',
  'sound-worklet.js',
  'cdaudio-discs.js',
  'cdaudio-discs.wasm',
  'manifest.webmanifest',
  'icon-128.png',
  'icon-192.png',
  'icon-512.png'
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
      fetch(request)
          .then((response) => {
            if (response.ok) {
              const copy = response.clone();
              caches.open(CACHE).then((cache) => cache.put(request, copy));
            }
            return response;
          })
          .catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
