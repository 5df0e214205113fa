// The pack maker (maker.html) in the real browser build: a pack made from two photos, one
// taken sideways (EXIF orientation 6) and one larger than a pack keeps, saved as a .zip,
// imported into the game and played, both photos shown upright by the game's own loader.
// The same zip is then read by the desktop build's own loader (its test_packs program, from
// TALLOWEN_DESKTOP_BUILD or build/default), which must show both photos upright too.
// Skipped without a build (TALLOWEN_WEB_DIST, or build/web/dist, holding tallowen.wasm).
import { spawnSync } from 'node:child_process';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ANSWER_GUARD_MS, realDist, ROOT, serve, sharedSite, WEB_DIR } from './harness.mjs';

const dist = realDist();
const skip = dist ? false : 'no browser build (set TALLOWEN_WEB_DIST to a folder with tallowen.wasm)';

// The entries of a zip, read from its central directory: { name: Buffer }.
function unzip(bytes) {
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const entries = {};
  for (let i = 0; i < count; i++) {
    const method = bytes.readUInt16LE(at + 10);
    const size = bytes.readUInt32LE(at + 20);
    const nameLength = bytes.readUInt16LE(at + 28);
    const extra = bytes.readUInt16LE(at + 30);
    const comment = bytes.readUInt16LE(at + 32);
    const offset = bytes.readUInt32LE(at + 42);
    const name = bytes.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    assert.equal(method, 0, `${name} is stored`);
    const dataAt = offset + 30 + bytes.readUInt16LE(offset + 26) + bytes.readUInt16LE(offset + 28);
    entries[name] = bytes.subarray(dataAt, dataAt + size);
    at += 46 + nameLength + extra + comment;
  }
  return entries;
}

// A JPEG's size from its frame header, and whether it holds an EXIF block.
function jpegFacts(bytes) {
  let at = 2;
  let exif = false;
  while (at < bytes.length) {
    const marker = bytes[at + 1];
    const length = bytes.readUInt16BE(at + 2);
    if (marker === 0xe1 && bytes.subarray(at + 4, at + 8).toString('latin1') === 'Exif') exif = true;
    if (marker >= 0xc0 && marker <= 0xc2) {
      return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7), exif };
    }
    at += 2 + length;
  }
  throw new Error('no frame header');
}

// Two photos the page's canvas encodes as JPEG. "sideways": stored 200 x 300 with red on
// the left and blue on the right, and an EXIF orientation of 6 (turn 90 degrees clockwise to
// show), so upright it is 300 x 200, red over blue. "large": 2400 x 1200, green over blue.
async function photos(page) {
  const made = await page.evaluate(async () => {
    const jpeg = async (w, h, paint) => {
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      paint(canvas.getContext('2d'));
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.95));
      return Array.from(new Uint8Array(await blob.arrayBuffer()));
    };
    const sideways = await jpeg(200, 300, (c) => {
      c.fillStyle = '#ff0000';
      c.fillRect(0, 0, 100, 300);
      c.fillStyle = '#0000ff';
      c.fillRect(100, 0, 100, 300);
    });
    const large = await jpeg(2400, 1200, (c) => {
      c.fillStyle = '#00c000';
      c.fillRect(0, 0, 2400, 600);
      c.fillStyle = '#0000ff';
      c.fillRect(0, 600, 2400, 600);
    });
    return { sideways, large };
  });
  // An APP1 block right after the start marker: Exif, a big-endian TIFF header, one entry
  // (0x0112 orientation, a SHORT, 6).
  const tiff = Buffer.from([0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0,
    0, 0, 0, 0, 0, 0]);
  const body = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const app1 = Buffer.concat([Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff]), body]);
  const sideways = Buffer.from(made.sideways);
  return {
    sideways: Buffer.concat([sideways.subarray(0, 2), app1, sideways.subarray(2)]),
    large: Buffer.from(made.large),
  };
}

