// The host page drawing payloads and queueing actions, with the fake game paused:
// each test hands the page its payloads itself.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { block, eventually, payload, sharedSite } from './harness.mjs';

const { withPage } = sharedSite();

const MENU = payload({ menuVisible: true, blockPointer: true });
const PLAYING = payload({
  hudVisible: true,
  leftLines: ['단계 1', '문항 1 / 5'],
  rightLines: ['점수 0'],
  centerLine: '알맞은 답을 골라 주세요.',
  contentBlocks: [
    block(188, 158, 1064, 224, '다듬이돌은 무엇을 할 때 쓰던 물건인가요?', { paddingX: 16, paddingY: 10, lineHeight: 1.25 }),
    block(160, 436, 1120, 126, '빨래를 두드려 펴는 데'),
    block(160, 586, 1120, 126, '곡식을 빻는 데'),
    block(160, 736, 1120, 126, '불을 피우는 데'),
  ],
});
const FEEDBACK = { ...PLAYING, toastText: '맞았습니다. 그때가 떠오르시나요?' };
const LEVEL_COMPLETE = payload({
  modalVisible: true,
  blockPointer: true,
  modalKicker: 'ROUND CLEAR',
  modalTitle: '단계를 마쳤습니다',
  modalBody: '다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.',
  modalLines: ['이번 단계 점수 4 / 5'],
  primaryAction: 'next',
  primaryLabel: '다음 단계',
  secondaryAction: 'menu',
  secondaryLabel: '메인으로',
});
const GAME_COMPLETE = payload({
  modalVisible: true,
  blockPointer: true,
  modalKicker: 'COMPLETE',
  modalTitle: '모든 단계를 마쳤습니다',
  modalBody: '메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.',
  modalLines: ['전체 점수 87 / 100'],
  primaryAction: 'menu',
  primaryLabel: '메인으로',
});

function isVisible(page, selector) {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    return !!el && el.checkVisibility() && el.getBoundingClientRect().width > 0;
  }, selector);
}

async function drain(game) {
  const out = [];
  for (let a = await game.consumeAction(); a !== null; a = await game.consumeAction()) out.push(a);
  return out;
}

describe('menu', () => {
  test('shows the title, the subtitle and a start button, and nothing of play or dialogs', async () => {
    await withPage({}, async (game, page) => {
      await game.setState(MENU);
      assert.equal(await isVisible(page, '#menu'), true);
      assert.equal(await page.textContent('#menu-title'), 'Tallowen');
      assert.equal(await page.textContent('#menu-subtitle'), '옛 물건과 풍습을 떠올려 보세요.');
      const start = await page.evaluate(() => {
        const b = document.getElementById('start-button');
        return { tag: b.tagName, type: b.type, text: b.textContent, visible: b.checkVisibility() };
      });
      assert.deepEqual(start, { tag: 'BUTTON', type: 'button', text: '시작하기', visible: true });
      for (const hidden of ['#hud', '#modal', '#loading', '#load-error', '.toast-bubble']) {
        assert.equal(await isVisible(page, hidden), false, `${hidden} must not show on the menu`);
      }

      await game.setState(PLAYING);
      assert.equal(await isVisible(page, '#menu'), false, 'the menu goes when menuVisible is false');
    });
  });

  test('each press of the start button queues "start" once, by mouse, keys and touch', async () => {
    await withPage({ hasTouch: true }, async (game, page) => {
      await game.setState(MENU);
      const presses = {
        'mouse click': () => page.click('#start-button'),
        'Enter key': async () => {
          await page.focus('#start-button');
          await page.keyboard.press('Enter');
        },
        'Space key': async () => {
          await page.focus('#start-button');
          await page.keyboard.press('Space');
        },
        'touch tap': async () => {
          const box = await page.locator('#start-button').boundingBox();
          await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
        },
      };
      for (const [how, press] of Object.entries(presses)) {
        await drain(game);
        await press();
        const taken = await eventually(async () => {
          const got = await drain(game);
          return got.length ? got : null;
        }, { what: `an action after a ${how}` });
        await page.waitForTimeout(150);
        taken.push(...await drain(game));
        assert.deepEqual(taken, ['start'], how);
      }
      await page.click('#start-button');
      await page.click('#start-button');
      assert.deepEqual(await drain(game), ['start', 'start'], 'two presses, two actions, in order');
      assert.equal(await game.consumeAction(), null, 'an empty queue gives null');
    });
  });
});

