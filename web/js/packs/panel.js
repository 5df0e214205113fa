/*
 * The question packs on the page: the list in the settings dialog (the theme packs that
 * come with the game, then the carer's own), each with on/off and, for the carer's own, a
 * way to remove it; "꾸러미 불러오기" and a .zip dropped anywhere on the page import one.
 *
 * The game itself reads every pack: an imported .zip is written into its file system
 * (PACK_DIR) and the game's list says what it holds, or why it was left out. The page only
 * keeps the bytes (store.js) and says which packs play (Module.tallowenPacks, read by the
 * game whenever a new game starts).
 */
import { byId } from '../dom.js';
import { packChoice, removeStoredPack, storedPacks, storePack, storePackChoice } from './store.js';

const PACK_DIR = '/packs';
const PACK_LOAD_TIMEOUT_MS = 4000;
const DEPENDENCY = 'question-packs';
// The largest pack the game reads; a larger file is refused before it is read or kept.
const PACK_MAX_BYTES = 50 * 1024 * 1024;

const list = byId('packs-list');
const builtin = byId('packs-builtin');
const importButton = byId('packs-import');
const fileInput = byId('packs-file');
const message = byId('packs-message');
const notice = byId('packs-notice');
const settingsDialog = byId('settings');

let game = { packsJson: () => null, forget: () => {}, fs: () => null };
let chosenListener = () => {};
let choice = packChoice();
// The game's list once it has given one; null before.
let shelf = null;

// What the page needs of the game: its list of packs as JSON text (or null), `forget(name)`,
// and its file system.
export function usePackGame(given) {
  game = given;
}

// `listener(choice)` is told the packs that play ({ on, builtin }) at once and on every change.
export function onPackChoice(listener) {
  chosenListener = listener;
  listener(choice);
}

function say(text) {
  message.textContent = text;
  if (notice && settingsDialog && settingsDialog.hidden) {
    notice.textContent = text;
    notice.hidden = text === '';
  }
}

function choose(next) {
  choice = next;
  chosenListener(choice);
  if (!storePackChoice(choice)) {
    say('꾸러미 선택을 이 브라우저에 저장하지 못했습니다. 이 페이지를 닫거나 새로 고치기 전까지만 적용됩니다.');
  }
}

function writeIntoGame(name, bytes) {
  const fs = game.fs();
  if (!fs) return false;
  try {
    try {
      fs.mkdir(PACK_DIR);
    } catch {
      // Already there.
    }
    fs.writeFile(`${PACK_DIR}/${name}`, bytes);
    game.forget(name);
    return true;
  } catch {
    return false;
  }
}

function removeFromGame(name) {
  const fs = game.fs();
  try {
    if (fs) fs.unlink(`${PACK_DIR}/${name}`);
  } catch {
    // Not there.
  }
  game.forget(name);
}

function readShelf() {
  const text = game.packsJson();
  if (text === null) return null;
  try {
    const packs = JSON.parse(text);
    return Array.isArray(packs) ? packs : null;
  } catch {
    return null;
  }
}

function packItem(pack) {
  const item = document.createElement('li');
  item.className = 'pack';
  item.dataset.pack = pack.name;
  const label = document.createElement('label');
  label.className = 'pack-name';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = pack.problem === '' && choice.on.includes(pack.name);
  box.disabled = pack.problem !== '';
  box.addEventListener('change', () => {
    const on = choice.on.filter((name) => name !== pack.name);
    if (box.checked) on.push(pack.name);
    choose({ on, builtin: choice.builtin });
  });
  const title = document.createElement('span');
  title.textContent = pack.title || pack.name;
  label.append(box, title);
  item.appendChild(label);
  const about = document.createElement('p');
  about.className = 'pack-about';
  if (pack.problem !== '') {
    about.classList.add('pack-problem');
    about.textContent = `빼 두었습니다: ${pack.problem}`;
  } else {
    about.textContent = [pack.description, `문제 ${pack.questions}개`].filter((t) => t).join(' · ');
  }
  item.appendChild(about);
  for (const warning of pack.warnings || []) {
    const line = document.createElement('p');
    line.className = 'pack-about';
    line.textContent = warning;
    item.appendChild(line);
  }
  if (!pack.shipped) {
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'button button-quiet pack-remove';
    remove.textContent = '지우기';
    remove.setAttribute('aria-label', `${pack.title || pack.name} 지우기`);
    remove.addEventListener('click', () => {
      // A stray tap removes nothing: the first press asks for a second.
      if (remove.dataset.asked !== 'yes') {
        remove.dataset.asked = 'yes';
        remove.textContent = '한 번 더 누르면 지웁니다';
        return;
      }
      removePack(pack);
    });
    item.appendChild(remove);
  }
  return item;
}