function tempFile(name, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tallowen-maker-'));
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// Where the picture on the game's board shows each colour: the rows and columns of its
// pixels, sampled every 4 game pixels.
function boardColours(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const { data } = context.getImageData(160, 130, 1120, 280);
    const spans = {};
    const note = (name, x, y) => {
      const s = spans[name] || (spans[name] = { minX: x, maxX: x, minY: y, maxY: y });
      s.minX = Math.min(s.minX, x);
      s.maxX = Math.max(s.maxX, x);
      s.minY = Math.min(s.minY, y);
      s.maxY = Math.max(s.maxY, y);
    };
    for (let y = 0; y < 280; y += 4) {
      for (let x = 0; x < 1120; x += 4) {
        const i = (y * 1120 + x) * 4;
        const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
        if (r > 200 && g < 60 && b < 60) note('red', x, y);
        if (b > 200 && r < 60 && g < 60) note('blue', x, y);
        if (g > 150 && r < 60 && b < 60) note('green', x, y);
      }
    }
    return spans;
  });
}

async function fillQuestion(page, { photo = null, prompt = '', answers }) {
  if (photo) {
    await page.setInputFiles('#photo-file', photo);
    await page.waitForSelector('#photo-clear:not([hidden])');
  }
  await page.fill('#prompt', prompt);
  for (let i = 0; i < 4; i++) await page.fill(`#answer-${i + 1}`, answers[i] || '');
}

const DESKTOP_TESTS = path.join(process.env.TALLOWEN_DESKTOP_BUILD || path.join(ROOT, 'build', 'default'), 'tests',
  'test_packs');