describe('heads-up bar and texts', () => {
  test('game texts appear literally, never as markup', async () => {
    await withPage({}, async (game, page) => {
      const markup = {
        left: '<b>x</b>',
        right: '<img src=x onerror="window.__injected=1">',
        center: '<i>가운데</i> & "따옴표"',
        block: '<script>window.__injected=2</script>',
        toast: '<u>잘했어요</u>',
      };
      await game.setState({
        ...PLAYING,
        leftLines: [markup.left, '문항 1 / 5'],
        rightLines: [markup.right],
        centerLine: markup.center,
        contentBlocks: [block(160, 436, 1120, 126, markup.block)],
        toastText: markup.toast,
      });
      const seen = await page.evaluate(() => ({
        left: document.querySelector('#hud-left').firstElementChild.textContent,
        right: document.querySelector('#hud-right').firstElementChild.textContent,
        center: document.querySelector('#hud-center').textContent,
        block: document.querySelector('.block').textContent,
        toast: document.querySelector('#toast').textContent,
        elements: document.querySelectorAll('#hud b, #hud img, #hud i, #layer b, #layer img, #layer i, #layer u, #layer script').length,
        injected: window.__injected,
      }));
      assert.deepEqual(seen, { ...markup, elements: 0, injected: undefined });

      await game.setState({
        ...LEVEL_COMPLETE,
        modalKicker: '<"단계">&',
        modalTitle: '<h1>t</h1>',
        modalBody: '<p>b</p>',
        modalLines: ['<li>l</li>'],
        primaryLabel: '<span>p</span>',
        secondaryLabel: '<span>s</span>',
      });
      const dialog = await page.evaluate(() => ({
        texts: ['#modal-kicker', '#modal-title', '#modal-body', '#modal-lines li', '#modal-primary', '#modal-secondary']
          .map((s) => document.querySelector(s).textContent),
        elements: document.querySelectorAll('#modal em, #modal h1, #modal p p, #modal li li, #modal button span').length,
      }));
      assert.deepEqual(dialog, {
        texts: ['<"단계">&', '<h1>t</h1>', '<p>b</p>', '<li>l</li>', '<span>p</span>', '<span>s</span>'],
        elements: 0,
      });
    });
  });

  test('each payload replaces the whole bar; a payload that is not a state object changes nothing', async () => {
    await withPage({}, async (game, page) => {
      const bar = () => page.evaluate(() => ({
        visible: document.getElementById('hud').checkVisibility(),
        left: [...document.querySelectorAll('#hud-left > *')].map((e) => e.textContent),
        center: document.getElementById('hud-center').textContent,
        right: [...document.querySelectorAll('#hud-right > *')].map((e) => e.textContent),
      }));
      await game.setState(PLAYING);
      assert.deepEqual(await bar(), {
        visible: true, left: ['단계 1', '문항 1 / 5'], center: '알맞은 답을 골라 주세요.', right: ['점수 0'],
      });

      await game.setState({ ...PLAYING, leftLines: ['단계 4'], rightLines: [], centerLine: '' });
      assert.deepEqual(await bar(), { visible: true, left: ['단계 4'], center: '', right: [] });

      for (const junk of ['not json', '[1, 2]', 'null', '"text"']) {
        await game.setState(junk);
        assert.deepEqual(await bar(), { visible: true, left: ['단계 4'], center: '', right: [] }, junk);
      }

      await game.setState(LEVEL_COMPLETE);
      assert.equal((await bar()).visible, false, 'the bar goes when hudVisible is false');
    });
  });
});

