/*
 * Where the game's canvas is shown: the stage sized to the room beside the page's bar,
 * and the canvas metrics the game maps presses with (where the canvas is, where the
 * pointer last was), kept current on every pointer event, resize and scroll.
 */
import { BOARD_VIEW, GAME_HEIGHT, GAME_WIDTH, VIEW, VIEW_LARGE_TEXT } from './contract.js';
import { byId, largeTextShown } from './dom.js';

// With the options as page buttons, the board takes at most this share of the play
// area's height.
const BOARD_SHARE = 0.42;

const canvas = byId('canvas');
const stage = byId('stage');
const frame = byId('frame');
const playArea = byId('play-area');

// Published to the game as window.__quilixCanvasMetrics.
export const metrics = {
  left: 0,
  top: 0,
  width: 0,
  height: 0,
  viewportWidth: window.innerWidth,
  viewportHeight: window.innerHeight,
};

let lastScale = 0;
let lastView = null;
let boardOnly = false;
const scaleListeners = [];
const areaListeners = [];

export const canvasElement = () => canvas;

// CSS pixels per game pixel as the stage is laid out now (0 before the first layout).
export const currentScale = () => lastScale;

// Called after the scale or the shown part of the game screen changed.
export function onScaleChange(listener) {
  scaleListeners.push(listener);
}

// Whether only the question board is shown (the options are page buttons).
export function showBoardOnly(only) {
  boardOnly = only;
}

// The part of the game screen the board and the options take.
const playView = () => (largeTextShown() ? VIEW_LARGE_TEXT : VIEW);

// CSS pixels per game pixel that the whole play part (the board and the options) would
// be shown at in the play area as it is now (0 while the area has no size).
export function playPartScale() {
  const width = playArea.clientWidth;
  const height = playArea.clientHeight;
  const view = playView();
  return width > 0 && height > 0 ? Math.min(width / view.w, height / view.h) : 0;
}

// Called after the play area changed its size.
export function onPlayAreaResize(listener) {
  areaListeners.push(listener);
}

// Sizes the stage to the room left beside the page's bar (and the turn hint): the
// shown part of the game screen scaled to fit, centred in the play area; with the
// options as page buttons, the board alone, across the width, above them.
function layout() {
  const shown = boardOnly ? BOARD_VIEW : playView();
  const width = playArea.clientWidth;
  const height = boardOnly ? playArea.clientHeight * BOARD_SHARE : playArea.clientHeight;
  const scale = width > 0 && height > 0 ? Math.min(width / shown.w, height / shown.h) : 1;
  if (scale === lastScale && shown === lastView) return;
  lastScale = scale;
  lastView = shown;
  stage.style.width = `${shown.w * scale}px`;
  stage.style.height = `${shown.h * scale}px`;
  frame.style.width = `${GAME_WIDTH * scale}px`;
  frame.style.height = `${GAME_HEIGHT * scale}px`;
  frame.style.left = `${-shown.x * scale}px`;
  frame.style.top = `${-shown.y * scale}px`;
  stage.style.setProperty('--s', String(scale));
  for (const listener of scaleListeners) listener(scale);
}

export function measure() {
  layout();
  const rect = canvas.getBoundingClientRect();
  metrics.left = rect.left;
  metrics.top = rect.top;
  metrics.width = rect.width;
  metrics.height = rect.height;
  metrics.viewportWidth = window.innerWidth;
  metrics.viewportHeight = window.innerHeight;
}

function pointFromEvent(event) {
  if (event.changedTouches && event.changedTouches.length) return event.changedTouches[0];
  if (event.touches && event.touches.length) return event.touches[0];
  if (typeof event.clientX === 'number') return event;
  return null;
}

// Capture phase on window: runs before any handler on the canvas, so the game
// already sees this event's position when it reads the metrics.
function onPointerEvent(event) {
  measure();
  const point = pointFromEvent(event);
  if (point) {
    metrics.clientX = point.clientX;
    metrics.clientY = point.clientY;
  }
}

const POINTER_EVENTS = [
  'pointerdown', 'pointermove', 'pointerup', 'pointercancel',
  'mousedown', 'mousemove', 'mouseup',
  'touchstart', 'touchmove', 'touchend', 'touchcancel',
];

export function installCanvas() {
  for (const type of POINTER_EVENTS) {
    window.addEventListener(type, onPointerEvent, { capture: true, passive: true });
  }
  window.addEventListener('resize', measure);
  window.addEventListener('orientationchange', measure);
  window.addEventListener('load', measure);
  document.addEventListener('scroll', measure, { capture: true, passive: true });
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', measure);
    window.visualViewport.addEventListener('scroll', measure);
  }
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(() => {
      for (const listener of areaListeners) listener();
      measure();
    }).observe(playArea);
  }
  // A long press on a touch screen would otherwise open the "save image" menu.
  stage.addEventListener('contextmenu', (event) => {
    event.preventDefault();
  });
  measure();
}
