// The browser's records dialog for a stored file of many sessions (10,000 by
// default), in headless Chromium on 127.0.0.1: the game counting the file
// (tallowen_records_json, the text handed over and parsed) and the whole press
// of "기록 보기" until the dialog is drawn.
//
//   node bench/web_records.mjs [--sessions N] [--runs R] [--dist DIR]
//
// Prints "@webrecords|STEP|MEDIAN_MS|MAX_MS" lines; "@webrecords|not built"
// when the build output is missing.
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, openGame, realDist, serve, WEB_DIR } from '../tests/web/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const sessions = Math.max(1, Number(option('--sessions', '10000')));
const runs = Math.max(1, Number(option('--runs', '9')));
const given = option('--dist', null);
const dist = given ? path.resolve(given) : realDist();

if (!dist || !fs.existsSync(path.join(dist, 'tallowen.wasm'))) {
  console.log('browser records: not built (no tallowen.wasm in build/web/dist; tools/build-web.sh makes it)');
  console.log('@webrecords|not built');
  process.exit(0);
}

// One session every 4 hours from 4 January 2021, as bench_records writes them.
function sessionFile(count) {
  const pad = (n) => String(n).padStart(2, '0');
  const stamp = (d) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T`
    + `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
  const rows = ['game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,'
    + 'wrong_actions,hints_used,restarts,score'];
  for (let i = 0; i < count; i++) {
    const start = new Date(Date.UTC(2021, 0, 4, 9) + i * 4 * 3600 * 1000);
    const seconds = 300 + ((i * 37) % 1500);
    const right = (i * 7) % 100;
    rows.push(`orvane_56_reminiscence,${i % 3 ? 'completed' : 'stopped'},${stamp(start)},`
      + `${stamp(new Date(start.getTime() + seconds * 1000))},${seconds},ko,0,${right},${100 - right},0,0,${right}`);
  }
  return rows.join('\r\n') + '\r\n';
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1] };
};

const server = await serve({ roots: [dist, WEB_DIR] });
const browser = await launchBrowser();
const count = [];
const dialog = [];
try {
  const game = await openGame(browser, server.url, { timeout: 30000 });
  const { page } = game;
  await page.waitForFunction(() => !document.getElementById('records-button').hidden);
  await page.evaluate((text) => window.Module.FS.writeFile('/session_logs/orvane_56_reminiscence_sessions.csv', text),
    sessionFile(sessions));
  for (let i = 0; i < runs; i++) {
    count.push(await page.evaluate(() => {
      const t0 = performance.now();
      const pointer = window.Module._tallowen_records_json();
      const numbers = JSON.parse(window.Module.UTF8ToString(pointer));
      window.Module._free(pointer);
      if (!(numbers.sessions > 0)) throw new Error('no sessions counted');
      return performance.now() - t0;
    }));
    // From the press to the frame that shows the drawn dialog.
    dialog.push(await page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      document.getElementById('records-button').click();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        const ms = performance.now() - t0;
        document.getElementById('records').close();
        resolve(ms);
      }));
    })));
  }
  await game.close();
} finally {
  await browser.close();
  await server.close();
}
const c = stats(count);
const d = stats(dialog);
console.log(`browser records dialog of ${sessions} sessions, ${runs} runs`);
console.log(`  count in the game (wasm, JSON handed over and parsed)  median ${c.median.toFixed(1)} ms  max ${c.max.toFixed(1)} ms`);
console.log(`  press to the drawn dialog                            median ${d.median.toFixed(1)} ms  max ${d.max.toFixed(1)} ms`);
console.log(`@webrecords|count|${c.median.toFixed(1)}|${c.max.toFixed(1)}`);
console.log(`@webrecords|dialog|${d.median.toFixed(1)}|${d.max.toFixed(1)}`);