// Draws the list from the game's own reading of every pack.
export function refreshPacks() {
  const packs = readShelf();
  if (packs === null) {
    list.replaceChildren();
    const waiting = document.createElement('li');
    waiting.className = 'pack-about';
    waiting.textContent = '게임을 다 불러오면 꾸러미 목록이 보입니다.';
    list.appendChild(waiting);
    return;
  }
  shelf = packs;
  // A pack that is gone plays no more.
  const known = choice.on.filter((name) => packs.some((pack) => pack.name === name));
  if (known.length !== choice.on.length) choose({ on: known, builtin: choice.builtin });
  list.replaceChildren(...packs.map(packItem));
  builtin.checked = choice.builtin;
}

function removePack(pack) {
  removeFromGame(pack.name);
  choose({ on: choice.on.filter((name) => name !== pack.name), builtin: choice.builtin });
  refreshPacks();
  if (importButton) importButton.focus();
  removeStoredPack(pack.name).then(() => {
    say(`"${pack.title || pack.name}" 꾸러미를 지웠습니다.`);
  }, () => {
    say(`"${pack.title || pack.name}" 꾸러미를 이 브라우저에서 지우지 못했습니다. 다시 불러오면 또 보입니다.`);
  });
}

// A file's name as the pack's name: no control characters, no folder.
const cleanName = (name) => Array.from(String(name))
  .filter((c) => c.charCodeAt(0) > 0x1f && c.charCodeAt(0) !== 0x7f && c !== '/' && c !== '\\').join('').slice(0, 200);

async function importFile(file) {
  const name = cleanName(file.name);
  if (!/\.zip$/i.test(name) || name.length <= 4) {
    say(`${name}: zip 파일이 아닙니다. 꾸러미는 .zip 파일로 불러와 주세요.`);
    return;
  }
  if (file.size > PACK_MAX_BYTES) {
    say(`${name}: 꾸러미가 50MB보다 큽니다`);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    say(`${name}: 파일을 읽지 못했습니다.`);
    return;
  }
  if (!writeIntoGame(name, bytes)) {
    say('게임을 다 불러온 뒤에 다시 불러와 주세요.');
    return;
  }
  let kept = true;
  try {
    await storePack(name, bytes);
  } catch {
    kept = false;
  }
  refreshPacks();
  const pack = (shelf || []).find((p) => p.name === name);
  if (!pack) {
    say(`${name}: 꾸러미를 읽지 못했습니다.`);
    return;
  }
  let text;
  if (pack.problem !== '') {
    text = `꾸러미를 빼 두었습니다: ${pack.problem}`;
  } else {
    // A pack just imported is meant to play.
    if (!choice.on.includes(name)) choose({ on: [...choice.on, name], builtin: choice.builtin });
    refreshPacks();
    text = `"${pack.title || name}" 꾸러미를 불러와 켜 두었습니다 (문제 ${pack.questions}개). 다음 게임부터 나옵니다.`;
  }
  if (!kept) text += ' 이 브라우저에 저장하지 못해서 이 페이지를 닫으면 없어집니다.';
  say(text);
}

async function importFiles(files) {
  for (const file of Array.from(files || [])) await importFile(file);
}

// Called before the game starts (emscripten's preRun): the stored packs are written into
// its file system first, but a storage that answers late or never keeps no game waiting.
export function loadPacks(addDependency, removeDependency) {
  let released = false;
  const release = () => {
    if (released) return;
    released = true;
    if (removeDependency) removeDependency(DEPENDENCY);
  };
  if (addDependency) addDependency(DEPENDENCY);
  const timer = setTimeout(release, PACK_LOAD_TIMEOUT_MS);
  storedPacks().then((packs) => {
    for (const pack of packs) writeIntoGame(cleanName(pack.name), pack.bytes);
    // Written after the game started: the list shows them now.
    if (released) refreshPacks();
  }, () => {
    say('저장해 둔 꾸러미를 이 브라우저에서 읽지 못했습니다.');
  }).finally(() => {
    clearTimeout(timer);
    release();
  });
}

export function installPacks() {
  if (!list) return;
  refreshPacks();
  builtin.addEventListener('change', () => choose({ on: choice.on, builtin: builtin.checked }));
  importButton.addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    const files = Array.from(fileInput.files || []);
    fileInput.value = '';
    importFiles(files);
  });
  const carriesFiles = (event) => !!event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    importFiles(event.dataTransfer.files);
  });
}
