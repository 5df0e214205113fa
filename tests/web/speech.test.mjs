// Reading aloud in the page: the browser's speechSynthesis stubbed with a chosen voice
// list, the voice picked for the game's texts with ko-KR on every utterance, or the
// "다시 듣기" button hidden and the settings dialog saying why. Runs on the fake game.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, openGame, openPausedGame, payload, realDist, serve, sharedSite, WEB_DIR } from './harness.mjs';
import { WORDS } from '../../web/js/game-data.js';

const NO_VOICE = '이 컴퓨터에 한국어 음성이 없습니다';
const asking = payload({ hudVisible: true, leftLines: ['1단계'], repeatButton: true });

// Before the page's scripts: a speechSynthesis that keeps what it is asked to say, with
// `voices` (more may come later through window.__speech.setVoices) and navigator.onLine.
function stubSpeech([voices, online]) {
  const spoken = [];
  const target = new EventTarget();
  let list = voices;
  const synth = {
    speaking: false,
    pending: false,
    getVoices: () => list,
    speak: (u) => spoken.push({ text: u.text, lang: u.lang, voice: u.voice ? u.voice.name : null, rate: u.rate }),
    cancel: () => spoken.push('cancel'),
    addEventListener: (...a) => target.addEventListener(...a),
  };
  class Utterance {
    constructor(text) {
      this.text = text;
      this.lang = '';
      this.voice = null;
      this.rate = 1;
    }
  }
  Object.defineProperty(window, 'speechSynthesis', { value: synth, configurable: true });
  Object.defineProperty(window, 'SpeechSynthesisUtterance', { value: Utterance, configurable: true });
  Object.defineProperty(Navigator.prototype, 'onLine', { get: () => online, configurable: true });
  window.__speech = {
    spoken,
    setVoices(next) {
      list = next;
      target.dispatchEvent(new Event('voiceschanged'));
    },
  };
}

async function withVoices(voices, online, body) {
  const context = await site.browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'ko-KR' });
  await context.addInitScript(stubSpeech, [voices, online]);
  const game = await openPausedGame(site.browser, site.server.url, { context });
  try {
    return await body(game, game.page);
  } finally {
    await context.close();
  }
}

const speak = (page, texts, cutOff = true) =>
  page.evaluate(([t, c]) => {
    window.Module.tallowenSpeak(JSON.stringify(t), c, 1.1);
    return window.__speech.spoken.slice();
  }, [texts, cutOff]);

const visible = (page, selector) => page.$eval(selector, (e) => !e.hidden && e.getClientRects().length > 0);

const site = sharedSite();

describe('reading aloud in the page', () => {
  const local = { name: '로컬 한국어', lang: 'ko_KR', localService: true, default: false };
  const network = { name: '온라인 한국어', lang: 'ko-KR', localService: false, default: true };
  const english = { name: 'English', lang: 'en-US', localService: true, default: true };
  const cases = [
    { name: 'no voices at all', voices: [], online: true, voice: null },
    { name: 'English only', voices: [english], online: true, voice: null },
    { name: 'a ko_KR voice on this device', voices: [english, network, local], online: true, voice: local.name },
    { name: 'a ko-KR network voice while offline', voices: [english, network], online: false, voice: null },
    { name: 'a ko-KR network voice online', voices: [english, network], online: true, voice: network.name },
  ];
  for (const c of cases) {
    test(`${c.name}: ${c.voice ? 'that voice, in ko-KR' : 'the button hidden with the reason'}`, async () => {
      await withVoices(c.voices, c.online, async (game, page) => {
        await game.setState(asking);
        assert.equal(await page.evaluate(() => window.Module.tallowenHasVoice()), c.voice !== null);
        assert.equal(await visible(page, '#repeat-button'), c.voice !== null);
        const note = await page.$eval('#setting-read_aloud-note', (e) => ({ hidden: e.hidden, text: e.textContent }));
        assert.equal(note.text, NO_VOICE);
        assert.equal(note.hidden, c.voice !== null);
        const spoken = await speak(page, ['어릴 때 즐겨 먹던 간식은?', '1번, 뻥튀기']);
        if (c.voice === null) {
          assert.deepEqual(spoken, [], 'nothing is spoken, not even a cut-off');
          return;
        }
        assert.deepEqual(spoken, [
          'cancel',
          { text: '어릴 때 즐겨 먹던 간식은?', lang: 'ko-KR', voice: c.voice, rate: 1.1 },
          { text: '1번, 뻥튀기', lang: 'ko-KR', voice: c.voice, rate: 1.1 },
        ]);
      });
    });
  }

  test('a voice that comes later is taken, and the button follows the game\'s state', async () => {
    await withVoices([], true, async (game, page) => {
      await game.setState(asking);
      assert.equal(await visible(page, '#repeat-button'), false);
      await page.evaluate((v) => window.__speech.setVoices([v]), local);
      await eventually(() => visible(page, '#repeat-button'), { what: 'the button after voiceschanged' });
      assert.equal(await page.textContent('#repeat-button'), WORDS.readAloud.repeat);
      assert.equal(await page.$eval('#setting-read_aloud-note', (e) => e.hidden), true);
      // Pressed, it hands the game the repeat action; a state without the field hides it.
      await page.click('#repeat-button');
      assert.deepEqual(await game.consumeAction(), 'repeat');
      await game.setState(payload({ hudVisible: true, leftLines: ['1단계'] }));
      assert.equal(await visible(page, '#repeat-button'), false);
    });
  });

  test('a text of several sentences is read one sentence at a time, a sentence whole', async () => {
    await withVoices([local], true, async (game, page) => {
      const long = '오늘도 끝까지 잘하셨습니다. 옛날 생각이 많이 나셨지요? 다음 단계에서는 조금 더 어려운 문제가 나옵니다! 천천히 하셔도 됩니다.';
      const spoken = await speak(page, [long, '정답입니다.'], false);
      assert.deepEqual(spoken.map((u) => u.text), [
        '오늘도 끝까지 잘하셨습니다.',
        '옛날 생각이 많이 나셨지요?',
        '다음 단계에서는 조금 더 어려운 문제가 나옵니다!',
        '천천히 하셔도 됩니다.',
        '정답입니다.',
      ]);
      assert.ok(spoken.every((u) => u.lang === 'ko-KR'));
    });
  });
});

