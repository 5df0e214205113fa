// The carer's settings in the browser: the menu's dialog, what it keeps in localStorage,
// and each setting in the real game, chosen through the dialog. The page-only tests run
// on the fake game; the rest skip without a browser build.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, openGame, realDist, serve, sharedSite, WEB_DIR } from './harness.mjs';
import { WORDS } from '../../web/js/game-data.js';

const STORAGE_KEY = 'tallowen.settings';
const TOUCH_HINT = '화면을 누르면 다음으로 넘어갑니다';
const SUCCESS = [98, 152, 88];
const ERROR = [204, 100, 84];

// A context whose localStorage holds `stored` (a text) before the page's scripts run.
async function withStored(browser, url, stored, body, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1, hasTouch: options.hasTouch ?? false,
  });
  if (stored !== undefined) {
    await context.addInitScript(([key, text]) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem(key, text);
        sessionStorage.setItem('seeded', '1');
      }
    }, [STORAGE_KEY, stored]);
  }
  const game = await openGame(browser, url, { ...options, context });
  try {
    return await body(game, game.page);
  } finally {
    await context.close();
  }
}

// The carer's way in: the menu's settings button held down until the dialog opens.
async function holdSettingsButton(page) {
  await page.hover('#settings-button');
  await page.mouse.down();
  await page.waitForSelector('#settings:not([hidden])', { timeout: 5000 });
  await page.mouse.up();
}

// Opens the dialog from the menu, sets the selects, saves.
async function chooseSettings(page, values) {
  await holdSettingsButton(page);
  for (const [key, value] of Object.entries(values)) {
    await page.selectOption(`#setting-${key}`, value);
  }
  await page.click('#settings-save');
  await page.waitForSelector('#settings', { state: 'hidden' });
}

function storedSettings(page) {
  return page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY);
}

