// The page's service worker: the game's files are kept in a cache as they are fetched, so the
// game starts offline once it was loaded. The network comes first, so a new build replaces the
// old one as soon as the page is online again; the cache answers when the network cannot.
'use strict';
const CACHE = 'elimia-page';
const FILES = ['./', './index.html', './elimia.js', './elimia.wasm', './elimia.data',
               './manifest.webmanifest', './icon-192.png', './icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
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
          caches.open(CACHE).then((c) => c.put(request, copy));
        }
        return response;
      })
      .catch(() => caches.match(request, {ignoreSearch: true})
        .then((hit) => hit || Promise.reject(new Error('offline and not cached')))));
});
