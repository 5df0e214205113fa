// Question packs in the real browser build: a carer's .zip imported by the file picker and
// by a drop, kept over a reload, removed; a bad one listed with its message; a theme pack
// that comes with the game turned on. Skipped without a build (TALLOWEN_WEB_DIST, or
// build/web/dist, holding tallowen.wasm).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ANSWER_GUARD_MS, eventually, realDist, ROOT, serve, sharedSite, WEB_DIR } from './harness.mjs';

const dist = realDist();
const skip = dist ? false : 'no browser build (set TALLOWEN_WEB_DIST to a folder with tallowen.wasm)';

// ------------------------------------------------------------ a .zip, written here

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A zip of stored (uncompressed) entries: { name: Buffer | string }.
function zipOf(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, data] of Object.entries(entries)) {
    const body = Buffer.isBuffer(data) ? data : Buffer.from(data, 'utf8');
    const nameBytes = Buffer.from(name, 'utf8');
    const crc = crc32(body);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // names in UTF-8
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(body.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(body.length, 20);
    central.writeUInt32LE(body.length, 24);
    central.writeUInt16LE(nameBytes.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, body);
    centrals.push(central, nameBytes);
    offset += local.length + nameBytes.length + body.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Object.keys(entries).length, 8);
  end.writeUInt16LE(Object.keys(entries).length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// ------------------------------------------------------------ the fixture pack

// Four questions of text and one of a picture alone.
const PROMPTS = [
  '우리 집 강아지 이름은 무엇이었나요?',
  '첫 손주의 이름은 무엇인가요?',
  '결혼한 해는 언제인가요?',
  '젊을 때 즐겨 부르던 노래는 무엇인가요?',
];
// The picture: a magenta field, a colour no screen of the game has.
const MAGENTA = [255, 0, 255];

function fixtureToml() {
  const answers = [['바둑이', '누렁이', '흰둥이'], ['민준', '서준'], ['1968년', '1972년', '1965년'],
    ['동백 아가씨', '섬마을 선생님', '목포의 눈물'], ['고향 마을', '서울 시내', '바닷가']];
  let text = 'format = 1\ntitle = "우리 가족"\nauthor = "김보호"\ndescription = "우리 집 사진과 이야기"\n';
  [...PROMPTS, ''].forEach((prompt, i) => {
    const [answer, ...wrong] = answers[i];
    text += `\n[[question]]\nprompt = "${prompt}"\nanswer = "${answer}"\nwrong = [${wrong.map((w) => `"${w}"`).join(', ')}]\n`;
    if (prompt === '') text += 'image = "photos/사진.jpg"\n';
  });
  return text;
}

// Every prompt and answer of the pack.
const PACK_TEXTS = new Set(Array.from(fixtureToml().matchAll(/"([^"\n]*)"/g), (m) => m[1]).filter((t) => t));

// A picture the page's own canvas encodes: a photo's JPEG unless told.
async function magentaPicture(page, type = 'image/jpeg') {
  const base64 = await page.evaluate(async ([[r, g, b], kind]) => {
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 200;
    const context = canvas.getContext('2d');
    context.fillStyle = `rgb(${r}, ${g}, ${b})`;
    context.fillRect(0, 0, 320, 200);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, kind, 0.95));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = '';
    for (const byte of bytes) text += String.fromCharCode(byte);
    return btoa(text);
  }, [MAGENTA, type]);
  return Buffer.from(base64, 'base64');
}

function tempFile(name, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tallowen-packs-'));
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// The prompts of a theme pack, read from its pack.toml.
function themePrompts(folder) {
  const text = fs.readFileSync(path.join(ROOT, 'game', 'assets', 'packs', folder, 'pack.toml'), 'utf8');
  return Array.from(text.matchAll(/^prompt = "(.*)"$/gm), (m) => m[1]);
}

// ------------------------------------------------------------ the page

async function openSettings(page) {
  await page.hover('#settings-button');
  await page.mouse.down();
  await page.waitForSelector('#settings:not([hidden])', { timeout: 5000 });
  await page.mouse.up();
}

function packItem(page, name) {
  return page.locator(`#packs-list li[data-pack="${name}"]`);
}

// The prompt texts of the question boards the page was handed.
async function promptsShown(game) {
  const states = await game.states();
  return states.filter((s) => s.hudVisible).flatMap((s) => s.contentBlocks.map((b) => b.text));
}

async function startGame(game) {
  await game.page.click('#start-button');
  await game.waitForState((s) => s.hudVisible && s.contentBlocks.length > 1, { timeout: 15000 });
  await game.waitForCanvasOpen();
}

// The colour of the canvas at a point given in game pixels.
function canvasColour(page, x, y) {
  return page.evaluate(([gx, gy]) => {
    const canvas = document.getElementById('canvas');
    const probe = document.createElement('canvas');
    probe.width = 1;
    probe.height = 1;
    const context = probe.getContext('2d');
    context.drawImage(canvas, gx, gy, 1, 1, 0, 0, 1, 1);
    return Array.from(context.getImageData(0, 0, 1, 1).data.slice(0, 3));
  }, [x, y]);
}

// Whether some of the question board's middle shows the picture's colour.
async function pictureShown(page) {
  for (let x = 500; x <= 940; x += 40) {
    for (let y = 160; y <= 380; y += 20) {
      const [r, g, b] = await canvasColour(page, x, y);
      if (r > 230 && g < 30 && b > 230) return true;
    }
  }
  return false;
}

describe('question packs in the page', { skip }, () => {
  const site = sharedSite({ serveSite: () => serve({ roots: [dist, WEB_DIR] }), defaults: { timeout: 15000 } });
  const { withGame } = site;

  test('a pack imported by the file picker plays, shows its picture, stays after a reload, and goes', async () => {
    await withGame({}, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      const zip = zipOf({ 'pack.toml': fixtureToml(), 'photos/사진.jpg': await magentaPicture(page) });
      await openSettings(page);
      await page.setInputFiles('#packs-file', tempFile('가족.zip', zip));
      const item = packItem(page, '가족.zip');
      await item.waitFor();
      assert.match(await page.textContent('#packs-message'), /"우리 가족" 꾸러미를 불러와 켜 두었습니다 \(문제 5개\)/);
      assert.match(await item.textContent(), /우리 가족.*우리 집 사진과 이야기 · 문제 5개/);
      assert.equal(await item.locator('input[type=checkbox]').isChecked(), true);
      // Only the pack's questions: its five make a level.
      await page.uncheck('#packs-builtin');
      await page.click('#settings-cancel');

      await startGame(game);
      // The level asks all five, in some order: each answered, the picture looked for on each.
      let pictureSeen = false;
      for (let q = 1; q <= 5; q++) {
        if (!pictureSeen && await pictureShown(page)) {
          pictureSeen = true;
          const shots = process.env.TALLOWEN_WEB_SHOTS;
          if (shots) {
            fs.mkdirSync(shots, { recursive: true });
            await page.screenshot({ path: path.join(shots, 'pack-picture-question.png') });
          }
        }
        await page.waitForTimeout(ANSWER_GUARD_MS);
        await page.keyboard.press('Space');
        await game.waitForState(q < 5 ? (s) => s.hudVisible && s.leftLines[1] === `문항 ${q + 1} / 5` && s.toastText === ''
          : (s) => s.modalVisible, { what: `what follows answer ${q}` });
        await page.waitForTimeout(100);
      }
      assert.ok(pictureSeen, 'the pack\'s picture on the board');
      // The page was handed every prompt of the pack, and nothing but the pack's texts on the boards.
      const shown = await promptsShown(game);
      for (const prompt of PROMPTS) assert.ok(shown.includes(prompt), `${prompt} in ${JSON.stringify(shown)}`);
      for (const text of shown) assert.ok(PACK_TEXTS.has(text), `${text} is the pack's`);

      await page.reload();
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      await openSettings(page);
      await item.waitFor();
      assert.equal(await item.locator('input[type=checkbox]').isChecked(), true, 'still on after the reload');
      await page.click('#settings-cancel');
      await startGame(game);
      const again = await promptsShown(game);
      assert.ok(again.length > 0 && again.every((text) => PACK_TEXTS.has(text)), `the pack plays after a reload: ${again}`);

      await page.keyboard.press('Escape');
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      await openSettings(page);
      const remove = item.locator('.pack-remove');
      await remove.click();
      assert.equal(await item.count(), 1, 'one press asks again and removes nothing');
      await remove.click();
      await item.waitFor({ state: 'detached' });
      await eventually(async () => /꾸러미를 지웠습니다/.test(await page.textContent('#packs-message')),
        { what: 'the removal told' });
      await page.reload();
      await game.waitForState((s) => s.menuVisible, { timeout: 15000 });
      await openSettings(page);
      await packItem(page, 'salimsari').waitFor();
      assert.equal(await item.count(), 0, 'gone after a reload too');
    });
  });

  test('a bad zip and a file that is no zip are told in Korean, and the bad zip is listed', async () => {
    await withGame({}, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await openSettings(page);
      const bad = zipOf({ 'pack.toml': 'format = 1\ntitle = "틀린 꾸러미"\n\n[[question]]\nprompt = "물음"\n'
        + 'answer = "같음"\nwrong = ["같음"]\n' });
      await page.setInputFiles('#packs-file', tempFile('틀림.zip', bad));
      const item = packItem(page, '틀림.zip');
      await item.waitFor();
      assert.match(await item.textContent(), /빼 두었습니다: 틀림\.zip: pack\.toml: 1번 문제/);
      assert.equal(await item.locator('input[type=checkbox]').isDisabled(), true);
      assert.match(await page.textContent('#packs-message'), /^꾸러미를 빼 두었습니다: 틀림\.zip: /);

      await page.setInputFiles('#packs-file', tempFile('사진.jpg', Buffer.from('not a zip')));
      await eventually(async () => /사진\.jpg: zip 파일이 아닙니다/.test(await page.textContent('#packs-message')),
        { what: 'the file refused' });
      assert.equal(await packItem(page, '사진.jpg').count(), 0);
    });
  });

  test('a zip dropped on the menu is imported and said on the menu', async () => {
    await withGame({}, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await eventually(() => page.evaluate(() => typeof window.Module._tallowen_packs_json === 'function'),
        { what: 'the game loaded' });
      const zip = zipOf({
        'pack.toml': fixtureToml().replace('사진.jpg', '사진.png'), 'photos/사진.png': await magentaPicture(page, 'image/png'),
      });
      const transfer = await page.evaluateHandle((bytes) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array(bytes)], '끌어놓기.zip', { type: 'application/zip' }));
        return data;
      }, Array.from(zip));
      await page.dispatchEvent('#menu', 'dragover', { dataTransfer: transfer });
      await page.dispatchEvent('#menu', 'drop', { dataTransfer: transfer });
      await page.waitForSelector('#packs-notice:not([hidden])');
      assert.match(await page.textContent('#packs-notice'), /"우리 가족" 꾸러미를 불러와 켜 두었습니다/);
    });
  });

  test('a theme pack turned on plays its own questions', async () => {
    await withGame({}, async (game, page) => {
      await game.waitForState((s) => s.menuVisible);
      await openSettings(page);
      const item = packItem(page, 'salimsari');
      await item.waitFor();
      assert.match(await item.textContent(), /살림살이.*연탄, 곤로, 빨래판.*문제 \d+개/);
      assert.equal(await item.locator('.pack-remove').count(), 0, 'a theme pack cannot be removed');
      await item.locator('input[type=checkbox]').check();
      await page.uncheck('#packs-builtin');
      await page.click('#settings-cancel');
      await startGame(game);
      const prompts = themePrompts('salimsari');
      await page.waitForTimeout(ANSWER_GUARD_MS);
      const shown = await promptsShown(game);
      assert.ok(shown.some((text) => prompts.includes(text)), JSON.stringify(shown));
    });
  });
});
