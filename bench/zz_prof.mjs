import { launchBrowser, openGame, serve, WEB_DIR } from '../tests/web/harness.mjs';
const dist = process.argv[2];
const pad = (n) => String(n).padStart(2, '0');
const stamp = (d) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
function sessionFile(count) {
  const rows = ['game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,hints_used,restarts,score'];
  for (let i = 0; i < count; i++) {
    const start = new Date(Date.UTC(2021, 0, 4, 9) + i * 4 * 3600 * 1000);
    const seconds = 300 + ((i * 37) % 1500);
    const right = (i * 7) % 100;
    rows.push(`orvane_56_reminiscence,${i % 3 ? 'completed' : 'stopped'},${stamp(start)},${stamp(new Date(start.getTime() + seconds * 1000))},${seconds},ko,0,${right},${100 - right},0,0,${right}`);
  }
  return rows.join('\r\n') + '\r\n';
}
const server = await serve({ roots: [dist, WEB_DIR] });
const browser = await launchBrowser();
const game = await openGame(browser, server.url, { timeout: 30000 });
const { page } = game;
await page.waitForFunction(() => !document.getElementById('records-button').hidden);
if (process.argv[3]) {
  await page.evaluate((text) => window.Module.FS.writeFile('/session_logs/orvane_56_reminiscence_sessions.csv', text), sessionFile(Number(process.argv[3])).replace('2021-', '2020-'));
  console.log('warm-up', await page.evaluate(() => { const t0 = performance.now(); const p = window.Module._tallowen_records_json(); const t = performance.now() - t0; window.Module._free(p); return t; }));
  await page.evaluate(() => window.Module.FS.unlink('/session_logs/orvane_56_reminiscence_sessions.csv'));
}
await page.evaluate((text) => window.Module.FS.writeFile('/session_logs/orvane_56_reminiscence_sessions.csv', text), sessionFile(100000));
const cdp = await page.context().newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
await cdp.send('Profiler.start');
const ms = await page.evaluate(() => { const t0 = performance.now(); const p = window.Module._tallowen_records_json(); const t = performance.now() - t0; window.Module._free(p); return t; });
const { profile } = await cdp.send('Profiler.stop');
console.log('first look wasm', ms.toFixed(1), 'ms');
const self = new Map();
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const dt = profile.timeDeltas; let total = 0;
for (let i = 0; i < profile.samples.length; i++) { const n = byId.get(profile.samples[i]); const k = n.callFrame.functionName || '(anon)'; self.set(k, (self.get(k) || 0) + dt[i]); total += dt[i]; }
const top = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25);
for (const [k, v] of top) console.log((v / 1000).toFixed(1).padStart(7), 'ms', k.slice(0, 110));
await game.close(); await browser.close(); await server.close();
