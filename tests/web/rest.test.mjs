// The real game asks the browser for no animation frame while nothing can change (the
// menu, a question waiting for its answer), and whatever the game must see wakes it for
// the very next frame: a key, a page button, a resize, the stored session file. A
// feedback keeps it running every frame until the toast goes.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, realDist, serve, sharedSite, WEB_DIR } from './harness.mjs';

const dist = realDist();
const skip = dist ? false : 'no browser build (set TALLOWEN_WEB_DIST to a folder with tallowen.wasm)';

// Runs before the page's scripts (after the harness's own, so on top of its virtual
// frames when a test asks for them): every animation frame asked for is noted, with the
// event being dispatched when it was asked for, and whether the game's script asked.
function frameLog() {
  const log = { game: [], page: 0, pendingGame: 0 };
  window.__frameLog = log;
  // The harness's virtual frames, set later, take the browser's place underneath.
  let request = window.requestAnimationFrame.bind(window);
  const logged = (callback) => {
    const fromGame = /tallowen\.js/.test(new Error().stack);
    if (!fromGame) {
      log.page++;
      return request(callback);
    }
    const entry = { event: window.event ? window.event.type : null, ranAt: null };
    log.game.push(entry);
    log.pendingGame++;
    return request((time) => {
      log.pendingGame--;
      entry.ranAt = time;
      callback(time);
    });
  };
  Object.defineProperty(window, 'requestAnimationFrame', {
    configurable: true,
    get: () => logged,
    set: (value) => {
      request = value;
    },
  });
}

const site = sharedSite({
  serveSite: () => serve({ roots: [dist, WEB_DIR] }),
  defaults: { timeout: 20000 },
});

// A context whose pages keep the frame log.
async function loggedContext() {
  const context = await site.browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'ko-KR' });
  await context.addInitScript(frameLog);
  return context;
}

// The page hidden or shown again, as a tab switched away from and back does it: headless
// Chromium keeps every page visible, so the document's visibility is set by hand and its
// event sent to everyone who listens (the page, and SDL for its window).
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    for (const [name, value] of [['hidden', h], ['visibilityState', h ? 'hidden' : 'visible']]) {
      Object.defineProperty(document, name, { configurable: true, get: () => value });
    }
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// The canvas's pixels, as a string to compare.
const canvasPixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('canvas');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 4096) text += data.slice(i, i + 4096).join(',');
  return text;
});

const counts = (page) => page.evaluate(() => ({
  game: window.__frameLog.game.length,
  page: window.__frameLog.page,
  pendingGame: window.__frameLog.pendingGame,
}));

// Waits until the game's loop asks for no frame (none pending).
function resting(page, what = 'the loop to rest') {
  return eventually(async () => (await counts(page)).pendingGame === 0, { timeout: 10000, what });
}

// The frames the game asked for from index `from` on.
const gameFrames = (page, from) => page.evaluate((i) => window.__frameLog.game.slice(i), from);

// After `act`, the first frame the game asked for was asked for while the event `type`
// was dispatched, so it runs in the next animation frame; and it did run.
async function expectWokenBy(page, act, types) {
  await resting(page);
  const { game: before } = await counts(page);
  await act();
  const woken = await eventually(async () => {
    const asked = await gameFrames(page, before);
    return asked.length && asked[0].ranAt !== null ? asked : null;
  }, { what: 'a frame of the game' });
  assert.ok(types.includes(woken[0].event), `the game asked for its frame during "${woken[0].event}"`);
  // And it rests again once that is taken.
  await resting(page, 'the loop to rest again');
}

