// The browser build: bytes to download and the time from navigation to the
// game's first state handed to the page, in headless Chromium on 127.0.0.1.
//
//   node bench/web_startup.mjs [--runs N] [--dist DIR]
//
// Prints "@web|..." lines; "@web|not built" when the build output is missing.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launchBrowser, realDist, serve } from '../tests/web/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const runs = Math.max(1, Number(option('--runs', '5')));
const given = option('--dist', null);
const dist = given ? path.resolve(given) : realDist();

if (!dist || !fs.existsSync(path.join(dist, 'tallowen.wasm'))) {
  console.log('browser build: not built (no tallowen.wasm in build/web/dist; tools/build-web.sh makes it)');
  console.log('@web|not built');
  process.exit(0);
}

// Every file the page can fetch, raw and gzip-compressed (level 9, as a server would pre-compress them).
function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? walk(p) : [p];
  });
}
let raw = 0;
let gzip = 0;
for (const file of walk(dist)) {
  const bytes = fs.readFileSync(file);
  const packed = zlib.gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gzip += packed;
  console.log(`  ${path.relative(dist, file).padEnd(28)} ${String(bytes.length).padStart(9)} B raw ${String(packed).padStart(9)} B gzip`);
}
console.log(`browser build: ${raw} B raw, ${gzip} B gzip in ${dist}`);
console.log(`@websize|${raw}|${gzip}`);

// Runs before the page's scripts: notes the time of the first setState call on the page UI object.
function firstStateClock() {
  let ui;
  window.__firstSetStateMs = null;
  Object.defineProperty(window, '__quilixGameUi', {
    configurable: true,
    enumerable: true,
    get() {
      return ui;
    },
    set(value) {
      if (value && typeof value === 'object' && typeof value.setState === 'function') {
        const setState = value.setState;
        value.setState = function () {
          if (window.__firstSetStateMs === null) window.__firstSetStateMs = performance.now();
          return setState.apply(this, arguments);
        };
      }
      ui = value;
    },
  });
}

const server = await serve({ roots: [dist] });
const browser = await launchBrowser();
const times = [];
try {
  for (let i = 0; i <= runs; i++) {
    // A fresh context each time: nothing cached, no storage from the run before.
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1 });
    await context.addInitScript(firstStateClock);
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.__firstSetStateMs !== null, null, { timeout: 20000 });
    const ms = await page.evaluate(() => window.__firstSetStateMs);
    await context.close();
    if (i > 0) times.push(ms); // the first run warms the browser itself
  }
} finally {
  await browser.close();
  await server.close();
}
times.sort((a, b) => a - b);
const median = times.length % 2 ? times[(times.length - 1) / 2] : (times[times.length / 2 - 1] + times[times.length / 2]) / 2;
console.log(`first setState after navigation over ${runs} runs: median ${median.toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms`);
console.log(`@webstart|${median.toFixed(1)}|${times[times.length - 1].toFixed(1)}`);