describe('the settings dialog of the page', () => {
  const site = sharedSite();

  test('a fresh browser hands the game no settings, and the dialog shows the defaults', async () => {
    await withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), {});
      await holdSettingsButton(page);
      assert.deepEqual(
        await page.evaluate(() => [...document.querySelectorAll('#settings select')].map((s) => [s.name, s.value])),
        [['feedback_seconds', ''], ['show_answers', 'off'], ['confirm_exit', 'off'], ['strong_focus', 'off'],
          ['stop_button', 'auto'], ['high_contrast', 'off'], ['text_size', 'normal']]);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'setting-feedback_seconds');
      await page.keyboard.press('Escape');
      await page.waitForSelector('#settings', { state: 'hidden' });
      assert.equal(await page.evaluate(() => document.activeElement.id), 'settings-button');
      assert.equal(await storedSettings(page), null, 'closing without saving stores nothing');
    });
  });

  // The words come from the game's table, the one the desktop settings screen draws
  // from: the label of each setting, its states, and the default's mark on its default.
  test('each label and option says what the desktop settings screen says', async () => {
    await withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await page.click('#settings-button');
      const shown = await page.evaluate(() => [...document.querySelectorAll('#settings label.setting')].map((l) => [
        l.querySelector('select').name, l.querySelector('span').textContent,
        [...l.querySelectorAll('option')].map((o) => [o.value, o.textContent])]));
      const w = WORDS.settings;
      const off = [['off', w.off + w.defaultMark], ['on', w.on]];
      assert.deepEqual(shown, [
        ['feedback_seconds', w.labels.feedback_seconds, [['', `1초${w.defaultMark}`], ['2', '2초'], ['3', '3초'],
          ['5', '5초'], ['10', '10초'], ['20', '20초'], ['30', '30초'], ['touch', w.untilPress]]],
        ['show_answers', w.labels.show_answers, off],
        ['confirm_exit', w.labels.confirm_exit, off],
        ['strong_focus', w.labels.strong_focus, off],
        ['stop_button', w.labels.stop_button, [['auto', w.choices.stop_button.auto + w.defaultMark],
          ['on', w.choices.stop_button.on], ['off', w.choices.stop_button.off]]],
        ['high_contrast', w.labels.high_contrast, off],
        ['text_size', w.labels.text_size, [['normal', w.choices.text_size.normal + w.defaultMark],
          ['large', w.choices.text_size.large]]],
      ]);
      assert.deepEqual([w.labels.high_contrast, w.labels.text_size, w.choices.text_size.large],
        ['글자와 테두리 진하게', '글자 크기', '크게']);
      assert.deepEqual([w.labels.show_answers, w.on, w.off, w.untilPress], ['정답 보여 주기', '켜짐', '꺼짐',
        '누를 때까지']);
    });
  });

  // The page's stop button is the game's way out on a touch screen: the carer's off
  // takes it away, as it does the desktop's; anything else keeps it.
  test('stop_button off hides the page\'s stop button, and the default brings it back', async () => {
    await withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      const hidden = () => page.evaluate(() => document.getElementById('stop-button').hidden);
      assert.equal(await hidden(), false);
      await chooseSettings(page, { stop_button: 'off' });
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), { stop_button: 'off' });
      assert.equal(await hidden(), true);
      await page.reload();
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      assert.equal(await hidden(), true, 'kept after a reload');
      await chooseSettings(page, { stop_button: 'auto' });
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), {}, 'the default is left out');
      assert.equal(await hidden(), false);
    });
  });

  test('saved settings are kept in the browser and handed over after a reload', async () => {
    await withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await chooseSettings(page, { feedback_seconds: 'touch', show_answers: 'on', strong_focus: 'on' });
      const expected = { feedback_seconds: 'touch', show_answers: 'on', strong_focus: 'on' };
      assert.deepEqual(JSON.parse(await storedSettings(page)), expected);
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), expected);
      await page.reload();
      await page.waitForFunction(() => window.Module && window.Module.tallowenSettings);
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), expected);
      await page.waitForSelector('#menu:not([hidden])');
      await holdSettingsButton(page);
      assert.equal(await page.inputValue('#setting-feedback_seconds'), 'touch');
      assert.equal(await page.inputValue('#setting-confirm_exit'), 'off');
    });
  });

  // The page's own look follows at once (the dialog is on the menu, so no game is on);
  // the game reads the same settings when the next game starts.
  test('high contrast and large text: the page\'s look at once, kept after a reload, gone with the defaults', async () => {
    await withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      const look = () => page.evaluate(() => [...document.documentElement.classList].sort());
      const titleSize = () => page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('menu-title')).fontSize));
      assert.deepEqual(await look(), []);
      const plainTitle = await titleSize();
      await chooseSettings(page, { high_contrast: 'on', text_size: 'large' });
      const expected = { high_contrast: 'on', text_size: 'large' };
      assert.deepEqual(await look(), ['high-contrast', 'large-text']);
      assert.ok(await titleSize() >= 1.25 * plainTitle - 0.05, 'the title a quarter larger at once');
      assert.deepEqual(JSON.parse(await storedSettings(page)), expected);
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), expected);
      await page.reload();
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      assert.deepEqual(await look(), ['high-contrast', 'large-text'], 'kept after a reload');
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), expected);
      await holdSettingsButton(page);
      assert.equal(await page.inputValue('#setting-high_contrast'), 'on');
      assert.equal(await page.inputValue('#setting-text_size'), 'large');
      await page.keyboard.press('Escape');
      await chooseSettings(page, { high_contrast: 'off', text_size: 'normal' });
      assert.deepEqual(await look(), []);
      assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), {}, 'the defaults are left out');
    });
  });

  test('only the button held down opens the dialog; a shorter press says how', async () => {
    // The hold the game's tables give the page, as the desktop holds S.
    const HOLD = await withStored(site.browser, site.server.url, undefined, async (game, page) =>
      page.evaluate(async () => (await import('./js/game-data.js')).GAME.settingsHoldMs));
    assert.equal(HOLD, 2000);
    const byKey = (key, ms) => async (page) => {
      await page.focus('#settings-button');
      await page.keyboard.down(key);
      await page.waitForTimeout(ms);
      await page.keyboard.up(key);
    };
    const byMouse = (ms) => async (page) => {
      await page.hover('#settings-button');
      await page.mouse.down();
      await page.waitForTimeout(ms);
      await page.mouse.up();
    };
    const byFinger = (ms) => async (page) => {
      const box = await page.locator('#settings-button').boundingBox();
      const point = { clientX: box.x + box.width / 2, clientY: box.y + box.height / 2 };
      const cdp = await page.context().newCDPSession(page);
      const touch = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
      await touch('touchStart', [{ x: point.clientX, y: point.clientY }]);
      await page.waitForTimeout(ms);
      await touch('touchEnd', []);
      await cdp.detach();
    };
    const cases = [
      ['a click', async (page) => page.click('#settings-button'), false],
      ['Enter pressed', byKey('Enter', 0), false],
      ['Space pressed', byKey(' ', 0), false],
      ['the mouse let go early', byMouse(HOLD - 700), false],
      ['a finger let go early', byFinger(HOLD - 700), false],
      ['Enter held', byKey('Enter', HOLD + 500), true],
      ['Space held', byKey(' ', HOLD + 500), true],
      ['the mouse held', byMouse(HOLD + 500), true],
      ['a finger held', byFinger(HOLD + 500), true],
    ];
    for (const [what, gesture, opens] of cases) {
      await withStored(site.browser, site.server.url, undefined, async (game, page) => {
        await game.waitForState((s) => s.menuVisible);
        assert.equal(await page.isVisible('#settings-hint'), false, what);
        await gesture(page);
        await page.waitForTimeout(300);
        assert.equal(await page.isVisible('#settings'), opens, what);
        assert.equal(await page.isVisible('#settings-hint'), !opens, `${what}: the hint`);
        if (opens) {
          assert.equal(await page.evaluate(() => document.activeElement.id), 'setting-feedback_seconds', what);
          assert.equal(await page.inputValue('#setting-feedback_seconds'), '', `${what}: the key's repeats changed nothing`);
        } else {
          assert.equal(await page.isVisible('#menu'), true, what);
        }
      }, { hasTouch: true });
    }
    await withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      assert.match(await page.textContent('#settings-hint'), new RegExp(`${HOLD / 1000}초 동안`));
      // The dialog closed, the button is a tap again: held, it opens once more.
      await holdSettingsButton(page);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#settings', { state: 'hidden' });
      await page.click('#settings-button');
      await page.waitForTimeout(300);
      assert.equal(await page.isVisible('#settings'), false, 'a click after the dialog closed opens nothing');
      assert.equal(
        await page.evaluate(() => document.getElementById('settings-button').getAttribute('aria-describedby')),
        'settings-hint', 'a screen reader hears how the button opens');
    });
  });

  test('stored values that do not parse are left out, the rest kept', async () => {
    const cases = [
      ['not json', '{feedback_seconds: 3', {}],
      ['not an object', '[1, 2]', {}],
      ['bad values', JSON.stringify({
        feedback_seconds: '45', show_answers: 'yes', confirm_exit: 'on', strong_focus: true, fullscreen: 'on',
        log_dir: '/x', extra: 'on', text_size: 'huge', high_contrast: 1,
      }), { confirm_exit: 'on' }],
      ['numbers and words', JSON.stringify({ feedback_seconds: 7.5, show_answers: 'off' }),
        { feedback_seconds: '7.5', show_answers: 'off' }],
      ['a number in words', JSON.stringify({ feedback_seconds: '1e1' }), {}],
    ];
    for (const [name, stored, expected] of cases) {
      await withStored(site.browser, site.server.url, stored, async (game, page) => {
        await game.waitForState((s) => s.menuVisible);
        assert.deepEqual(await page.evaluate(() => window.Module.tallowenSettings), expected, name);
      });
    }
  });

  test('a value the list lacks is shown as it is', async () => {
    await withStored(site.browser, site.server.url, JSON.stringify({ feedback_seconds: '7.5' }), async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await holdSettingsButton(page);
      assert.equal(await page.inputValue('#setting-feedback_seconds'), '7.5');
      assert.equal(await page.textContent('#setting-feedback_seconds option:checked'), '7.5초');
    });
  });
});