describe('the browser loop at rest', { skip }, () => {
  test('on the menu and on a waiting question neither the game nor the page asks for a frame',
    { timeout: 60000 }, async () => {
      const context = await loggedContext();
      await site.withGame({ context }, async (game, page) => {
        await game.waitForState((s) => s.menuVisible);
        assert.ok((await counts(page)).game > 0, 'the log hears the game ask for its frames');
        for (const screen of ['menu', 'question']) {
          if (screen === 'question') {
            await page.keyboard.press('Space');
            await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 0);
          }
          await resting(page);
          const before = await counts(page);
          await page.waitForTimeout(1000);
          const after = await counts(page);
          assert.equal(after.game - before.game, 0, `the game asked for frames on the ${screen}`);
          assert.equal(after.page - before.page, 0, `the page asked for frames on the ${screen}`);
        }
      });
    });

  test('a key, a page button and a resize each wake it for the next frame', { timeout: 60000 }, async () => {
    const context = await loggedContext();
    await site.withGame({ context }, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await expectWokenBy(page, () => page.setViewportSize({ width: 1200, height: 800 }), ['resize']);
      // A click of the script's own: a real one also sends mouse events, which would wake it first.
      await expectWokenBy(page, () => page.evaluate(() => document.getElementById('start-button').click()), ['click']);
      await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 0, { what: 'the first question' });
      // The keys move the focus on a resting question, and the screen reader hears it.
      await page.focus('#canvas');
      await expectWokenBy(page, () => page.keyboard.press('ArrowDown'), ['keydown']);
      await eventually(() => page.evaluate(() => document.getElementById('sr-live').textContent.startsWith('2번 ')),
        { what: 'the second option announced' });
      const marked = await page.evaluate(() => Array.from(document.querySelectorAll('#sr-options li'))
        .findIndex((li) => li.getAttribute('aria-current') === 'true'));
      assert.equal(marked, 1);
    });
  });

  test('a page shown again wakes it and gets the frame drawn whole', { timeout: 60000 }, async () => {
    const context = await loggedContext();
    await site.withGame({ context }, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await page.keyboard.press('Space');
      await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 0, { what: 'the first question' });
      await resting(page);
      const shown = await canvasPixels(page);
      const states = await game.stateCount();
      await setHidden(page, true);
      await resting(page, 'the loop to rest while hidden');
      // Whatever the canvas held while the page was away is drawn over.
      await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#ff00ff';
        ctx.fillRect(0, 0, canvas.width, canvas.height);
      });
      assert.notEqual(await canvasPixels(page), shown);
      await expectWokenBy(page, () => setHidden(page, false), ['visibilitychange']);
      assert.equal(await canvasPixels(page), shown, 'the question drawn again as it was');
      // The same screen: the page is handed no new state for it.
      assert.equal(await game.stateCount(), states);
    });
  });

  test('a feedback runs every frame until its toast goes, then the loop rests', { timeout: 60000 }, async () => {
    const context = await loggedContext();
    await site.withGame({ context, virtualFrames: { hz: 60, seed: 2 } }, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await page.keyboard.press('Space');
      await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 0);
      await resting(page);
      const { game: before } = await counts(page);
      const since = await game.stateCount();
      await page.keyboard.press('Space');
      await game.waitForState((s) => s.toastText === '' && s.hudVisible, { since: since + 1, what: 'the next question' });
      await resting(page, 'the loop to rest after the feedback');
      const { texts, times } = await page.evaluate(() => ({
        texts: window.__tallowenRecorder.states.slice(), times: window.__tallowenRecorder.stateTimes.slice(),
      }));
      const shown = texts.findIndex((t, i) => i >= since && JSON.parse(t).toastText !== '');
      const gone = texts.findIndex((t, i) => i > shown && JSON.parse(t).toastText === '');
      const ran = (await gameFrames(page, before)).map((f) => f.ranAt);
      const during = ran.filter((t) => t > times[shown] && t <= times[gone]);
      // The toast shows in 59 of the game's frames and goes in the 60th: a frame each.
      assert.equal(during.length, 59, 'a game frame at every animation frame of the feedback');
      assert.ok(Math.abs(times[gone] - times[shown] - 59 * 1000 / 60) < 1e-6);
    });
  });

  test('the stored session file arriving late wakes it', { timeout: 60000 }, async () => {
    const context = await loggedContext();
    // The game starts without the storage after 4 s; the storage answers 3 s after that.
    await site.withGame({ context, query: '?idb-open=delay:7000' }, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await expectWokenBy(page, () => eventually(
        () => page.evaluate(() => window.__frameLog.game.some((f) => f.event === 'success' || f.event === 'complete')),
        { timeout: 15000, what: 'the storage to answer' }), ['success', 'complete']);
    });
  });
});
