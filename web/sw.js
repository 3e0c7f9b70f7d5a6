// The site's service worker: on the first visit it keeps every file the game
// needs in a cache of this release, then answers from that cache first, so
// that the game plays with no network. A new release is a new worker with a
// new cache, which deletes this copy's caches of the releases before.
// site.js writes the release's name and the files, with their digests, in.
//
// The worker keeps only its own release's bytes. A host may serve it before
// the rest of its release (an upload going file by file; a CDN edge that
// keeps pages longer than sw.js), or change a file on its way (a host that
// rewrites pages): each file is fetched with its digest, an answer with
// other bytes fails, and with it the install. The release before plays on,
// and the browser tries the new worker again at a later visit, when the
// host serves all of its release.
//
// The caches belong to the whole site, not to the folder the game is in, and
// a site may hold several copies of the game (a portal's uploads, a host's
// last release beside the new one): each copy's caches are named after the
// worker's scope, its folder, and it deletes no cache but its own.
'use strict';
const scope = self.registration.scope;
const prefix = `zarvenhold ${scope} `;
const cacheName = prefix + '@RELEASE@';
// Each file kept, with its digest: { 'index.html': 'sha256-...', ... }.
const files = @FILES@;

// A file as the host serves it now, with this release's bytes, or an error.
// From the network, past the browser's HTTP cache, which may still hold the
// release before as fresh (a host that sends only Last-Modified, or a short
// max-age). A file the host redirected to (index.html to its folder, or the
// folder to index.html) is kept as a plain answer: a browser refuses a
// redirected answer to a navigation.
async function fetchFile(file) {
  const response = await fetch(new Request(file, { cache: 'reload', integrity: files[file] }));
  if (!response.ok) throw new Error(`${file}: HTTP ${response.status}`);
  if (!response.redirected) return response;
  const { status, statusText, headers } = response;
  return new Response(await response.blob(), { status, statusText, headers });
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const names = Object.keys(files);
    const responses = await Promise.all(names.map(fetchFile)); // all of them, or no cache
    const cache = await caches.open(cacheName);
    await Promise.all(names.map((file, i) => cache.put(file, responses[i])));
    await self.skipWaiting();
  })());
});

// This copy's caches: its own name's, and a cache named as a release did
// before the names held the scope ("zarvenhold-VERSION") when it holds this
// folder's address, which only this copy's worker kept.
async function ownOlder(name) {
  if (name === cacheName) return false;
  if (name.startsWith(prefix)) return true;
  return name.startsWith('zarvenhold-') && (await caches.match(scope, { cacheName: name })) !== undefined;
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (await ownOlder(name)) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.match(event.request, { cacheName, ignoreSearch: true })
    .then((hit) => hit || fetch(event.request)));
});