describe('content blocks', () => {
  const viewports = [
    { width: 1440, height: 900 },
    { width: 1200, height: 800 },
    { width: 1000, height: 1000 },
    { width: 1600, height: 600 },
  ];
  for (const viewport of viewports) {
    test(`sit over the canvas at scaled game coordinates, ${viewport.width}x${viewport.height}`, async () => {
      await withPage({ viewport }, async (game, page) => {
        await game.setState(PLAYING);
        const canvas = await game.canvasRect();
        const s = canvas.width / 1440;
        assert.ok(Math.abs(canvas.height / 900 - s) < 1e-3, 'the canvas keeps its shape');
        // What shows of it (the stage) lies inside the viewport and fills the play area one way.
        const shownPart = await page.evaluate(() => {
          const st = document.getElementById('stage').getBoundingClientRect();
          const area = document.getElementById('play-area').getBoundingClientRect();
          return { st: { left: st.left, top: st.top, right: st.right, bottom: st.bottom, width: st.width, height: st.height },
            area: { width: area.width, height: area.height } };
        });
        assert.ok(shownPart.st.left >= -0.5 && shownPart.st.top >= -0.5
          && shownPart.st.right <= viewport.width + 0.5 && shownPart.st.bottom <= viewport.height + 0.5);
        assert.ok(Math.abs(shownPart.st.width - shownPart.area.width) < 0.5
          || Math.abs(shownPart.st.height - shownPart.area.height) < 0.5, 'the stage fills the play area one way');

        const shown = await page.evaluate(() => [...document.querySelectorAll('.block')].map((el) => {
          const r = el.getBoundingClientRect();
          const range = document.createRange();
          range.selectNodeContents(el);
          const t = range.getBoundingClientRect();
          const cs = getComputedStyle(el);
          const cx = r.left + r.width / 2;
          const cy = r.top + r.height / 2;
          return {
            rect: { left: r.left, top: r.top, width: r.width, height: r.height },
            textCentre: { x: t.left + t.width / 2, y: t.top + t.height / 2 },
            text: el.textContent,
            fontSize: cs.fontSize,
            fontWeight: cs.fontWeight,
            color: cs.color,
            padding: [cs.paddingTop, cs.paddingRight],
            lineHeight: cs.lineHeight,
            pointerEvents: cs.pointerEvents,
            hit: document.elementFromPoint(cx, cy)?.id,
          };
        }));
        assert.equal(shown.length, PLAYING.contentBlocks.length);
        PLAYING.contentBlocks.forEach((b, i) => {
          const got = shown[i];
          const want = { left: canvas.left + b.x * s, top: canvas.top + b.y * s, width: b.w * s, height: b.h * s };
          for (const k of Object.keys(want)) {
            assert.ok(Math.abs(got.rect[k] - want[k]) < 0.6, `block ${i} ${k}: ${got.rect[k]} vs ${want[k]}`);
          }
          assert.ok(Math.abs(got.textCentre.x - (want.left + want.width / 2)) < 2, `block ${i} text centred across`);
          assert.ok(Math.abs(got.textCentre.y - (want.top + want.height / 2)) < 0.12 * b.fontSize * s + 2,
            `block ${i} text centred down`);
          assert.equal(got.text, b.text);
          assert.equal(got.fontSize, `${b.fontSize}px`);
          assert.equal(got.fontWeight, String(b.fontWeight));
          assert.equal(got.color, 'rgb(56, 48, 42)');
          assert.deepEqual(got.padding, [`${b.paddingY}px`, `${b.paddingX}px`]);
          assert.ok(Math.abs(parseFloat(got.lineHeight) - b.fontSize * b.lineHeight) < 0.05, `block ${i} line height`);
          assert.equal(got.pointerEvents, 'none');
          assert.equal(got.hit, 'canvas', `a press on block ${i} goes to the canvas`);
        });
      });
    });
  }

  test('a payload shows exactly its own blocks; unusable fields fall back', async () => {
    await withPage({}, async (game, page) => {
      const texts = () => page.evaluate(() => [...document.querySelectorAll('.block')].map((e) => e.textContent));
      await game.setState(PLAYING);
      await game.setState({ ...PLAYING, contentBlocks: PLAYING.contentBlocks.slice(2) });
      assert.deepEqual(await texts(), ['곡식을 빻는 데', '불을 피우는 데']);
      await game.setState({
        ...PLAYING,
        contentBlocks: [null, { ...block(10, 20, 300, 100, 42), color: 'red; background: url(x)', fontSize: 'big' }],
      });
      const odd = await page.evaluate(() => {
        const el = document.querySelector('.block');
        const cs = getComputedStyle(el);
        return { count: document.querySelectorAll('.block').length, text: el.textContent, color: cs.color, bg: cs.backgroundImage };
      });
      assert.deepEqual(odd, { count: 1, text: '42', color: 'rgb(56, 48, 42)', bg: 'none' });
      await game.setState({ ...PLAYING, contentBlocks: [] });
      assert.deepEqual(await texts(), []);
    });
  });
});

