/*
 * Service worker of the Tallowen browser build: keeps a copy of every file of the site,
 * so the game opens again without a network once it has been opened with one.
 *
 * SITE is filled in when the site is assembled (cmake/WebSite.cmake): the version, a hash
 * over all the files, and each file's SHA-256. Any changed file gives a new sw.js, which
 * the browser finds on a visit and installs beside the old one: it downloads every file
 * into a cache of the new version and checks each against its hash, so a half-updated
 * server never leaves a mixed copy. The new worker takes over once no page runs the old
 * files (the next visit, or the next reload when only one page is open); taking over
 * deletes the old caches.
 *
 * Answers: every file of the site from the cache, the network only for what the cache
 * lacks; opening the page (a navigation) is answered with the kept index.html.
 *
 * In web/ itself SITE stays null: the worker keeps and answers nothing, so the page served
 * from the source folder behaves as if there were no worker.
 */
'use strict';

var SITE = null;

const CACHE_PREFIX = 'tallowen-';
const CACHE = SITE ? CACHE_PREFIX + SITE.version : '';
const INDEX = 'index.html';
const TAKE_OVER = 'tallowen-take-over';
// How long a reload waits for the new worker to take over before it goes on with the old.
const TAKE_OVER_TIMEOUT_MS = 3000;

const SCOPE = new URL(self.registration.scope);

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// The site's name for a URL in scope: the scope itself is index.html. Null for an address
// that cannot be decoded.
function siteName(url) {
  let name;
  try {
    name = decodeURIComponent(url.pathname.slice(SCOPE.pathname.length));
  } catch {
    return null;
  }
  return name === '' ? INDEX : name;
}

async function download(name) {
  // Revalidated, so a copy in the HTTP cache from before the update is not taken for new.
  const response = await fetch(new URL(name, SCOPE), { cache: 'no-cache' });
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const body = await response.arrayBuffer();
  const digest = hex(await crypto.subtle.digest('SHA-256', body));
  if (digest !== SITE.files[name]) {
    throw new Error(`${name} on the server is not the one of version ${SITE.version}`);
  }
  const headers = {};
  const type = response.headers.get('Content-Type');
  if (type) headers['Content-Type'] = type;
  // A fresh response: a redirected one could not answer a navigation.
  return new Response(body, { status: 200, statusText: 'OK', headers });
}

async function keepSite() {
  const names = Object.keys(SITE.files);
  const responses = await Promise.all(names.map(download));
  try {
    const cache = await caches.open(CACHE);
    await Promise.all(names.map((name, i) => cache.put(new URL(name, SCOPE), responses[i])));
  } catch (error) {
    // A half-filled cache (storage full) must not pass for a copy of this version.
    await caches.delete(CACHE);
    throw error;
  }
}

async function fromCache(name) {
  if (!Object.prototype.hasOwnProperty.call(SITE.files, name)) return undefined;
  return caches.match(new URL(name, SCOPE), { cacheName: CACHE });
}

async function untilActive(worker, timeoutMs) {
  const active = () => worker.state === 'activating' || worker.state === 'activated';
  if (active()) return true;
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(active()), timeoutMs);
    worker.addEventListener('statechange', () => {
      if (active()) {
        clearTimeout(timer);
        resolve(true);
      }
    });
  });
}

// With a new version waiting and at most one page open, a navigation is the moment to
// switch: on a reload that page is going away; in a new tab it is one that has long had
// all its files (the game fetches nothing once it runs). True when the new worker took over.
async function handOver() {
  const waiting = self.registration.waiting;
  if (!waiting) return false;
  const pages = await self.clients.matchAll({ type: 'window' });
  if (pages.length > 1) return false;
  waiting.postMessage(TAKE_OVER);
  return untilActive(waiting, TAKE_OVER_TIMEOUT_MS);
}

async function navigate(request, name) {
  if (await handOver()) {
    // An empty page that loads the same address again, now from the new worker.
    return new Response('', { headers: { 'Content-Type': 'text/html; charset=utf-8', Refresh: '0' } });
  }
  const kept = await fromCache(name);
  if (kept) return kept;
  try {
    return await fetch(request);
  } catch (error) {
    // Offline at an address the site does not know: the game's page still opens.
    const index = await fromCache(INDEX);
    if (index) return index;
    throw error;
  }
}

async function answer(request, name) {
  const kept = await fromCache(name);
  return kept || fetch(request);
}

self.addEventListener('install', (event) => {
  if (SITE) event.waitUntil(keepSite());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names
      .filter((name) => name.startsWith(CACHE_PREFIX) && name !== CACHE)
      .map((name) => caches.delete(name)));
    // The page that installed the first version is answered from its cache without a reload.
    await self.clients.claim();
  })());
});

self.addEventListener('message', (event) => {
  if (event.data === TAKE_OVER) self.skipWaiting();
});

if (SITE) {
  self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET') return;
    const url = new URL(request.url);
    if (url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) return;
    const name = siteName(url);
    if (name === null) return;
    if (request.mode === 'navigate') {
      event.respondWith(navigate(request, name));
    } else if (Object.prototype.hasOwnProperty.call(SITE.files, name)) {
      event.respondWith(answer(request, name));
    }
  });
}
