// The site's service worker: on the first visit it keeps every file the game
// needs in a cache named after the release, then answers from that cache
// first, so that the game plays with no network. A new release is a new
// cache; the worker of that release deletes the caches of the ones before.
// site.js writes the release's version and the list of files in.
'use strict';
const prefix = 'zarvenhold-';
const cacheName = prefix + '@VERSION@';
const files = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(files))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(prefix) && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