describe('feedback toast', () => {
  test('is a polite live region that shows only a non-empty text', async () => {
    await withPage({}, async (game, page) => {
      const region = await page.evaluate(() => {
        const t = document.getElementById('toast');
        return { role: t.getAttribute('role'), live: t.getAttribute('aria-live') };
      });
      assert.deepEqual(region, { role: 'status', live: 'polite' });

      const toast = () => page.evaluate(() => {
        const t = document.getElementById('toast');
        const bubble = t.firstElementChild;
        const visible = !!bubble && bubble.checkVisibility();
        const r = visible ? bubble.getBoundingClientRect() : null;
        return { text: t.textContent, visible, bottom: r && r.bottom, top: r && r.top };
      });
      await game.setState(PLAYING);
      assert.deepEqual(await toast(), { text: '', visible: false, bottom: null, top: null });

      await game.setState(FEEDBACK);
      await page.waitForTimeout(300); // let it settle into place
      const shown = await toast();
      assert.equal(shown.text, '맞았습니다. 그때가 떠오르시나요?');
      assert.equal(shown.visible, true);
      const bar = await page.evaluate(() => document.getElementById('hud').getBoundingClientRect().toJSON());
      // Over the page's bar, above the question board.
      assert.ok(shown.top >= bar.top - 0.5 && shown.bottom <= bar.bottom + 0.5,
        `the toast sits on the bar ${bar.top}..${bar.bottom}: ${shown.top}..${shown.bottom}`);

      await game.setState(PLAYING);
      assert.deepEqual(await toast(), { text: '', visible: false, bottom: null, top: null });
      assert.equal(await page.evaluate(() => document.getElementById('toast').isConnected), true);
    });
  });
  // The toast covers the bar's centre: what the game says there for the feedback (that it
  // waits for a press) the toast says too; the question's own instruction it leaves out.
  for (const [width, height] of [[390, 844], [568, 320], [1366, 768], [1440, 900]]) {
    test(`${width}x${height}: says the bar's new centre line with its words, and only a new one`, async () => {
      await withPage({ viewport: { width, height } }, async (game, page) => {
        const seen = () => page.evaluate(() => {
          const note = document.querySelector('.toast-note');
          const bubble = document.querySelector('.toast-bubble');
          return {
            words: document.querySelector('.toast-words').textContent,
            note: note.checkVisibility() ? note.textContent : null,
            cut: bubble.scrollHeight > bubble.clientHeight + 1 || bubble.scrollWidth > bubble.clientWidth + 1,
          };
        });
        await game.setState(PLAYING);
        await game.setState(FEEDBACK);
        assert.deepEqual(await seen(), { words: FEEDBACK.toastText, note: null, cut: false });
        const hint = '화면을 누르면 다음으로 넘어갑니다';
        await game.setState({ ...FEEDBACK, centerLine: hint });
        assert.deepEqual(await seen(), { words: FEEDBACK.toastText, note: hint, cut: false });
        await game.setState(PLAYING);
        await game.setState({ ...PLAYING, centerLine: hint, toastText: '괜찮습니다. 천천히 떠올려 보세요.' });
        assert.deepEqual(await seen(), { words: '괜찮습니다. 천천히 떠올려 보세요.', note: hint, cut: false });
      });
    });
  }

  // Every screen size the page is made for, both ways up, with the options on the canvas
  // and as the page's buttons: the words stay whole in the window, and the question board,
  // every option and the stop button stay in sight.
  const SIZES = [
    [568, 320], [640, 360], [844, 390], [360, 640], [390, 844], [768, 1024],
    [1024, 768], [1366, 768], [1440, 900], [1920, 1080], [2560, 1440],
  ];
  const LONG_CENTRE = '알맞은 답을 골라 주세요. 천천히 생각하셔도 괜찮습니다.';
  const TEXTS = ['맞았습니다. 그때가 떠오르시나요?', '괜찮습니다. 천천히 떠올려 보세요.'];
  for (const [width, height] of SIZES) {
    test(`${width}x${height}: covers neither the question, the options nor the stop button`, async () => {
      await withPage({ viewport: { width, height } }, async (game, page) => {
        for (const [text, centre] of [[TEXTS[0], PLAYING.centerLine], [TEXTS[1], LONG_CENTRE]]) {
          await game.setState({ ...FEEDBACK, toastText: text, centerLine: centre });
          await page.waitForTimeout(250);
          const seen = await page.evaluate((W) => {
            const box = (el) => el.getBoundingClientRect().toJSON();
            const bubble = document.querySelector('.toast-bubble');
            const c = document.getElementById('canvas').getBoundingClientRect();
            const s = c.width / W;
            const answers = document.getElementById('answers');
            const stage = box(document.getElementById('stage'));
            // The board as the canvas shows it: game rows 130 to 410, inside the stage.
            const board = {
              left: Math.max(stage.left, c.left + 160 * s), top: Math.max(stage.top, c.top + 130 * s),
              right: Math.min(stage.right, c.left + 1280 * s), bottom: Math.min(stage.bottom, c.top + 410 * s),
            };
            const options = answers.checkVisibility()
              ? [...answers.querySelectorAll('button')].map(box)
              : [436, 586, 736].map((y) => ({
                left: c.left + 160 * s, top: c.top + y * s, right: c.left + 1280 * s, bottom: c.top + (y + 126) * s,
              }));
            return {
              toast: box(bubble),
              cut: bubble.scrollHeight > bubble.clientHeight + 1 || bubble.scrollWidth > bubble.clientWidth + 1,
              fontSize: parseFloat(getComputedStyle(bubble).fontSize),
              shown: bubble.checkVisibility(),
              asButtons: answers.checkVisibility(),
              keep: [['the board', board], ...options.map((o, i) => [`option ${i + 1}`, o]),
                ['the stop button', box(document.getElementById('stop-button'))]],
            };
          }, 1440);
          const where = `${width}x${height} ${seen.asButtons ? 'with the page\'s buttons' : 'on the canvas'}, "${text}"`;
          const t = seen.toast;
          assert.ok(seen.shown, `${where}: the toast is shown`);
          assert.ok(t.left >= -0.5 && t.top >= -0.5 && t.right <= width + 0.5 && t.bottom <= height + 0.5,
            `${where}: the toast lies outside the window: ${JSON.stringify(t)}`);
          assert.ok(!seen.cut, `${where}: the words run out of the toast`);
          assert.ok(seen.fontSize >= 24, `${where}: the words are ${seen.fontSize} px`);
          for (const [what, r] of seen.keep) {
            const apart = t.right <= r.left + 0.5 || t.left >= r.right - 0.5 || t.bottom <= r.top + 0.5 || t.top >= r.bottom - 0.5;
            assert.ok(apart, `${where}: the toast ${JSON.stringify(t)} covers ${what} ${JSON.stringify(r)}`);
          }
        }
      });
    });
  }
});

