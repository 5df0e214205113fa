/*
 * The question packs the carer imported, kept in this browser: each .zip's bytes in
 * IndexedDB (database PACK_DB, store PACK_STORE, under its file name), so they are there
 * offline and after a reload; which packs play, and whether the built-in questions join
 * them, in localStorage.
 */
const PACK_DB = 'tallowen-packs';
const PACK_STORE = 'zips';
const PACK_DB_VERSION = 1;
const CHOICE_KEY = 'tallowen.packs';

let opened = null;

function openDb() {
  if (opened) return opened;
  opened = new Promise((resolve, reject) => {
    if (!window.indexedDB) {
      reject(new Error('no IndexedDB'));
      return;
    }
    const request = window.indexedDB.open(PACK_DB, PACK_DB_VERSION);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(PACK_STORE)) {
        request.result.createObjectStore(PACK_STORE, { keyPath: 'name' });
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('blocked'));
  });
  opened.catch(() => {
    opened = null;
  });
  return opened;
}

function run(mode, act) {
  return openDb().then((db) => new Promise((resolve, reject) => {
    const transaction = db.transaction(PACK_STORE, mode);
    const result = act(transaction.objectStore(PACK_STORE));
    transaction.oncomplete = () => resolve(result.result);
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error || new Error('aborted'));
  }));
}

// Every stored pack as { name, bytes } (bytes a Uint8Array).
export const storedPacks = () => run('readonly', (store) => store.getAll())
  .then((rows) => (Array.isArray(rows) ? rows : [])
    .filter((row) => row && typeof row.name === 'string' && row.bytes instanceof ArrayBuffer)
    .map((row) => ({ name: row.name, bytes: new Uint8Array(row.bytes) })));

export const storePack = (name, bytes) => run('readwrite', (store) => store.put({
  name, bytes: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
}));

export const removeStoredPack = (name) => run('readwrite', (store) => store.delete(name));

// { on: [names], builtin: true|false }: which packs play. Nothing stored: none, with the
// built-in questions.
export function packChoice() {
  let raw = null;
  try {
    raw = JSON.parse(window.localStorage.getItem(CHOICE_KEY) || 'null');
  } catch {
    raw = null;
  }
  const on = raw && Array.isArray(raw.on) ? raw.on.filter((name) => typeof name === 'string') : [];
  return { on: Array.from(new Set(on)), builtin: !(raw && raw.builtin === false) };
}

// True when the browser kept the choice.
export function storePackChoice(choice) {
  try {
    window.localStorage.setItem(CHOICE_KEY, JSON.stringify({ on: choice.on, builtin: choice.builtin }));
    return true;
  } catch {
    return false;
  }
}
