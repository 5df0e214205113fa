/*
 * Draws one screen state of the game: the menu shown or not, the heads-up bar, the texts
 * over the game's boxes and the toast, the game's dialog, what a screen reader hears,
 * the option buttons, and whether the canvas takes presses.
 */
import { setBlockPointer } from '../actions.js';
import { measure } from '../canvas.js';
import { byId, fillLines } from '../dom.js';
import { drawAnswers } from './answers.js';
import { drawBlocks } from './blocks.js';
import { closeStopQuestion } from './dialogs.js';
import { dialogWords, drawModal, hideModal } from './modal.js';
import { questionOf } from './question.js';
import { readDialog, readQuestion } from './reader.js';
import { drawToast } from './toast.js';

const app = byId('app');
const menu = byId('menu');
const hud = byId('hud');
const hudLeft = byId('hud-left');
const hudCenter = byId('hud-center');
const hudRight = byId('hud-right');

// The bar's centre line while no toast was up during play (null before any): one that
// changes with the toast is news.
let questionCentre = null;

function playStateChanged(state) {
  // The turn hint gives way to a dialog, which then has the whole height.
  app.classList.toggle('with-dialog', state.modalVisible);
  app.classList.toggle('in-play', state.hudVisible);
  const question = questionOf(state);
  readQuestion(state, question);
  readDialog(dialogWords(state));
  drawAnswers(question);
  // The stop question belongs to the play screen; it goes when the play screen does.
  if (!state.hudVisible) closeStopQuestion();
}

// `menuShown` is called while the menu is drawn, for the menu's own buttons.
export function drawScreen(state, menuShown) {
  menu.hidden = !state.menuVisible;
  if (state.menuVisible) menuShown();

  hud.hidden = !state.hudVisible;
  fillLines(hudLeft, state.hudVisible ? state.leftLines : [], 'div');
  hudCenter.textContent = state.hudVisible ? state.centerLine : '';
  fillLines(hudRight, state.hudVisible ? state.rightLines : [], 'div');
  // The bar's height may have changed with its texts: the stage fits the room at once,
  // so the blocks below are laid out at the scale they are shown at.
  measure();

  drawBlocks(state.contentBlocks);
  if (!state.hudVisible) questionCentre = null;
  else if (state.toastText === '') questionCentre = state.centerLine;
  const news = state.hudVisible && questionCentre !== null && state.centerLine !== questionCentre;
  drawToast(state.toastText, news ? state.centerLine : '');
  drawModal(state);
  playStateChanged(state);
  setBlockPointer(state.blockPointer);
}

// The failure screen takes the play area: nothing of the game's screens is left.
export function clearScreen() {
  menu.hidden = true;
  hideModal();
  hud.hidden = true;
  drawBlocks([]);
  drawToast('');
}