describe('dialogs', () => {
  // The page shows its own Korean word in place of the game's label above the title.
  const cases = [
    { name: 'level complete', state: LEVEL_COMPLETE, kicker: '단계 완료' },
    { name: 'game complete', state: GAME_COMPLETE, kicker: '모두 완료' },
    { name: 'a label the page has no word for', state: { ...LEVEL_COMPLETE, modalKicker: 'BONUS' }, kicker: '' },
    { name: 'a Korean label', state: { ...LEVEL_COMPLETE, modalKicker: '보너스' }, kicker: '보너스' },
    {
      name: 'buttons send whatever the payload names',
      state: { ...GAME_COMPLETE, primaryAction: 'next', primaryLabel: '계속', secondaryAction: 'start', secondaryLabel: '처음부터' },
      kicker: '모두 완료',
    },
  ];
  for (const { name, state, kicker } of cases) {
    test(`${name}: shows its texts and its buttons queue its actions`, async () => {
      await withPage({}, async (game, page) => {
        await game.setState(state);
        const shown = await page.evaluate(() => {
          const text = (id) => document.getElementById(id).textContent;
          const visible = (id) => document.getElementById(id).checkVisibility();
          return {
            visible: visible('modal'),
            kicker: visible('modal-kicker') ? text('modal-kicker') : '',
            title: text('modal-title'),
            body: text('modal-body'),
            lines: [...document.querySelectorAll('#modal-lines li')].map((li) => li.textContent),
            primary: visible('modal-primary') ? text('modal-primary') : null,
            secondary: visible('modal-secondary') ? text('modal-secondary') : null,
            role: document.getElementById('modal-card').getAttribute('role'),
          };
        });
        assert.deepEqual(shown, {
          visible: true,
          kicker,
          title: state.modalTitle,
          body: state.modalBody,
          lines: state.modalLines,
          primary: state.primaryLabel,
          secondary: state.secondaryAction ? state.secondaryLabel : null,
          role: 'dialog',
        });

        await drain(game);
        await page.click('#modal-primary');
        assert.deepEqual(await drain(game), [state.primaryAction]);
        if (state.secondaryAction) {
          await page.click('#modal-secondary');
          assert.deepEqual(await drain(game), [state.secondaryAction]);
        }
      });
    });
  }

  test('Tab and Shift+Tab go round every page button and the canvas, and never reach the game', async () => {
    await withPage({}, async (game, page) => {
      const focusedId = () => page.evaluate(() => document.activeElement.id);
      // A canvas listener stands for the game: a Tab that reaches it is a key the game swallowed.
      await page.evaluate(() => {
        window.__tabsSeenByCanvas = 0;
        document.getElementById('canvas').addEventListener('keydown', (e) => {
          if (e.key === 'Tab') window.__tabsSeenByCanvas += 1;
        });
      });
      const round = async (key, count) => {
        const seen = [];
        for (let i = 0; i < count; i++) {
          await page.keyboard.press(key);
          seen.push(await focusedId());
        }
        return seen;
      };
      const screens = [
        { state: LEVEL_COMPLETE, order: ['modal-secondary', 'modal-primary', 'canvas'] },
        { state: GAME_COMPLETE, order: ['modal-primary', 'canvas'] },
        { state: MENU, order: ['start-button', 'guide-button', 'settings-button', 'canvas'] },
        { state: PLAYING, order: ['canvas', 'stop-button'], from: 'stop-button' },
      ];
      for (const { state, order } of screens) {
        await game.setState(state);
        await page.evaluate(() => window.__quilixGameUi.focusCanvas());
        const start = order.indexOf('canvas');
        const forward = [...order.slice(start + 1), ...order.slice(0, start + 1)];
        assert.deepEqual(await round('Tab', order.length), forward, 'Tab');
        const backward = [...forward].reverse().slice(1).concat('canvas');
        assert.deepEqual(await round('Shift+Tab', order.length), backward, 'Shift+Tab');
      }
      await game.setState(LEVEL_COMPLETE);
      await page.evaluate(() => window.__quilixGameUi.focusCanvas());
      await page.keyboard.press('Tab');
      await drain(game);
      await page.keyboard.press('Enter');
      assert.deepEqual(await drain(game), ['menu']);
      assert.equal(await page.evaluate(() => window.__tabsSeenByCanvas), 0);
    });
  });

  test('a dialog goes away with the payload that no longer has it', async () => {
    await withPage({}, async (game, page) => {
      await game.setState(LEVEL_COMPLETE);
      await game.setState(PLAYING);
      assert.equal(await isVisible(page, '#modal'), false);
      await game.setState(GAME_COMPLETE);
      assert.equal(await isVisible(page, '#modal-secondary'), false, 'the second button of an earlier dialog is gone');
    });
  });
});

