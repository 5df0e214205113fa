// The carer's look on the page: high contrast and large text, on a phone held upright, a
// laptop and a phone on its side. Every page text a quarter larger than without and
// 4.5:1 against what lies under it, every border 3:1, a thick focus ring, and nothing
// of the page outside the window or over anything else. The fake game is paused: each
// test hands the page its payloads itself.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { block, payload, sharedSite } from './harness.mjs';
import { GAME } from '../../web/js/game-data.js';

const { withPage } = sharedSite();

const LOOK = { high_contrast: 'on', text_size: 'large' };
const VIEWPORTS = [{ width: 390, height: 844 }, { width: 1366, height: 768 }, { width: 568, height: 320 }];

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
const FEEDBACK = { ...PLAYING, toastText: '괜찮습니다. 천천히 떠올려 보세요.' };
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

// Each screen: its payload, and what else is opened on it.
const SCREENS = [
  ['menu', MENU, null],
  ['question with toast', FEEDBACK, null],
  ['level summary', LEVEL_COMPLETE, null],
  ['settings dialog', MENU, '#settings'],
];

// Opens the page's unseen dialog as its held button would.
async function show(game, page, state, opened) {
  await game.setState(state);
  if (opened) await page.evaluate((sel) => { document.querySelector(sel).hidden = false; }, opened);
  await page.waitForTimeout(250); // the toast fades in
}

async function withLook(options, settings, body) {
  return withPage(options, async (game, page) => {
    if (settings) {
      await page.evaluate((s) => localStorage.setItem('tallowen.settings', JSON.stringify(s)), settings);
      await page.reload();
      await page.waitForFunction(() => window.__fakeGame && window.__fakeGame.runtimeLog.includes('main'));
    }
    return body(game, page);
  });
}

// The page's visible texts (elements with text of their own, outside the game's blocks)
// and its visible buttons, each with its box, size, colours and the backgrounds under it.
// `scope`: only what lies in that element (a dialog over the rest).
function pageParts(page, scope = 'body') {
  return page.evaluate((scopeSelector) => {
    const seen = (el) => el.checkVisibility({ visibilityProperty: true, opacityProperty: true });
    const backgroundsOf = (start) => {
      const list = [];
      for (let n = start; n; n = n.parentElement) {
        const bg = getComputedStyle(n).backgroundColor;
        list.push(bg);
        if (/^rgb\(/.test(bg)) break;
      }
      return list;
    };
    // Whether the element lies in a box that scrolls what does not fit.
    const scrolled = (el) => {
      for (let n = el.parentElement; n; n = n.parentElement) {
        const cs = getComputedStyle(n);
        if (/(auto|scroll)/.test(cs.overflowY) && n.scrollHeight > n.clientHeight + 1) return true;
      }
      return false;
    };
    const out = [];
    let index = 0;
    for (const el of document.querySelector(scopeSelector).querySelectorAll('*')) {
      if (el.closest('#blocks, .sr-only, .option-targets, noscript, script, svg')) continue;
      const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
      const button = el.tagName === 'BUTTON' || el.tagName === 'SELECT';
      if ((!own && !button) || !seen(el)) continue;
      const cs = getComputedStyle(el);
      const r = el.getBoundingClientRect();
      out.push({
        key: `${index++} ${el.tagName.toLowerCase()}#${el.id || el.className} "${el.textContent.trim().slice(0, 16)}"`,
        id: el.id,
        own,
        button,
        inButton: !!el.parentElement.closest('button, select'),
        toast: !!el.closest('#toast'),
        fontSize: parseFloat(cs.fontSize),
        color: cs.color,
        backgrounds: backgroundsOf(el),
        border: parseFloat(cs.borderTopWidth) >= 2 && cs.borderTopStyle !== 'none' ? cs.borderTopColor : null,
        around: backgroundsOf(el.parentElement),
        box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
        scrolled: scrolled(el),
        cut: own && (el.scrollWidth > el.clientWidth + 1) && cs.overflowX !== 'visible',
      });
    }
    return { parts: out, width: innerWidth, height: innerHeight };
  }, scope);
}

function parseColor(text) {
  const m = /rgba?\(([^)]+)\)/.exec(text);
  const [r, g, b, a = 1] = m[1].split(',').map(Number);
  return { r, g, b, a };
}
function luminance({ r, g, b }) {
  const lin = (v) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}
// The colour behind an element: its translucent backgrounds over the first opaque one,
// or over the page's background.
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

const overlap = (a, b) => Math.max(0, Math.min(a.right, b.right) - Math.max(a.left, b.left))
  * Math.max(0, Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top));
const inside = (a, b) => a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5;

