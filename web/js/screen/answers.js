/*
 * The options as the page's own buttons, wherever the options on the canvas would be
 * too small or too close together for a finger: on a screen held upright, where they
 * would be a thin strip, and on any screen where they would be less than a finger high
 * (a phone on its side, a small window, a zoomed page). A button sends the game the page
 * action "answer-N" (N counted from 1, as the buttons are numbered), which the game takes
 * as a tap on that option; like every page button it goes through the action queue, and
 * not at all while the canvas is shielded. The screen reader's buttons over the canvas
 * options answer the same way. The buttons mirror the game's keyboard focus and the
 * marks of a shown answer; they take no Tab stop and no focus on a press.
 */
import { canvasShielded, queueAction } from '../actions.js';
import { measure, onPlayAreaResize, playPartScale, showBoardOnly } from '../canvas.js';
import { answerAction, LARGE_TEXT_OPTION, SMALLEST_OPTION } from '../contract.js';
import { byId, fillLines, largeTextShown } from '../dom.js';
import { currentFocus, hideListFromReader, markCurrent, optionCount } from './reader.js';

const UPRIGHT_QUERY = '(orientation: portrait) and (max-aspect-ratio: 4/5)';
// A target a finger hits at once, and the room between two of them, in CSS pixels.
const MIN_TARGET_PX = 44;
const MIN_GAP_PX = 8;

const app = byId('app');
const container = byId('answers');
const uprightQuery = typeof window.matchMedia === 'function' ? window.matchMedia(UPRIGHT_QUERY) : null;

// The options shown as buttons (empty when none are): each { text, tags, right, chosen }.
let shownOptions = [];
let shown = false;
let lastQuestion = null;

const upright = () => !!uprightQuery && uprightQuery.matches;

// Whether the smallest options the game lays out would be too low, or too close to each
// other, on the canvas as the play area would show it now.
function canvasOptionsTooSmall() {
  const scale = playPartScale();
  const smallest = largeTextShown() ? LARGE_TEXT_OPTION : SMALLEST_OPTION;
  return scale > 0 && (smallest.height * scale < MIN_TARGET_PX || smallest.gap * scale < MIN_GAP_PX);
}

// The page's buttons take the options held upright and wherever the canvas's would be
// too small. The choice is the screen's, not the question's: a level with fewer (and so
// larger) options keeps the buttons the other levels have.
const optionsAsButtons = () => upright() || canvasOptionsTooSmall();

function answerButton() {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'answer';
  // The game's keys stay on the canvas (arrows and Space); Tab does not stop here.
  button.tabIndex = -1;
  const number = document.createElement('span');
  number.className = 'sr-only';
  const text = document.createElement('span');
  text.className = 'answer-text';
  const tags = document.createElement('span');
  tags.className = 'answer-tags';
  button.append(number, text, tags);
  return button;
}

function fillAnswer(button, index, option) {
  button.dataset.option = String(index);
  const [number, text, tags] = button.children;
  const numberText = `${index + 1}번 `;
  if (number.textContent !== numberText) number.textContent = numberText;
  if (text.textContent !== option.text) text.textContent = option.text;
  fillLines(tags, option.tags, 'span');
  for (const tag of tags.children) tag.className = option.right ? 'answer-tag tag-right' : 'answer-tag tag-chosen';
  button.classList.toggle('answer-right', option.right);
  button.classList.toggle('answer-chosen', option.chosen);
}

// Where the canvas's options are too small, the question's options as page buttons;
// elsewhere none.
export function drawAnswers(question) {
  lastQuestion = question;
  const list = question && optionsAsButtons() ? question.options : [];
  while (container.children.length > list.length) container.removeChild(container.lastChild);
  list.forEach((option, i) => {
    if (!container.children[i]) container.appendChild(answerButton());
    fillAnswer(container.children[i], i, option);
  });
  shownOptions = list;
  const nowShown = list.length > 0;
  if (nowShown !== shown) {
    shown = nowShown;
    container.hidden = !shown;
    app.classList.toggle('with-answers', shown);
    hideListFromReader(shown);
    showBoardOnly(shown);
    measure();
  }
  markCurrent(container.children, currentFocus());
}

function pressAnswer(index, count) {
  if (!(index >= 0 && index < count) || canvasShielded()) return;
  queueAction(answerAction(index));
}

// A press on a button of `selector` inside `box` answers its option.
function answerOnClick(box, selector, count) {
  box.addEventListener('click', (event) => {
    const button = event.target && event.target.closest ? event.target.closest(selector) : null;
    if (!button || !box.contains(button)) return;
    pressAnswer(Number(button.dataset.option), count());
  });
}

export function installAnswers() {
  answerOnClick(container, 'button.answer', () => shownOptions.length);
  answerOnClick(byId('sr-options'), 'button.option-target', optionCount);

  // Turned sideways or upright again, or the window resized: the options go to the
  // canvas or come to the page.
  const turned = () => {
    if (optionsAsButtons() === shown || !lastQuestion) return;
    drawAnswers(lastQuestion);
    measure();
  };
  onPlayAreaResize(turned);
  window.addEventListener('resize', turned);
  if (uprightQuery) {
    if (typeof uprightQuery.addEventListener === 'function') uprightQuery.addEventListener('change', turned);
    else if (typeof uprightQuery.addListener === 'function') uprightQuery.addListener(turned);
  }
}