describe('pointer blocking', () => {
  // Points in game pixels away from every page button.
  const points = [[80, 880], [720, 300], [1400, 500]];

  test('while blockPointer is true no press reaches the canvas; once false they do', async () => {
    await withPage({ hasTouch: true }, async (game, page) => {
      const cases = [
        { name: 'menu', state: MENU },
        { name: 'dialog', state: LEVEL_COMPLETE },
        { name: 'flag alone', state: { ...PLAYING, blockPointer: true } },
      ];
      for (const { name, state } of cases) {
        await game.setState(state);
        for (const [gx, gy] of points) {
          const p = await game.clientPoint(gx, gy);
          const hit = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.id, p);
          assert.notEqual(hit, 'canvas', `${name}: (${gx}, ${gy}) is covered`);
          await page.mouse.click(p.x, p.y);
          await page.touchscreen.tap(p.x, p.y);
        }
        assert.equal((await game.fake()).presses.length, 0, `${name}: the canvas saw no press`);
      }

      await game.setState(PLAYING);
      const p = await game.clientPoint(720, 500);
      await page.mouse.click(p.x, p.y);
      await page.touchscreen.tap(p.x, p.y);
      const kinds = (await game.fake()).presses.map((x) => x.kind);
      assert.deepEqual(kinds, ['mouse', 'touch']);
    });
  });
});