describe('high contrast and large text on the page', () => {
  for (const viewport of VIEWPORTS) {
    const size = `${viewport.width}x${viewport.height}`;
    test(`${size}: texts a quarter larger and dark, borders 3:1, each part whole, in the window and apart`, async () => {
      const plain = {};
      await withLook({ viewport }, null, async (game, page) => {
        for (const [screen, state, opened] of SCREENS) {
          await show(game, page, state, opened);
          plain[screen] = (await pageParts(page, opened || 'body')).parts;
        }
      });
      await withLook({ viewport }, LOOK, async (game, page) => {
        assert.deepEqual(await page.evaluate(() => [...document.documentElement.classList].sort()),
          ['high-contrast', 'large-text']);
        for (const [screen, state, opened] of SCREENS) {
          await show(game, page, state, opened);
          const { parts, width, height } = await pageParts(page, opened || 'body');
          const where = `${size} ${screen}`;
          const before = new Map(plain[screen].filter((p) => p.own).map((p) => [p.key, p.fontSize]));
          const texts = parts.filter((p) => p.own);
          assert.ok(texts.length >= 2, `${where}: found texts`);
          for (const t of texts) {
            const ratio = contrast(parseColor(t.color), effectiveBackground(t.backgrounds));
            assert.ok(ratio >= 4.5, `${where}: ${t.key} has contrast ${ratio.toFixed(2)}`);
            // The toast's words are fitted to its room: never under the large text's smallest size.
            if (t.toast) assert.ok(t.fontSize >= 30 - 0.01, `${where}: the toast's words are ${t.fontSize} px`);
            else if (before.has(t.key)) {
              assert.ok(t.fontSize >= 1.25 * before.get(t.key) - 0.05,
                `${where}: ${t.key} is ${t.fontSize} px, was ${before.get(t.key)} px`);
            }
            assert.ok(!t.cut, `${where}: the words of ${t.key} are cut`);
          }
          for (const p of parts.filter((q) => q.border)) {
            const ratio = contrast(parseColor(p.border), effectiveBackground(p.around));
            assert.ok(ratio >= 3, `${where}: the border of ${p.key} has contrast ${ratio.toFixed(2)}`);
          }
          const window = { left: 0, top: 0, right: width, bottom: height };
          // The parts that stand by themselves: buttons, and texts outside a button.
          const alone = parts.filter((p) => !p.inButton);
          for (const p of alone) {
            if (p.scrolled) {
              assert.ok(p.box.left >= -0.5 && p.box.right <= width + 0.5, `${where}: ${p.key} runs off the side`);
            } else {
              assert.ok(inside(p.box, window), `${where}: ${p.key} lies outside the window ${JSON.stringify(p.box)}`);
            }
          }
          for (let i = 0; i < alone.length; i++) {
            for (let j = i + 1; j < alone.length; j++) {
              const [a, b] = [alone[i], alone[j]];
              if (inside(a.box, b.box) || inside(b.box, a.box)) continue;
              assert.ok(overlap(a.box, b.box) <= 1, `${where}: ${a.key} and ${b.key} overlap`);
            }
          }
        }
      });
    });
  }

  test('the keyboard ring on the page is thick and dark', async () => {
    await withLook({}, LOOK, async (game, page) => {
      await game.setState(MENU);
      await page.evaluate(() => document.getElementById('canvas').focus());
      await page.keyboard.press('Tab');
      const ring = await page.evaluate(() => {
        const cs = getComputedStyle(document.activeElement);
        return { id: document.activeElement.id, width: parseFloat(cs.outlineWidth), color: cs.outlineColor };
      });
      assert.equal(ring.id, 'start-button');
      assert.ok(ring.width >= 6, `outline ${ring.width} px`);
      assert.ok(contrast(parseColor(ring.color), { r: 252, g: 248, b: 240 }) >= 7, `the ring ${ring.color}`);
    });
  });

  // With large text the game's options grow and reach further down the game screen: the
  // stage shows them to the lowest the game lays out.
  test('large text: the stage shows the lowest option whole', async () => {
    const bottom = GAME.largeTextOption.bottom;
    const lowest = block(160, bottom - GAME.largeTextOption.height, 1120, GAME.largeTextOption.height, '불을 피우는 데');
    for (const settings of [null, LOOK]) {
      await withLook({ viewport: { width: 1440, height: 900 } }, settings, async (game, page) => {
        await game.setState({ ...PLAYING, contentBlocks: [PLAYING.contentBlocks[0], lowest] });
        const seen = await page.evaluate(() => {
          const c = document.getElementById('canvas').getBoundingClientRect();
          const s = document.getElementById('stage').getBoundingClientRect();
          return { scale: c.height / 900, canvasTop: c.top, stageBottom: s.bottom };
        });
        const shown = seen.stageBottom >= seen.canvasTop + bottom * seen.scale - 0.5;
        assert.equal(shown, settings !== null, `${settings ? 'large' : 'normal'} text: the stage ends at `
          + `${seen.stageBottom}, the option at ${seen.canvasTop + bottom * seen.scale}`);
      });
    }
  });
});
