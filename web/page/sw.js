// The offline copy: every file of the site is kept in a cache named after this build (the
// build writes in its version and the files' digest and list), so that a page seen once
// plays again without a connection. A new build's worker fills its own cache, then the old
// one is dropped. The site's files are served from the cache, anything else from the
// network.
'use strict';

const version = '@VERSION@';
const files = ['@FILES@'];
const cacheName = 'kuvakalastamo-' + version;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('kuvakalastamo-') && n !== cacheName)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(request)));
});
