import { launchBrowser, openGame, serve, WEB_DIR } from '../tests/web/harness.mjs';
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
const file = sessionFile(100000);
const dists = process.argv.slice(3);
const rounds = Number(process.argv[2]);
const servers = await Promise.all(dists.map((d) => serve({ roots: [d, WEB_DIR] })));
const browser = await launchBrowser();
const times = dists.map(() => []);
for (let r = 0; r < rounds; r++) {
  for (let k = 0; k < dists.length; k++) {
    const game = await openGame(browser, servers[k].url, { timeout: 60000 });
    const { page } = game;
    await page.waitForFunction(() => !document.getElementById('records-button').hidden);
    await page.evaluate((text) => window.Module.FS.writeFile('/session_logs/orvane_56_reminiscence_sessions.csv', text), file);
    times[k].push(await page.evaluate(() => {
      const t0 = performance.now();
      const pointer = window.Module._tallowen_records_json();
      const numbers = JSON.parse(window.Module.UTF8ToString(pointer));
      window.Module._free(pointer);
      if (!(numbers.sessions > 0)) throw new Error('none');
      return performance.now() - t0;
    }));
    await game.close();
  }
}
for (let k = 0; k < dists.length; k++) {
  const s = [...times[k]].sort((a, b) => a - b);
  console.log(dists[k], 'min', s[0].toFixed(1), 'median', s[Math.floor(s.length / 2)].toFixed(1), 'all', times[k].map((t) => t.toFixed(0)).join(' '));
}
await browser.close(); for (const s of servers) await s.close();
