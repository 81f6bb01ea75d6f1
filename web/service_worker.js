'use strict';
// The page offline: every file of the site, kept in a cache of its own
// version. web/build.sh (and a published site, make_panel.js) write the
// version below, so a new build is a new worker: it fills a new cache while
// the old one goes on serving, and takes over when no tab of the old version
// is open any more (the next visit). One page is always served by one
// version, never a mix.
// The cache's name holds the site's folder: an origin may serve several
// sites, each with its own worker, and one must not drop another's cache.
const kScope = new URL('./', self.location.href).pathname;
const kCachePrefix = `glassmag|${kScope}|`;
const kVersion = kCachePrefix + '@VERSION@';
const kFiles = ['./', 'glassmag.js', 'glassmag.wasm', 'manifest.webmanifest', 'glassmag-192.png',
                'glassmag-512.png'];
const kOptionalFiles = ['assets.zip'];  // a site with its own set

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kVersion);
    // Fresh from the server, past the browser's HTTP cache.
    await cache.addAll(kFiles.map((url) => new Request(url, { cache: 'reload' })));
    for (const url of kOptionalFiles) {
      const response = await fetch(new Request(url, { cache: 'reload' })).catch(() => null);
      if (response && response.ok) await cache.put(url, response);
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kCachePrefix) && name !== kVersion) await caches.delete(name);
    }
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kVersion);
    // The page under either of its names, with any query (test mode, make).
    const path = new URL(request.url).pathname;
    const page = request.mode === 'navigate' && (path === kScope || path === kScope + 'index.html');
    const kept = await cache.match(page ? './' : request);
    return kept || fetch(request);
  })());
});
