// The installed web app's service worker: keeps the application shell and every file of the build in
// one cache named after the release, so the page, its charts and its scanner work without a network
// once it has been loaded.
// The build writes the release into the cache name and lists its files (see serviceWorkerPlugin.ts).
const cacheName = "leafmark-shell-v__LEAFMARK_APP_VERSION__";
const buildFiles = __LEAFMARK_BUILD_FILES__;
const cachePrefix = "leafmark-shell-";
const root = new URL("./", self.location.href);
const shellAddress = root.href;
const apiPrefix = `${root.pathname}api/`;
const assetDestinations = new Set(["script", "style", "image", "font"]);
const buildAddresses = new Set(buildFiles.map((file) => new URL(file, root).href));

/** Same-origin scripts, stylesheets and icons the page names in its head, so the page can boot offline. */
function shellFiles(html) {
  const files = new Set();
  for (const tag of html.match(/<(?:script|link)\b[^>]*>/gi) ?? []) {
    if (/\brel\s*=\s*["']?manifest/i.test(tag)) continue;
    const address = /\b(?:src|href)\s*=\s*["']([^"']+)["']/i.exec(tag)?.[1];
    if (!address) continue;
    const url = new URL(address, shellAddress);
    if (url.origin === self.location.origin) files.add(url.href);
  }
  return [...files];
}

/** The page, the files its head names, and every file of the build, including chunks loaded on demand. */
async function cacheShell() {
  const cache = await caches.open(cacheName);
  const files = new Set(buildAddresses);
  const page = await fetch(shellAddress, { cache: "no-cache" }).catch(() => undefined);
  if (page?.ok) {
    await cache.put(shellAddress, page.clone());
    for (const file of shellFiles(await page.text())) files.add(file);
  }
  await Promise.allSettled([...files].map((file) => cache.add(new Request(file, { cache: "no-cache" }))));
}

self.addEventListener("install", (event) => {
  self.skipWaiting();
  // Without the page in the cache the worker still installs; the next navigation stores it.
  event.waitUntil(cacheShell().catch(() => undefined));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys();
      await Promise.all(names.filter((name) => name.startsWith(cachePrefix) && name !== cacheName).map((name) => caches.delete(name)));
      // The browser asks the network for a navigation while it starts a stopped worker, instead of only
      // once the worker runs: a reader coming back finds the worker stopped.
      await self.registration.navigationPreload?.enable().catch(() => undefined);
      await self.clients.claim();
    })(),
  );
});

function isPage(response) {
  return response.ok && (response.headers.get("content-type") ?? "").toLowerCase().startsWith("text/html");
}

/**
 * Network first (the browser's early request, when it made one); the page that came back is the shell
 * for every address, and the fallback offline.
 */
async function navigate(event) {
  const cache = await caches.open(cacheName);
  try {
    const response = (await event.preloadResponse) ?? (await fetch(event.request));
    if (isPage(response)) await cache.put(shellAddress, response.clone()).catch(() => undefined);
    return response;
  } catch (failure) {
    const cached = await cache.match(shellAddress);
    if (cached) return cached;
    throw failure;
  }
}

/** Whether the response carries the same bytes as the copy stored for its request; false when either cannot be read. */
async function storedAlready(cache, request, response) {
  try {
    const stored = await cache.match(request);
    if (!stored) return false;
    const [a, b] = await Promise.all([stored.arrayBuffer(), response.arrayBuffer()]);
    if (a.byteLength !== b.byteLength) return false;
    const left = new Uint8Array(a);
    const right = new Uint8Array(b);
    return left.every((byte, index) => byte === right[index]);
  } catch {
    return false;
  }
}

/**
 * The cached copy at once when there is one; the network refreshes it either way. A copy the network
 * answers byte for byte is left in place: storing it again would drop the code the browser compiled
 * for it, which a page started from the cache then compiles afresh before its first screen.
 */
async function asset(event) {
  const cache = await caches.open(cacheName);
  const cached = await cache.match(event.request);
  const fresh = fetch(event.request).then(async (response) => {
    if (response.ok && !(await storedAlready(cache, event.request, response.clone()))) {
      await cache.put(event.request, response.clone()).catch(() => undefined);
    }
    return response;
  });
  if (!cached) return fresh;
  event.waitUntil(fresh.catch(() => undefined));
  return cached;
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (url.pathname.startsWith(apiPrefix) || url.pathname.includes("/admin/")) return;
  if (request.mode === "navigate") event.respondWith(navigate(event));
  else if (assetDestinations.has(request.destination) || buildAddresses.has(url.href)) event.respondWith(asset(event));
});
