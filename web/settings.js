/*
 * The carer's settings in the browser build: a dialog on the page's menu, kept in this
 * browser's localStorage. The game reads them (an object of setting key to value text)
 * whenever a new game starts; js/main.js hands them over, from currentSettings() at the
 * start and from every change. A stored value that does not parse is left out, so the
 * game uses its default for it.
 *
 * The dialog opens only when its button is held down for a while (finger, mouse, or Enter
 * or Space held), as the desktop's settings screen opens only when S is held: a player's
 * stray tap on the menu opens nothing, and only says how the dialog opens.
 *
 * The page's first script: the dialog works by itself, and the settings are read before
 * the game's script loads.
 */

import { GAME, SETTINGS, WORDS } from './js/game-data.js';

const STORAGE_KEY = 'tallowen.settings';
// The keys, their words, the range of seconds and the defaults are the game's own
// (js/game-data.js, made from its tables), the form of a number of seconds too.
const KEYS = Object.keys(SETTINGS);

function validValue(key, value) {
  const rule = SETTINGS[key];
  if (typeof value === 'number' && Number.isFinite(value)) value = String(value);
  if (!rule || typeof value !== 'string') return null;
  if (rule.words.includes(value)) return value;
  if (rule.kind !== 'seconds' || !new RegExp(rule.form).test(value)) return null;
  const seconds = Number(value);
  return seconds >= rule.min && seconds <= rule.max ? value : null;
}

// Only the keys and values the game takes; anything else that was stored is dropped.
function clean(raw) {
  const settings = {};
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return settings;
  for (const key of KEYS) {
    if (!Object.prototype.hasOwnProperty.call(raw, key)) continue;
    const value = validValue(key, raw[key]);
    if (value !== null) settings[key] = value;
  }
  return settings;
}

function load() {
  let text = null;
  try {
    text = window.localStorage.getItem(STORAGE_KEY);
  } catch {
    return {};
  }
  if (text === null) return {};
  try {
    return clean(JSON.parse(text));
  } catch {
    return {};
  }
}

// True when the browser kept them; the game takes them for this visit either way.
function store(settings) {
  try {
    window.localStorage.setItem(STORAGE_KEY, JSON.stringify(settings));
    return true;
  } catch {
    return false;
  }
}

let current = load();
const changeListeners = [];

// The page's own look follows the settings at once: darker inks and a strong focus ring
// with high_contrast, every page text a quarter larger with text_size = large. The game
// draws its screens so from the next game on.
function showLook(settings) {
  const root = document.documentElement;
  root.classList.toggle('high-contrast', settings.high_contrast === 'on');
  root.classList.toggle('large-text', settings.text_size === 'large');
}
showLook(current);

// The settings in force: those stored when the page opened, or the last ones saved.
export const currentSettings = () => current;

// `listener(settings)` is called with the settings each time they are saved.
export function onSettingsChange(listener) {
  changeListeners.push(listener);
}

// ---------------------------------------------------------------- the dialog

const byId = (id) => document.getElementById(id);

const dialog = byId('settings');
const form = byId('settings-card');
const openButton = byId('settings-button');
const cancelButton = byId('settings-cancel');
const fullscreenButton = byId('settings-fullscreen');
const message = byId('settings-message');
const hint = byId('settings-hint');

const field = (key) => byId(`setting-${key}`);

// Each setting's label and its options' words, as the desktop settings screen has them;
// the mark "(기본)" goes on the value the game takes when nothing is chosen.
function nameTheChoices() {
  const words = WORDS.settings;
  for (const key of KEYS) {
    const select = field(key);
    if (!select) continue;
    const label = select.closest('label')?.querySelector('span');
    if (label && words.labels[key]) label.textContent = words.labels[key];
    for (const option of select.options) {
      const choice = SETTINGS[key].kind === 'choice' && words.choices[key] ? words.choices[key][option.value] : '';
      if (choice) {
        option.textContent = choice + (option.value === SETTINGS[key].default ? words.defaultMark : '');
      } else if (SETTINGS[key].kind === 'switch' && (option.value === 'on' || option.value === 'off')) {
        option.textContent = words[option.value] + (option.value === SETTINGS[key].default ? words.defaultMark : '');
      } else if (option.value === '') {
        option.textContent = `${SETTINGS[key].default}초${words.defaultMark}`;
      } else if (option.value === 'touch') {
        option.textContent = words.untilPress;
      }
    }
  }
}

// Puts a value on its select, adding an option for a number of seconds the list lacks.
function show(key, value) {
  const select = field(key);
  if (!select) return;
  if (SETTINGS[key].kind === 'seconds' && value !== undefined && !SETTINGS[key].words.includes(value)) {
    const known = Array.from(select.options).some((o) => o.value === value);
    if (!known) {
      const option = document.createElement('option');
      option.value = value;
      option.textContent = `${value}초`;
      select.insertBefore(option, select.options[select.options.length - 1]);
    }
  }
  // Nothing stored: the game's own length of the feedback, or the switch's default.
  select.value = value === undefined ? (SETTINGS[key].kind === 'seconds' ? '' : SETTINGS[key].default) : value;
}

