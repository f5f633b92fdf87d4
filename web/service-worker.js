// The page offline: every file it needs, kept in a cache named by the build's version, which
// web_site.py writes here with the list of files. A new build is a new worker with a new cache;
// once it is installed, the caches of older builds are deleted.
const Version = '@VERSION@';
const Files = @FILES@;
const Cache = `dorvane-${Version}`;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(Cache).then((cache) => cache.addAll(Files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('dorvane-') && n !== Cache).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The kept file for a request, whatever its query (the page's parameters, a shared address's
// fragment never reaches here); the network for anything else.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(caches.open(Cache).then(async (cache) => {
    const kept = await cache.match(request, { ignoreSearch: true }) ??
      (request.mode === 'navigate' ? await cache.match('index.html') : undefined);
    return kept ?? fetch(request);
  }));
});
