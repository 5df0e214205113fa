/*
 * Host page of the Tallowen browser build: the entry that wires the page to the game.
 *
 * The game (tallowen.js + tallowen.wasm) draws only shapes on the canvas. After each
 * frame in which something changed it hands this page the complete screen state as JSON
 * text through window.__quilixGameUi.setState; the page draws every text, the heads-up
 * bar, the menu and the dialogs, and queues the actions of its buttons for the game to
 * take one per frame through consumeAction. The page also keeps
 * window.__quilixCanvasMetrics current, keeps the game's session file in the browser's
 * storage, and shows a failure screen when the game cannot load or stops.
 *
 * This is the one module that knows the three window objects and the game's exports:
 * every other module is handed what it needs of the game from here.
 */
import { consumeAction, focusCanvas, onActionQueued, queueAction } from './actions.js';
import { canvasElement, installCanvas, measure, metrics } from './canvas.js';
import { ACTION_START, parseState } from './contract.js';
import { byId } from './dom.js';
import { installFocus, keepKeysAfterDrawing } from './focus.js';
import { gameHasFailed, gameHasStarted, installLoading, instantiateGame, loadingDone, MESSAGE_LOAD,
  MESSAGE_STOPPED, showFailure, showStatus } from './loading.js';
import { keepOfflineCopy } from './offline.js';
import { installPacks, loadPacks, onPackChoice, refreshPacks, usePackGame } from './packs/panel.js';
import { installRecords, readRecordsWith, refreshRecordsButton } from './records/dialog.js';
import { installAnswers } from './screen/answers.js';
import { installDialogs } from './screen/dialogs.js';
import { installModal } from './screen/modal.js';
import { readQuestionWith } from './screen/question.js';
import { gameLoopAwake, readFocusWith } from './screen/reader.js';
import { drawScreen } from './screen/state.js';
import { installToast } from './screen/toast.js';
import { installDownload, refreshDownload, useFileSystem } from './sessions/file.js';
import { queueOpenSessionNote, readOpenSessionWith } from './sessions/journal.js';
import { installSessionLifecycle, sessionsWritten } from './sessions/lifecycle.js';
import { loadSessions } from './sessions/load.js';
import { onStoreAnswered } from './sessions/store.js';
import { currentSettings, onSettingsChange } from '../settings.js';

const Module = window.Module || {};
window.Module = Module;

// ---------------------------------------------------------------- the game's exports

// A function of the runtime, on Module or (as emscripten also puts some) on window.
function runtimeFunction(name) {
  if (typeof Module[name] === 'function') return Module[name];
  if (typeof window[name] === 'function') return window[name];
  return null;
}

// The option the game's keyboard focus is on while a question waits for its answer, else -1.
function focusedOption() {
  const read = typeof Module._tallowen_focused_option === 'function' ? Module._tallowen_focused_option : null;
  if (!read) return -1;
  try {
    const index = read();
    return typeof index === 'number' && index >= 0 ? index : -1;
  } catch {
    return -1;
  }
}

// The open session as a CSV text (header and the row it would have if it stopped now),
// or null where the game does not tell.
function openSessionText() {
  if (typeof Module._tallowen_open_session_row !== 'function') return null;
  return Module.UTF8ToString(Module._tallowen_open_session_row());
}

// The game records its open session as stopped, if it still can.
function stopSession() {
  try {
    if (typeof Module._tallowen_stop_session === 'function') Module._tallowen_stop_session();
  } catch {
    // Beyond recording anything.
  }
}

// The question on the screen as JSON text (the game's own reading of it), or null.
function questionText() {
  const toText = runtimeFunction('UTF8ToString');
  if (typeof Module._tallowen_question_json !== 'function' || !toText) return null;
  const pointer = Module._tallowen_question_json();
  if (!pointer) return null;
  try {
    return toText(pointer);
  } finally {
    if (typeof Module._free === 'function') Module._free(pointer);
  }
}

// The game's loop rests while nothing can change and asks the browser for no frames;
// SDL's own events (keys, pointers, the window) wake it, and so does anything of the page
// its next frame must see.
function wakeGame() {
  try {
    if (typeof Module._tallowen_wake === 'function') Module._tallowen_wake();
  } catch {
    // A game that cannot be woken has stopped; its failure screen follows.
  }
}