describe('legibility and access', () => {
  // Visible elements of the page's own chrome that hold text of their own.
  function chromeTexts(page) {
    return page.evaluate(() => {
      const scale = document.getElementById('canvas').getBoundingClientRect().width / 1440;
      const out = [];
      for (const el of document.querySelectorAll('body *')) {
        // The screen reader's unseen buttons over the canvas options show no text.
        if (el.closest('#blocks, .sr-only, .option-targets, noscript, script')) continue;
        const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
        if (!own || !el.checkVisibility()) continue;
        const cs = getComputedStyle(el);
        const backgrounds = [];
        for (let n = el; n; n = n.parentElement) {
          const bg = getComputedStyle(n).backgroundColor;
          backgrounds.push(bg);
          if (/^rgb\(/.test(bg)) break;
        }
        out.push({
          what: `${el.tagName.toLowerCase()}#${el.id || el.className} "${el.textContent.slice(0, 20)}"`,
          cssPx: parseFloat(cs.fontSize) * (el.closest('#layer') ? scale : 1),
          color: cs.color,
          backgrounds,
        });
      }
      return out;
    });
  }

  function buttons(page) {
    return page.evaluate(() => [...document.querySelectorAll('button')].filter((b) => b.checkVisibility() && !b.closest('.option-targets')).map((b) => {
      const r = b.getBoundingClientRect();
      return { id: b.id, width: r.width, height: r.height };
    }));
  }

  const screens = {
    menu: MENU,
    'question with toast': FEEDBACK,
    'level complete': LEVEL_COMPLETE,
    'game complete': GAME_COMPLETE,
  };

  for (const viewport of [{ width: 1440, height: 900 }, { width: 1024, height: 768 }, { width: 640, height: 400 }]) {
    test(`no page text under 24 px and no button under 44 px, ${viewport.width}x${viewport.height}`, async () => {
      await withPage({ viewport }, async (game, page) => {
        const check = async (screen) => {
          for (const t of await chromeTexts(page)) {
            assert.ok(t.cssPx >= 23.99, `${screen}: ${t.what} is ${t.cssPx.toFixed(1)} px`);
          }
          for (const b of await buttons(page)) {
            assert.ok(b.width >= 44 && b.height >= 44, `${screen}: button ${b.id} is ${b.width}x${b.height}`);
          }
        };
        await check('loading');
        for (const [screen, state] of Object.entries(screens)) {
          await game.setState(state);
          await check(screen);
        }
        await page.evaluate(() => window.Module.onAbort('test'));
        await check('failure');
      });
    });
  }

  function parseColor(text) {
    const m = /rgba?\(([^)]+)\)/.exec(text);
    const [r, g, b, a = 1] = m[1].split(',').map(Number);
    return { r, g, b, a };
  }
  function luminance({ r, g, b }) {
    const lin = (v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  }
  // The colour that shows behind an element: its translucent backgrounds laid over
  // the first opaque one, or over the canvas's background when there is none.
  function effectiveBackground(list) {
    let base = { r: 252, g: 248, b: 240, a: 1 };
    const layers = list.map(parseColor);
    const opaque = layers.findIndex((c) => c.a === 1);
    if (opaque >= 0) base = layers[opaque];
    for (let i = (opaque >= 0 ? opaque : layers.length) - 1; i >= 0; i--) {
      const c = layers[i];
      base = { r: c.r * c.a + base.r * (1 - c.a), g: c.g * c.a + base.g * (1 - c.a), b: c.b * c.a + base.b * (1 - c.a), a: 1 };
    }
    return base;
  }
  function contrast(fg, bg) {
    const [hi, lo] = [luminance(fg), luminance(bg)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  }

  test('every page text has a contrast of at least 4.5:1', async () => {
    await withPage({}, async (game, page) => {
      const check = async (screen) => {
        const texts = await chromeTexts(page);
        assert.ok(texts.length > 0, `${screen}: found texts`);
        for (const t of texts) {
          const ratio = contrast(parseColor(t.color), effectiveBackground(t.backgrounds));
          assert.ok(ratio >= 4.5, `${screen}: ${t.what} has contrast ${ratio.toFixed(2)}`);
        }
      };
      await check('loading');
      for (const [screen, state] of Object.entries(screens)) {
        await game.setState(state);
        await check(screen);
      }
      await page.evaluate(() => window.Module.onAbort('test'));
      await check('failure');
    });
  });

  test('keyboard focus on a page button is clearly outlined', async () => {
    await withPage({}, async (game, page) => {
      await game.setState(MENU);
      await page.evaluate(() => document.getElementById('canvas').focus());
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const el = document.activeElement;
        const cs = getComputedStyle(el);
        return { id: el.id, style: cs.outlineStyle, width: parseFloat(cs.outlineWidth), color: cs.outlineColor };
      });
      assert.equal(ring.id, 'start-button');
      assert.equal(ring.style, 'solid');
      assert.ok(ring.width >= 3, `outline ${ring.width} px`);
      assert.ok(contrast(parseColor(ring.color), { r: 252, g: 248, b: 240 }) >= 3, 'the ring stands out from the page');
    });
  });

  test('with reduced motion nothing animates or moves', async () => {
    const motion = (page) => page.evaluate(() => [
      document.querySelector('.toast-bubble'),
      document.getElementById('start-button'),
      document.querySelector('.spinner'),
    ].map((el) => {
      const cs = getComputedStyle(el);
      return { animation: cs.animationName, transition: cs.transitionDuration };
    }));
    const show = async (game) => {
      await game.setState({ ...FEEDBACK, menuVisible: true });
    };
    const normal = await withPage({}, async (game, page) => {
      await show(game);
      return motion(page);
    });
    assert.notEqual(normal[0].animation, 'none', 'the toast does move normally');
    assert.notEqual(normal[1].transition, '0s', 'the button does move normally');

    const reduced = await withPage({ reducedMotion: 'reduce' }, async (game, page) => {
      await show(game);
      return motion(page);
    });
    for (const m of reduced) {
      assert.equal(m.animation, 'none');
      assert.ok(m.transition.split(',').every((d) => parseFloat(d) === 0), `transition ${m.transition}`);
    }
  });

  test('the page is Korean and focusCanvas gives the canvas the keys', async () => {
    await withPage({}, async (game, page) => {
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'ko');
      const font = await page.evaluate(() => getComputedStyle(document.getElementById('menu-title')).fontFamily);
      assert.match(font, /Noto Sans CJK KR|Noto Sans KR|Apple SD Gothic Neo|Malgun Gothic/);

      await game.setState(MENU);
      await page.focus('#start-button');
      await page.evaluate(() => window.__quilixGameUi.focusCanvas());
      assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');

      // A focused page button that the next payload hides hands the keys to the canvas.
      await page.focus('#start-button');
      await game.setState(PLAYING);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    });
  });
});