function open() {
  if (hint) hint.hidden = true;
  for (const key of KEYS) show(key, current[key]);
  message.textContent = '';
  fullscreenButton.hidden = !(document.documentElement.requestFullscreen || document.fullscreenEnabled);
  dialog.hidden = false;
  field(KEYS[0]).focus();
}

function close() {
  dialog.hidden = true;
  openButton.focus();
}

function save(event) {
  event.preventDefault();
  const settings = {};
  for (const key of KEYS) {
    const select = field(key);
    const value = select ? validValue(key, select.value) : null;
    // The default is left out, so a later change of the game's default reaches this browser too.
    if (value !== null && !(SETTINGS[key].kind !== 'seconds' && value === SETTINGS[key].default)) settings[key] = value;
  }
  current = settings;
  showLook(settings);
  for (const listener of changeListeners) listener(settings);
  if (!store(settings)) {
    message.textContent = '설정을 이 브라우저에 저장하지 못했습니다. 이 페이지를 닫거나 새로 고치기 전까지만 적용됩니다.';
    return;
  }
  close();
}

// ------------------------------------------------------- the held button

let holdTimer = null;
// Held by a pointer that is still down when the dialog opens: letting it go is no tap
// on whatever of the dialog lies under it now.
let pointerStillDown = false;
// Held by a key that may still be down: its repeats are no presses in the dialog.
let keyStillDown = false;

function startHold(byKey) {
  if (holdTimer !== null || !dialog.hidden) return;
  openButton.classList.add('holding');
  holdTimer = window.setTimeout(() => {
    holdTimer = null;
    openButton.classList.remove('holding');
    pointerStillDown = !byKey;
    keyStillDown = byKey;
    open();
  }, GAME.settingsHoldMs);
}

// The press ended before its time: nothing opens; a tap or a short key press says how it does.
function endHold(sayHow) {
  if (holdTimer === null) return;
  window.clearTimeout(holdTimer);
  holdTimer = null;
  openButton.classList.remove('holding');
  if (sayHow && hint) hint.hidden = false;
}

const HOLD_KEYS = new Set(['Enter', ' ']);

function holdOnPress(button) {
  button.addEventListener('pointerdown', (event) => {
    if (event.button === 0) startHold(false);
  });
  button.addEventListener('pointerup', () => endHold(true));
  button.addEventListener('pointercancel', () => endHold(false));
  button.addEventListener('pointerleave', () => endHold(false));
  button.addEventListener('blur', () => endHold(false));
  // A finger held on a button would otherwise bring up the browser's own menu.
  button.addEventListener('contextmenu', (event) => event.preventDefault());
  // The finger that held the dialog open lifts: no mouse events and no click follow it.
  button.addEventListener('touchend', (event) => {
    if (!pointerStillDown) return;
    pointerStillDown = false;
    event.preventDefault();
  }, { passive: false });
  button.addEventListener('keydown', (event) => {
    if (!HOLD_KEYS.has(event.key)) return;
    event.preventDefault();
    if (!event.repeat) startHold(true);
  });
  button.addEventListener('keyup', (event) => {
    if (!HOLD_KEYS.has(event.key)) return;
    event.preventDefault();
    endHold(true);
  });
  // A click by itself (an assistive technology's activation) holds nothing: it says how.
  button.addEventListener('click', (event) => {
    event.preventDefault();
    if (holdTimer === null && dialog.hidden && hint) hint.hidden = false;
  });
  // The mouse button that held it open comes up over the dialog: that click is no choice in it.
  document.addEventListener('click', (event) => {
    if (!pointerStillDown) return;
    pointerStillDown = false;
    event.preventDefault();
    event.stopPropagation();
  }, { capture: true });
  document.addEventListener('pointerdown', () => {
    pointerStillDown = false;
  }, { capture: true });
}

if (dialog && form && openButton) {
  nameTheChoices();
  openButton.style.setProperty('--hold-time', `${GAME.settingsHoldMs}ms`);
  holdOnPress(openButton);
  cancelButton.addEventListener('click', close);
  dialog.addEventListener('keyup', () => {
    keyStillDown = false;
  });
  form.addEventListener('submit', save);
  dialog.addEventListener('keydown', (event) => {
    if (event.repeat && keyStillDown) {
      event.preventDefault();
      return;
    }
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  });
  fullscreenButton.addEventListener('click', () => {
    try {
      const asked = document.documentElement.requestFullscreen();
      if (asked && typeof asked.catch === 'function') asked.catch(() => {});
    } catch {
      // The browser refused; the game goes on in its window.
    }
  });
}
