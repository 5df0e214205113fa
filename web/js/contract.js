/*
 * What the game and the page agree on: the game screen's size and the parts of it the
 * page lays out, the page actions the game takes, the screen state the game hands over
 * (and how the page reads every field of it), and the session file the game writes.
 * The game's own numbers and names come from game-data.js, which the game's tables make;
 * every other module takes them from here.
 */

import { GAME } from './game-data.js';

export const GAME_WIDTH = GAME.width;
export const GAME_HEIGHT = GAME.height;

// The part of the game screen the browser build ever draws on during play: the board,
// the options and the focus ring. Its top band is the page's bar instead, its sides are
// empty, so only this part is shown, as large as the room allows.
export const VIEW = Object.freeze({ x: 124, y: 124, w: 1192, h: 752 });
// Only the question board, shown when the page has the options as its own buttons.
export const BOARD_VIEW = Object.freeze({ x: 148, y: 118, w: 1144, h: 304 });
// The lowest option and the narrowest gap between two options of any question the
// game lays out, in game pixels.
export const SMALLEST_OPTION = GAME.smallestOption;
// The same with large text, where the options grow and reach further down: the part
// shown during play goes down with them, as far as the screen's bottom edge.
export const LARGE_TEXT_OPTION = GAME.largeTextOption;
// As in VIEW, a 16-pixel margin below the lowest option.
export const VIEW_LARGE_TEXT = Object.freeze({
  x: VIEW.x, y: VIEW.y, w: VIEW.w, h: Math.min(GAME_HEIGHT, LARGE_TEXT_OPTION.bottom + 16) - VIEW.y,
});

// The page actions the game takes through consumeAction that the page itself sends; the
// game's dialogs name theirs in the state (primaryAction, secondaryAction).
export const ACTION_START = 'start';
export const ACTION_STOP = 'stop';

// The option buttons' action: option `index` (from 0) is "answer-1" for the game.
export const answerAction = (index) => `answer-${index + 1}`;

// The labels the game puts above a dialog's title.
export const KICKER_GUIDE = 'GUIDE';

// The game's key: its session file is named after it, and its rows carry it.
export const GAME_KEY = GAME.gameKey;

// The file the game appends a row to after each session, in its own file system.
export const SESSION_DIR = GAME.sessionDir;
export const SESSION_FILE_NAME = GAME.sessionFileName;
export const SESSION_FILE = `${SESSION_DIR}/${SESSION_FILE_NAME}`;
export const CSV_HEADER = GAME.csvHeader;

// One session row as the game writes it (without its CRLF): this game's key, how the
// session ended, when it started and ended (ISO 8601 date and time, to the second, or
// with milliseconds and a zone), its length in whole seconds, its language, and the six
// counts (levels cleared, right and wrong answers, hints, restarts, score), each a
// non-negative whole number. No field is quoted: none of the game's ever needs it.
const ROW_TIME = '\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d{1,3})?(?:Z|[+-]\\d{2}:\\d{2})?';
const ROW_COUNT = '(?:0|[1-9]\\d{0,14})';
const SESSION_ROW = new RegExp(
  `^${GAME_KEY},(?:completed|stopped),${ROW_TIME},${ROW_TIME},${ROW_COUNT},[a-z]{2,3}(?:,${ROW_COUNT}){6}$`);

export const isSessionRow = (row) => typeof row === 'string' && SESSION_ROW.test(row);

// ---------------------------------------------------------------- reading the state

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

export const asBool = (value) => value === true;

export function asText(value) {
  if (value === undefined || value === null) return '';
  return typeof value === 'string' ? value : String(value);
}

export const asLines = (value) => (Array.isArray(value) ? value.map(asText) : []);

export function asNumber(value, fallback) {
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : fallback;
}

export function asColor(value, fallback) {
  return typeof value === 'string' && HEX_COLOR.test(value) ? value : fallback;
}

// The content blocks that are objects; anything else in the list is left out.
export function blockList(blocks) {
  return Array.isArray(blocks) ? blocks.filter((b) => b !== null && typeof b === 'object') : [];
}

function normalize(raw) {
  return {
    menuVisible: asBool(raw.menuVisible),
    hudVisible: asBool(raw.hudVisible),
    modalVisible: asBool(raw.modalVisible),
    blockPointer: asBool(raw.blockPointer),
    leftLines: asLines(raw.leftLines),
    rightLines: asLines(raw.rightLines),
    centerLine: asText(raw.centerLine),
    contentBlocks: Array.isArray(raw.contentBlocks) ? raw.contentBlocks : [],
    toastText: asText(raw.toastText),
    modalKicker: asText(raw.modalKicker),
    modalTitle: asText(raw.modalTitle),
    modalBody: asText(raw.modalBody),
    modalLines: asLines(raw.modalLines),
    primaryAction: asText(raw.primaryAction),
    primaryLabel: asText(raw.primaryLabel),
    secondaryAction: asText(raw.secondaryAction),
    secondaryLabel: asText(raw.secondaryLabel),
  };
}

// The screen state in a text from the game, every field read as its type; null for a
// text that is not a JSON object.
export function parseState(text) {
  let raw;
  try {
    raw = JSON.parse(String(text));
  } catch {
    return null;
  }
  if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return null;
  return normalize(raw);
}