const dist = realDist();
const skip = dist ? false : 'no browser build (set TALLOWEN_WEB_DIST to a folder with tallowen.wasm)';

// The colour of one canvas pixel, in game pixels (the canvas is 1440 x 900).
function canvasPixel(page, x, y) {
  return page.evaluate(([px, py]) => {
    const d = document.getElementById('canvas').getContext('2d').getImageData(px, py, 1, 1).data;
    return [d[0], d[1], d[2]];
  }, [x, y]);
}

function luminance([r, g, b]) {
  const lin = (v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe('each setting in the real game, chosen through the dialog', { skip }, () => {
  const site = sharedSite({ serveSite: () => serve({ roots: [dist, WEB_DIR] }) });

  async function withGame(values, body) {
    return withStored(site.browser, site.server.url, undefined, async (game, page) => {
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      await chooseSettings(page, values);
      await page.click('#start-button');
      const question = await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 1);
      await game.waitForCanvasOpen();
      return body(game, page, question);
    }, { timeout: 15000 });
  }

  // The right option's index, from the game's own answer check: the labels are all the page knows.
  async function answer(game, page, option) {
    const since = await game.stateCount();
    const p = await game.clientPoint(option.x + option.w / 2, option.y + option.h / 2);
    await page.mouse.click(p.x, p.y);
    return game.waitForState((s) => s.toastText !== '', { since, what: 'the feedback' });
  }

  test('touch: the feedback stays until a press, with its hint on the bar', async () => {
    await withGame({ feedback_seconds: 'touch' }, async (game, page, question) => {
      const feedback = await answer(game, page, question.contentBlocks[1]);
      assert.equal(feedback.centerLine, TOUCH_HINT);
      await page.waitForTimeout(2500);  // well past the usual 60 frames
      const still = await game.lastState();
      assert.notEqual(still.toastText, '');
      assert.deepEqual(still.leftLines, ['단계 1', '문항 1 / 5']);
      const since = await game.stateCount();
      // A press on the board (the top band of the screen is the page's bar in the browser).
      const p = await game.clientPoint(720, 300);
      await page.mouse.click(p.x, p.y);
      const next = await game.waitForState((s) => s.leftLines[1] === '문항 2 / 5', { since });
      assert.equal(next.toastText, '');
      assert.equal(next.centerLine, '알맞은 답을 골라 주세요.');
    });
  });

  test('show_answers: the marks on the canvas and the tag blocks for the page', async () => {
    await withGame({ show_answers: 'on' }, async (game, page, question) => {
      const options = question.contentBlocks.slice(1);
      const feedback = await answer(game, page, options[0]);
      const wrong = feedback.toastText !== '맞았습니다. 그때가 떠오르시나요?';
      const tags = feedback.contentBlocks.filter((b) => b.text === '정답' || b.text === '고르신 답');
      const right = tags.find((b) => b.text === '정답');
      assert.ok(right, JSON.stringify(feedback.contentBlocks));
      const rightIndex = options.findIndex((o) => o.y === right.y);
      assert.ok(rightIndex >= 0);
      assert.equal(tags.length, wrong ? 2 : 1);
      if (wrong) {
        assert.equal(tags.find((b) => b.text === '고르신 답').y, options[0].y);
        assert.notEqual(rightIndex, 0);
      } else {
        assert.equal(rightIndex, 0);
      }
      const edge = (o) => canvasPixel(page, o.x + 4, o.y + o.h / 2);
      await eventually(async () => {
        const px = await edge(options[rightIndex]);
        return px.every((v, i) => v === SUCCESS[i]);
      }, { what: 'the right option marked in SUCCESS on the canvas' });
      if (wrong) assert.deepEqual(await edge(options[0]), ERROR);
      const unmarked = options.findIndex((o, i) => i !== rightIndex && i !== 0);
      assert.notDeepEqual(await edge(options[unmarked]), SUCCESS);
      assert.notDeepEqual(await edge(options[unmarked]), ERROR);
    });
  });

  test('confirm_exit: Escape asks; 계속하기 plays on; 그만하기 leaves with one stopped row', async () => {
    await withGame({ confirm_exit: 'on' }, async (game, page) => {
      let since = await game.stateCount();
      await page.keyboard.press('Escape');
      const asked = await game.waitForState((s) => s.modalVisible, { since });
      assert.equal(asked.modalTitle, '게임을 그만하시겠어요?');
      assert.equal(asked.hudVisible, true);
      await page.waitForSelector('#modal:not([hidden])');
      assert.equal(await page.textContent('#modal-primary'), '계속하기');
      assert.equal(await page.textContent('#modal-secondary'), '그만하기');
      since = await game.stateCount();
      await page.click('#modal-primary');
      const back = await game.waitForState((s) => !s.modalVisible, { since });
      assert.equal(back.hudVisible, true);

      since = await game.stateCount();
      await page.keyboard.press('Escape');
      await game.waitForState((s) => s.modalVisible, { since });
      since = await game.stateCount();
      await page.click('#modal-secondary');
      await game.waitForState((s) => s.menuVisible, { since });
      const rows = await eventually(async () => {
        const csv = await page.evaluate(() => {
          try {
            return new TextDecoder().decode(window.Module.FS.readFile(
              '/session_logs/orvane_56_reminiscence_sessions.csv'));
          } catch {
            return null;
          }
        });
        return csv && csv.split('\r\n').filter((l) => l !== '').slice(1);
      }, { what: 'the session row' });
      assert.deepEqual(rows.map((r) => r.split(',')[1]), ['stopped']);
    });
  });

  // The stop button's dialog and the game's own question before leaving are one question.
  test('confirm_exit: Escape and the stop button ask in the same words', async () => {
    await withGame({ confirm_exit: 'on' }, async (game, page) => {
      const since = await game.stateCount();
      await page.keyboard.press('Escape');
      await game.waitForState((s) => s.modalVisible, { since });
      await page.waitForSelector('#modal:not([hidden])');
      const ids = ['#modal-title', '#modal-body', '#modal-primary', '#modal-secondary'];
      const asked = await Promise.all(ids.map((id) => page.textContent(id)));
      await page.click('#modal-primary');
      await page.waitForSelector('#modal', { state: 'hidden' });
      await page.click('#stop-button');
      await page.waitForSelector('#stop-dialog[open]');
      const stop = await Promise.all(['#stop-title', '#stop-body', '#stop-cancel', '#stop-confirm']
        .map((id) => page.textContent(id)));
      assert.deepEqual(stop, asked);
      assert.deepEqual(asked, ['게임을 그만하시겠어요?', '지금까지 답하신 것은 기록에 남고, 처음 화면으로 돌아갑니다.',
        '계속하기', '그만하기']);
    });
  });

  test('strong_focus: the ring has 3:1 against what is beside it, measured on the canvas', async () => {
    for (const strong of ['off', 'on']) {
      await withGame({ strong_focus: strong }, async (game, page, question) => {
        const o = question.contentBlocks[1];
        const ring = await canvasPixel(page, o.x + o.w / 2, o.y - 3);
        const outside = await canvasPixel(page, o.x + o.w / 2, o.y - (strong === 'on' ? 10 : 8));
        const gap = await canvasPixel(page, o.x + o.w / 2, o.y - 1);
        const worst = Math.min(contrast(ring, outside), contrast(ring, gap));
        if (strong === 'on') assert.ok(worst >= 3, `ring ${ring} against ${outside} and ${gap}: ${worst}`);
        else assert.ok(worst < 3, `the default ring ${ring} has ${worst}`);
      });
    }
  });

  // An option's border on the canvas, against the screen's background just outside it.
  test('high_contrast: the options\' borders stand 3:1 on the canvas, and the ring is the strong one', async () => {
    for (const high of ['off', 'on']) {
      await withGame({ high_contrast: high }, async (game, page, question) => {
        const o = question.contentBlocks[2];
        const border = await canvasPixel(page, o.x + 1, o.y + o.h / 2);
        const outside = await canvasPixel(page, o.x - 12, o.y + o.h / 2);
        const ratio = contrast(border, outside);
        if (high === 'on') assert.ok(ratio >= 3, `border ${border} against ${outside}: ${ratio}`);
        else assert.ok(ratio < 3, `the default border ${border} has ${ratio}`);
        const focused = question.contentBlocks[1];
        const ring = await canvasPixel(page, focused.x + focused.w / 2, focused.y - 3);
        const beside = await canvasPixel(page, focused.x + focused.w / 2, focused.y - 10);
        assert.equal(contrast(ring, beside) >= 3, high === 'on', `ring ${ring} against ${beside}`);
      });
    }
  });

  // The page sets the game's texts in HTML: with large text the game hands them a quarter
  // larger and lays the question out around them, and the page shows every option whole.
  test('text_size large: the question\'s texts a quarter larger, every option whole on the stage', async () => {
    const seen = {};
    for (const size of ['normal', 'large']) {
      await withGame({ text_size: size }, async (game, page, question) => {
        const stage = await page.evaluate(() => document.getElementById('stage').getBoundingClientRect().toJSON());
        const blocks = question.contentBlocks;
        for (const b of blocks.slice(1)) {
          const top = await game.clientPoint(b.x, b.y);
          const bottom = await game.clientPoint(b.x + b.w, b.y + b.h);
          assert.ok(top.y >= stage.top - 0.5 && bottom.y <= stage.bottom + 0.5, `${size}: "${b.text}" off the stage`);
        }
        seen[size] = blocks.map((b) => b.fontSize);
      });
    }
    assert.equal(seen.large.length, seen.normal.length);
    seen.large.forEach((px, i) => assert.ok(px >= 1.25 * seen.normal[i], `block ${i}: ${px} against ${seen.normal[i]}`));
  });

  // Both settings at their defaults, given or not, change nothing the game hands the page
  // or draws: the first question's payload and every pixel of the canvas are the same.
  test('high_contrast off and text_size normal: the same payload and the same pixels as nothing set', async () => {
    const seen = [];
    for (const stored of [undefined, JSON.stringify({ high_contrast: 'off', text_size: 'normal' })]) {
      await withStored(site.browser, site.server.url, stored, async (game, page) => {
        await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
        const since = await game.stateCount();
        await page.click('#start-button');
        await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 1, { since });
        await game.waitForCanvasOpen();
        await page.waitForTimeout(200);
        seen.push(await page.evaluate((from) => {
          const text = window.__tallowenRecorder.states.slice(from).find((t) => JSON.parse(t).hudVisible);
          const c = document.getElementById('canvas');
          const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          let hash = 2166136261;
          for (let i = 0; i < data.length; i++) hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
          return { text, hash, settings: window.Module.tallowenSettings };
        }, since));
      }, { timeout: 15000, virtualFrames: { hz: 60, seed: 7 } });
    }
    assert.deepEqual(seen[1].settings, { high_contrast: 'off', text_size: 'normal' }, 'the defaults were handed over');
    assert.equal(seen[1].text, seen[0].text);
    assert.equal(seen[1].hash, seen[0].hash);
  });
});
