// Loading the game, failing to load it, and the saved session records.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  eventually, launchBrowser, openGame, serve, serveWithFakeGame, WEB_DIR,
} from './harness.mjs';

let browser;
let server;

before(async () => {
  server = await serveWithFakeGame();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const SESSION_FILE = '/session_logs/orvane_56_reminiscence_sessions.csv';

function shown(page, selector) {
  return page.evaluate((sel) => !!document.querySelector(sel)?.checkVisibility(), selector);
}

describe('loading', () => {
  test('a loading notice shows until the game hands over its first state', async () => {
    const game = await openGame(browser, server.url, { fake: { startDelayMs: 1200 }, wait: false });
    try {
      const { page } = game;
      assert.equal(await shown(page, '#loading'), true);
      const notice = await page.evaluate(() => ({
        role: document.getElementById('loading').getAttribute('role'),
        text: document.getElementById('loading-text').textContent,
        detail: document.getElementById('loading-detail').textContent,
      }));
      assert.equal(notice.role, 'status');
      assert.match(notice.text, /불러오는 중/);
      assert.equal(notice.detail, '내려받는 중 37%');
      assert.equal(await shown(page, '#menu'), false);

      await game.waitForState((s) => s.menuVisible, { timeout: 6000 });
      assert.equal(await shown(page, '#loading'), false);
      assert.equal(await shown(page, '#start-button'), true);
    } finally {
      await game.close();
    }
  });

  const failures = [
    { name: 'the game script is missing', server: () => serve({ roots: [WEB_DIR] }), fake: {} },
    { name: 'the wasm fetch fails and the runtime aborts', fake: { abort: true } },
    { name: 'the game script throws while loading', fake: { throwOnLoad: true } },
  ];
  for (const failure of failures) {
    test(`a clear message when ${failure.name}`, async () => {
      const own = failure.server ? await failure.server() : null;
      const game = await openGame(browser, (own || server).url, { fake: failure.fake, wait: false });
      try {
        const { page } = game;
        await page.waitForSelector('#load-error:not([hidden])', { timeout: 5000 });
        const error = await page.evaluate(() => ({
          role: document.getElementById('load-error').getAttribute('role'),
          text: document.getElementById('load-error').textContent,
          loading: document.getElementById('loading').checkVisibility(),
          retry: document.getElementById('reload-button').checkVisibility(),
        }));
        assert.equal(error.role, 'alert');
        assert.match(error.text, /게임을 불러오지 못했습니다/);
        assert.equal(error.loading, false);
        assert.equal(error.retry, true);
      } finally {
        await game.close();
        await own?.close();
      }
    });
  }

  test('an abort after the game started says so and offers a retry', async () => {
    const game = await openGame(browser, server.url);
    try {
      await game.page.evaluate(() => window.Module.onAbort('unreachable'));
      await game.page.waitForSelector('#load-error:not([hidden])');
      assert.match(await game.page.textContent('#load-error-text'), /문제가 생겼습니다/);
    } finally {
      await game.close();
    }
  });
});

describe('session records', () => {
  test('the record folder is mounted and loaded before the game starts, and storage asked to persist', async () => {
    const game = await openGame(browser, server.url, { fake: { syncDelayMs: 200 } });
    try {
      const log = (await game.fake()).runtimeLog;
      const at = (entry) => {
        const i = log.indexOf(entry);
        assert.ok(i >= 0, `${entry} in ${JSON.stringify(log)}`);
        return i;
      };
      assert.ok(at('mount IDBFS /session_logs') > at('mkdir /session_logs'));
      assert.ok(at('syncfs true') > at('mount IDBFS /session_logs'));
      assert.ok(at('removeRunDependency session-logs') > at('addRunDependency session-logs'));
      assert.ok(at('main') > at('removeRunDependency session-logs'), 'the game waited for the load');
      assert.ok((await game.recorder()).persistCalls >= 1);
      assert.equal(await shown(game.page, '#download-log'), false, 'nothing to download yet');
    } finally {
      await game.close();
    }
  });

  test('a written session is saved, offered for download, and still there after a reload', async () => {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 }, acceptDownloads: true });
    try {
      const game = await openGame(browser, server.url, { context });
      const { page } = game;
      await page.evaluate(() => window.__fakeGame.jump('LEVEL_COMPLETE', 2));
      await game.waitForState((s) => s.secondaryAction === 'menu');
      await page.click('#modal-secondary');
      await game.waitForState((s) => s.menuVisible, { since: 1 });
      await eventually(async () => (await game.fake()).syncStats.calls.includes(false), { what: 'a save' });
      await page.waitForSelector('#download-log:not([hidden])');

      const expected = await page.evaluate((f) => window.FS.readFile(f, { encoding: 'utf8' }), SESSION_FILE);
      assert.match(expected, /\r\norvane_56_reminiscence,stopped,[^\r\n]*\r\n$/);
      const saveAs = async () => {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-log')]);
        assert.equal(download.suggestedFilename(), 'orvane_56_reminiscence_sessions.csv');
        return fs.readFileSync(await download.path(), 'utf8');
      };
      assert.equal(await saveAs(), expected);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');

      await page.reload();
      await game.waitForState((s) => s.menuVisible);
      await page.waitForSelector('#download-log:not([hidden])');
      assert.equal(await saveAs(), expected, 'the same records after a reload');
      await game.close();
    } finally {
      await context.close();
    }
  });

  test('rows written in quick succession are saved one transfer at a time, the last one included', async () => {
    const game = await openGame(browser, server.url, { fake: { syncDelayMs: 80 } });
    try {
      const { page } = game;
      await page.evaluate(() => {
        const f = window.__fakeGame;
        for (let i = 0; i < 3; i++) {
          f.game.session = { right: i, wrong: 0, started: 'now' };
          f.finishSession('stopped');
        }
      });
      await eventually(async () => {
        const stats = (await game.fake()).syncStats;
        return stats.inFlight === 0 && stats.calls.filter((c) => c === false).length >= 2;
      }, { what: 'saves to finish' });
      const stats = (await game.fake()).syncStats;
      assert.equal(stats.maxInFlight, 1);
      const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('fake-idbfs:/session_logs')));
      const text = Buffer.from(saved[SESSION_FILE], 'base64').toString('utf8');
      assert.equal(text.trim().split('\r\n').length, 4, `header and three rows saved: ${text}`);
    } finally {
      await game.close();
    }
  });

  test('a storage that never answers does not keep the game from starting', async () => {
    const game = await openGame(browser, server.url, { fake: { syncHang: true }, wait: false });
    try {
      await game.waitForState((s) => s.menuVisible, { timeout: 8000 });
      assert.equal(await shown(game.page, '#start-button'), true);
    } finally {
      await game.close();
    }
  });
});