describe('the pack maker', { skip }, () => {
  const site = sharedSite({ serveSite: () => serve({ roots: [dist, WEB_DIR] }), defaults: { timeout: 15000 } });
  const { withGame } = site;

  test('a pack of two photos, one sideways, is saved upright and plays upright in both builds', async (t) => {
    await withGame({}, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      const pictures = await photos(page);
      const maker = await game.context.newPage();
      await maker.goto(new URL('maker.html', site.server.url).href);
      await maker.fill('#pack-title', '손주 사진');

      // The form holds the loader's rules: a wrong answer equal to the right one is refused.
      await fillQuestion(maker, { prompt: '이 꽃 이름은?', answers: ['진달래', '진달래'] });
      await maker.click('#add-question');
      assert.equal(await maker.textContent('#form-message'), '정답이 틀린 답과 같습니다.');

      await fillQuestion(maker, { photo: tempFile('옆으로.jpg', pictures.sideways), answers: ['고향 집', '학교', '시장'] });
      // The preview shows the sideways photo upright: red over blue.
      const preview = await maker.evaluate(() => {
        const c = document.getElementById('preview-photo');
        const d = c.getContext('2d');
        const at = (x, y) => Array.from(d.getImageData(x, y, 1, 1).data.slice(0, 3));
        return { top: at(c.width / 2, Math.round(c.height * 0.3)), bottom: at(c.width / 2, Math.round(c.height * 0.7)) };
      });
      assert.ok(preview.top[0] > 200 && preview.top[2] < 60, `preview top ${preview.top}`);
      assert.ok(preview.bottom[2] > 200 && preview.bottom[0] < 60, `preview bottom ${preview.bottom}`);
      await maker.click('#add-question');
      await fillQuestion(maker, { photo: tempFile('큰 사진.jpg', pictures.large), prompt: '어디에서 찍은 사진인가요?',
        answers: ['바닷가', '산', '들판', '강가'] });
      await maker.click('#add-question');
      for (const [prompt, answers] of [['결혼한 해는 언제인가요?', ['1968년', '1972년']],
        ['첫 손주 이름은 무엇인가요?', ['민준', '서준', '지호']],
        ['지울 문제', ['가', '나']],
        ['좋아하던 노래는 무엇인가요?', ['동백 아가씨', '목포의 눈물']]]) {
        await fillQuestion(maker, { prompt, answers });
        await maker.click('#add-question');
      }
      assert.equal(await maker.textContent('#question-count'), '6개');
      await maker.click('#question-list li:nth-child(5) button[aria-label="5번 문제 지우기"]');
      await maker.click('#question-list li:nth-child(2) button[aria-label="2번 문제 위로 옮기기"]');
      assert.equal(await maker.textContent('#question-count'), '5개');
      assert.match(await maker.textContent('#question-list li:nth-child(1)'), /^1\. 어디에서 찍은 사진인가요\?/);

      const [download] = await Promise.all([maker.waitForEvent('download'), maker.click('#save-zip')]);
      assert.equal(download.suggestedFilename(), '손주 사진.zip');
      const zipPath = await download.path();
      const entries = unzip(fs.readFileSync(zipPath));
      assert.deepEqual(Object.keys(entries).sort(), ['pack.toml', 'photos/1.jpg', 'photos/2.jpg']);
      const toml = entries['pack.toml'].toString('utf8');
      assert.doesNotMatch(toml, /지울 문제/);
      assert.match(toml, /prompt = "어디에서 찍은 사진인가요\?"\nanswer = "바닷가"\nwrong = \["산", "들판", "강가"\]\nimage = "photos\/1\.jpg"/);
      assert.deepEqual(jpegFacts(entries['photos/1.jpg']), { width: 1600, height: 800, exif: false });
      assert.deepEqual(jpegFacts(entries['photos/2.jpg']), { width: 300, height: 200, exif: false });
      await maker.close();

      // Into the game, alone: the level asks all five, and both photos come out upright.
      const named = tempFile('손주 사진.zip', fs.readFileSync(zipPath));
      // The desktop build's own loader reads the same zip and shows both photos upright.
      if (fs.existsSync(DESKTOP_TESTS)) {
        const run = spawnSync(DESKTOP_TESTS, ['--gtest_filter=MakerPack.*'], {
          env: { ...process.env, TALLOWEN_MAKER_PACK: named, SDL_VIDEODRIVER: 'dummy' },
          encoding: 'utf8',
        });
        assert.equal(run.status, 0, run.stdout + run.stderr);
        assert.match(run.stdout, /\[ {7}OK \] MakerPack\./, 'the desktop check ran rather than skipped');
      } else {
        t.diagnostic(`the desktop check is left out: no ${DESKTOP_TESTS}`);
      }
      await page.hover('#settings-button');
      await page.mouse.down();
      await page.waitForSelector('#settings:not([hidden])', { timeout: 5000 });
      await page.mouse.up();
      await page.setInputFiles('#packs-file', named);
      await page.locator('#packs-list li[data-pack="손주 사진.zip"]').waitFor();
      assert.match(await page.textContent('#packs-message'), /문제 5개/);
      await page.uncheck('#packs-builtin');
      await page.click('#settings-cancel');
      await page.click('#start-button');
      await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 1, { timeout: 15000 });
      await game.waitForCanvasOpen();
      const seen = {};
      for (let q = 1; q <= 5; q++) {
        await page.waitForTimeout(100);
        const spans = await boardColours(page);
        if (spans.red) seen.sideways = spans;
        if (spans.green) seen.large = spans;
        await page.waitForTimeout(ANSWER_GUARD_MS);
        await page.keyboard.press('Space');
        await game.waitForState(q < 5 ? (s) => s.hudVisible && s.leftLines[1] === `문항 ${q + 1} / 5` && s.toastText === ''
          : (s) => s.modalVisible, { what: `what follows answer ${q}` });
      }
      assert.ok(seen.sideways && seen.large, `both photos shown: ${JSON.stringify(seen)}`);
      const { red, blue } = seen.sideways;
      assert.ok(red.maxY < blue.minY, `red over blue: ${JSON.stringify(seen.sideways)}`);
      assert.ok(red.maxX - red.minX > red.maxY - red.minY, 'the sideways photo is wider than tall once upright');
      assert.ok(seen.large.green.maxY < seen.large.blue.minY, `green over blue: ${JSON.stringify(seen.large)}`);
    });
  });

});
