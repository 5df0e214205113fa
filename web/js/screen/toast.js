/*
 * The feedback toast after an answer. It says its words over the page's bar, in the room
 * the bar's texts take, so it never covers the question, the options on the canvas or the
 * page's option buttons; the bar's own texts give way to it while it is up, and the stop
 * button stays clear of it and in reach. Its words are set
 * as large as that room holds (never under the page's smallest text) and laid out again
 * whenever the bar changes its size.
 */
import { onPlayAreaResize } from '../canvas.js';
import { byId } from '../dom.js';

// Between the toast and the stop button, in CSS pixels.
const STOP_GAP = 8;
// The toast's words at most this much larger than the bar's own texts.
const MAX_GROWTH = 1.5;
const FIT_STEPS = 7;

const hud = byId('hud');
const toast = byId('toast');
const stopButton = byId('stop-button');

function overflows(node) {
  return node.scrollHeight > node.clientHeight + 1 || node.scrollWidth > node.clientWidth + 1;
}

// The parts of the bar the toast may take, in the bar's own pixels (from its border's
// inner edge): the whole bar, or with the stop button shown, the bands beside, above and
// below the button.
function rooms() {
  const whole = { x: 0, y: 0, w: hud.clientWidth, h: hud.clientHeight };
  if (!stopButton || stopButton.hidden || !stopButton.checkVisibility()) return [whole];
  const bar = hud.getBoundingClientRect();
  const s = stopButton.getBoundingClientRect();
  const sx = s.left - bar.left - hud.clientLeft;
  const sy = s.top - bar.top - hud.clientTop;
  const right = sx + s.width + STOP_GAP;
  const below = sy + s.height + STOP_GAP;
  return [
    { x: 0, y: 0, w: sx - STOP_GAP, h: whole.h },
    { x: right, y: 0, w: whole.w - right, h: whole.h },
    { x: 0, y: 0, w: whole.w, h: sy - STOP_GAP },
    { x: 0, y: below, w: whole.w, h: whole.h - below },
  ].filter((band) => band.w > 0 && band.h > 0);
}

function putToast(box) {
  const style = toast.style;
  style.left = `${box.x}px`;
  style.top = `${box.y}px`;
  style.width = `${box.w}px`;
  style.height = `${box.h}px`;
}

// The words as large as the toast holds them, between the page's smallest text and a
// half more than the bar's own; returns the size set.
function fitWords(bubble) {
  const style = window.getComputedStyle(hud);
  const barSize = parseFloat(style.fontSize) || 24;
  const smallest = parseFloat(window.getComputedStyle(document.documentElement).getPropertyValue('--min-text')) || 24;
  let low = Math.min(smallest, barSize);
  let high = Math.max(low, barSize * MAX_GROWTH);
  bubble.style.fontSize = `${high}px`;
  if (!overflows(bubble)) return high;
  for (let i = 0; i < FIT_STEPS; i++) {
    const mid = (low + high) / 2;
    bubble.style.fontSize = `${mid}px`;
    if (overflows(bubble)) high = mid;
    else low = mid;
  }
  bubble.style.fontSize = `${low}px`;
  return low;
}

// The words fitted in `box`, the note below them, or where that cannot hold them, beside
// them (a low, wide bar); returns the size they got and whether they fit.
function fitIn(bubble, box, beside) {
  putToast(box);
  bubble.classList.toggle('toast-beside', beside);
  const size = fitWords(bubble);
  return { box, beside, size, fits: !overflows(bubble) };
}

// Puts the toast in the part of the bar that holds its words largest (the larger part
// when two hold them alike) and fits them; nothing to do while none is shown.
export function placeToast() {
  const bubble = toast.firstElementChild;
  if (!bubble || hud.hidden) return;
  const withNote = !bubble.lastElementChild.hidden;
  let best = null;
  for (const box of rooms()) {
    for (const beside of withNote ? [false, true] : [false]) {
      const fit = fitIn(bubble, box, beside);
      const better = !best || (fit.fits && !best.fits) || (fit.fits === best.fits && (fit.size > best.size + 0.5
        || (fit.size > best.size - 0.5 && box.w * box.h > best.box.w * best.box.h)));
      if (better) best = fit;
    }
  }
  if (best) fitIn(bubble, best.box, best.beside);
}

// `note`: what the bar's centre says while the toast is up, when that is news (the
// feedback waits for a press and says so there): the toast covers the centre, so it
// says it too, below its words.
export function drawToast(text, note = '') {
  let bubble = toast.firstElementChild;
  hud.classList.toggle('with-toast', text !== '');
  if (text === '') {
    if (bubble) toast.removeChild(bubble);
    return;
  }
  if (!bubble) {
    bubble = document.createElement('p');
    bubble.className = 'toast-bubble';
    const words = document.createElement('span');
    words.className = 'toast-words';
    const said = document.createElement('span');
    said.className = 'toast-note';
    bubble.append(words, said);
    toast.appendChild(bubble);
  }
  const [words, said] = bubble.children;
  if (words.textContent !== text) words.textContent = text;
  if (said.textContent !== note) said.textContent = note;
  said.hidden = note === '';
  placeToast();
}

export function installToast() {
  onPlayAreaResize(placeToast);
  window.addEventListener('resize', placeToast);
  if (typeof ResizeObserver === 'function') new ResizeObserver(placeToast).observe(hud);
  // A font that arrives after the words were fitted sets them wider: they are fitted again.
  if (document.fonts && typeof document.fonts.addEventListener === 'function') {
    document.fonts.addEventListener('loadingdone', placeToast);
  }
}