useFileSystem(() => Module.FS || window.FS || null);
usePackGame({
  packsJson: () => {
    const toText = runtimeFunction('UTF8ToString');
    if (typeof Module._tallowen_packs_json !== 'function' || !toText) return null;
    const pointer = Module._tallowen_packs_json();
    if (!pointer) return null;
    try {
      return toText(pointer);
    } finally {
      if (typeof Module._free === 'function') Module._free(pointer);
    }
  },
  forget: (name) => {
    const toBytes = runtimeFunction('stringToUTF8');
    const size = runtimeFunction('lengthBytesUTF8');
    if (typeof Module._tallowen_pack_forget !== 'function' || !toBytes || !size) return;
    const length = size(name) + 1;
    const pointer = Module._malloc(length);
    if (!pointer) return;
    try {
      toBytes(name, pointer, length);
      Module._tallowen_pack_forget(pointer);
    } finally {
      Module._free(pointer);
    }
  },
  fs: () => Module.FS || window.FS || null,
});
readQuestionWith(questionText);
readFocusWith(focusedOption);
readOpenSessionWith(openSessionText);
readRecordsWith({
  available: () => typeof Module._tallowen_records_json === 'function' && !!runtimeFunction('UTF8ToString'),
  recordsJson: () => Module._tallowen_records_json(),
  text: (pointer) => runtimeFunction('UTF8ToString')(pointer),
  free: (pointer) => {
    if (typeof Module._free === 'function') Module._free(pointer);
  },
});

// ---------------------------------------------------------------- the page

installCanvas();
window.__quilixCanvasMetrics = metrics;
onActionQueued(wakeGame);
window.addEventListener('resize', wakeGame);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') wakeGame();
});
// The stored session file is in the game's file system now.
onStoreAnswered(wakeGame);

byId('start-button').addEventListener('click', () => {
  queueAction(ACTION_START);
});
installModal();
installFocus();

function menuShown() {
  refreshDownload();
  refreshRecordsButton();
}

function gameStarted() {
  loadingDone();
  refreshPacks();
  measure();
  if (document.activeElement === document.body || document.activeElement === null) focusCanvas();
  keepOfflineCopy();
}

function setState(text) {
  const state = parseState(text);
  if (!state) return;
  const focused = document.activeElement;
  drawScreen(state, menuShown);
  if (!gameHasStarted()) gameStarted();
  queueOpenSessionNote();
  // A page button that was just hidden must not leave the keys with nobody.
  keepKeysAfterDrawing(focused);
}

window.__quilixGameUi = { focusCanvas, consumeAction, setState };

installDialogs();
installAnswers();
installToast();
installLoading();
installSessionLifecycle();
installDownload();
installRecords();
installPacks();

// The game stopped after it had started (an error in a frame, a trap, an abort). Its
// open session is recorded first, if the game can still do that; if it cannot, the
// journal keeps the session's row from the last frame.
function gameFailed() {
  if (gameHasFailed()) return;
  stopSession();
  showFailure(MESSAGE_STOPPED);
}

// ---------------------------------------------------------------- the game module

// The carer's settings, read by the game whenever a new game starts. The page's own
// stop button goes with stop_button = off, as the desktop's does.
const stopButton = document.getElementById('stop-button');
const showStopButton = (settings) => {
  if (stopButton) stopButton.hidden = settings.stop_button === 'off';
};
Module.tallowenSettings = currentSettings();
showStopButton(Module.tallowenSettings);
onSettingsChange((settings) => {
  Module.tallowenSettings = settings;
  showStopButton(settings);
});

// The question packs that play, read by the game whenever a new game starts.
onPackChoice((choice) => {
  Module.tallowenPacks = choice;
});

Module.canvas = canvasElement();
Module.preRun = [].concat(Module.preRun || [], [
  () => loadSessions(runtimeFunction('addRunDependency'), runtimeFunction('removeRunDependency')),
  () => loadPacks(runtimeFunction('addRunDependency'), runtimeFunction('removeRunDependency')),
]);
Module.print = Module.print || ((text) => {
  console.log(text);
});
Module.printErr = Module.printErr || ((text) => {
  console.warn(text);
});
Module.setStatus = showStatus;
Module.onRuntimeInitialized = () => {
  measure();
};
Module.onAbort = () => {
  // Called from inside the game: it is asked to record its session once it has unwound.
  if (gameHasStarted()) setTimeout(gameFailed, 0);
  else showFailure(MESSAGE_LOAD);
};
Module.tallowenSessionsWritten = sessionsWritten;
Module.tallowenLoopAwake = gameLoopAwake;
Module.tallowenGameStopped = gameFailed;
Module.instantiateWasm = instantiateGame;

const script = document.createElement('script');
script.src = 'tallowen.js';
script.async = true;
script.onerror = () => {
  showFailure(MESSAGE_LOAD);
};
window.addEventListener('error', (event) => {
  if (!event) return;
  const fromGame = (typeof event.filename === 'string' && /tallowen\.(js|wasm)(\?|#|$)/.test(event.filename)) ||
                   (typeof WebAssembly === 'object' && event.error instanceof WebAssembly.RuntimeError);
  if (!fromGame) return;
  // Before the first state the game could not start; after it, it has stopped.
  if (gameHasStarted()) gameFailed();
  else showFailure(MESSAGE_LOAD);
});
document.body.appendChild(script);
