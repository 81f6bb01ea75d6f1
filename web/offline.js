'use strict';
// The page installable and offline: it registers the service worker
// (web/service_worker.js) and gives a published site the same files, its
// worker stamped with a version of its own.
const Offline = (() => {
  const kFiles = ['manifest.webmanifest', 'glassmag-192.png', 'glassmag-512.png'];
  const kWorker = 'service_worker.js';

  function register() {
    if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
    navigator.serviceWorker.register(kWorker).catch(() => {});  // the page runs without it, online
  }

  async function versionOf(parts) {
    const whole = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
    let at = 0;
    for (const part of parts) {
      whole.set(part, at);
      at += part.length;
    }
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', whole));
    return [...digest.slice(0, 8)].map((b) => b.toString(16).padStart(2, '0')).join('');
  }

  // [name, bytes] of the offline files for a site whose other files are
  // `parts` (its page, script, wasm and set); none where this page has none.
  async function siteFiles(parts) {
    const out = [];
    for (const name of [...kFiles, kWorker]) {
      const response = await fetch(name).catch(() => null);
      if (!response || !response.ok) return [];
      out.push([name, new Uint8Array(await response.arrayBuffer())]);
    }
    const worker = new TextDecoder().decode(out[out.length - 1][1]);
    const version = await versionOf(parts);
    const stamped = worker.replace(/const kVersion = kCachePrefix \+ '[^']*';/,
                                   `const kVersion = kCachePrefix + '${version}';`);
    out[out.length - 1][1] = new TextEncoder().encode(stamped);
    return out;
  }

  return { register, siteFiles };
})();