const dist = realDist();
const skip = dist ? false : 'no browser build (set TALLOWEN_WEB_DIST to a folder with tallowen.wasm)';

describe('reading aloud in the real game', { skip }, () => {
  const real = sharedSite({ serveSite: () => serve({ roots: [dist, WEB_DIR] }) });

  // The game started with `settings` stored and a Korean voice on the device.
  async function started(settings, body) {
    const context = await real.browser.newContext({ viewport: { width: 1440, height: 900 }, locale: 'ko-KR' });
    await context.addInitScript(stubSpeech, [[{ name: '한국어', lang: 'ko-KR', localService: true }], true]);
    await context.addInitScript((text) => localStorage.setItem('tallowen.settings', text), JSON.stringify(settings));
    const game = await openGame(real.browser, real.server.url, { context, timeout: 15000 });
    try {
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      await game.page.click('#start-button');
      const question = await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 1);
      return await body(game, game.page, question);
    } finally {
      await context.close();
    }
  }

  test('on: the question and its numbered options are spoken, and 다시 듣기 says them again', async () => {
    await started({ read_aloud: 'on' }, async (game, page, question) => {
      assert.equal(question.repeatButton, true);
      const said = () => page.evaluate(() => window.__speech.spoken.filter((u) => u !== 'cancel'));
      const first = await eventually(async () => {
        const s = await said();
        return s.some((u) => u.text.startsWith('1번, ')) ? s : null;
      }, { what: 'the question read aloud' });
      assert.ok(first.every((u) => u.lang === 'ko-KR' && u.voice === '한국어'));
      const options = first.filter((u) => /^\d번, /.test(u.text)).map((u) => u.text.replace(/^\d번, /, ''));
      assert.ok(options.length >= 3, JSON.stringify(first));
      for (const option of options) {
        assert.ok(question.contentBlocks.some((b) => b.text === option), `${option} is on the screen`);
      }
      await eventually(() => visible(page, '#repeat-button'), { what: 'the button' });
      await page.click('#repeat-button');
      await eventually(async () => (await said()).length >= 2 * first.length, { what: 'the question again' });
      const again = (await said()).slice(first.length);
      assert.deepEqual(again.map((u) => u.text), first.map((u) => u.text));
      assert.equal((await game.lastState()).toastText, '', 'it never answers');
    });
  });

  test('off: nothing is spoken and no state names the button', async () => {
    await started({}, async (game, page) => {
      await page.waitForTimeout(500);
      assert.deepEqual(await page.evaluate(() => window.__speech.spoken), []);
      assert.ok((await game.states()).every((s) => !('repeatButton' in s)));
      assert.equal(await visible(page, '#repeat-button'), false);
    });
  });
});
