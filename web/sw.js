// The page's files kept for when the network is gone: all of them at installation, and
// each again whenever the network gives it. The network comes first, so a new build
// shows at once; the kept copy answers only when the network does not.
'use strict';

const store = 'benice';
const pageFiles = ['./', 'index.html', 'page.js', 'page.css', 'worklet.js', 'benice.js', 'benice.wasm',
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png', 'data/list.txt'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(store);
    const list = await (await fetch('data/list.txt', { cache: 'no-store' })).text();
    await cache.addAll([...pageFiles, ...list.split('\n').filter((n) => n).map((n) => 'data/' + n)]);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(store);
    try {
      const response = await fetch(request);
      if (response.ok) await cache.put(new URL(request.url).pathname, response.clone());
      return response;
    } catch (e) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw e;
    }
  })());
});
