/*
 * Host page of the Tallowen browser build.
 *
 * The game (tallowen.js + tallowen.wasm) draws only shapes on the canvas. After each
 * frame in which something changed it hands this page the complete screen state as
 * JSON text through window.__quilixGameUi.setState; the page draws every text, the
 * heads-up bar, the menu and the dialogs, and queues the actions of its buttons for
 * the game to take one per frame through consumeAction.
 *
 * The page also keeps window.__quilixCanvasMetrics current (where the canvas is shown
 * and where the pointer last was), keeps the game's session file in the browser's
 * storage (loaded before the game starts, saved after every row, with a journal for
 * what is not saved yet), and shows a failure screen when the game cannot load or stops.
 */
(function () {
  'use strict';

  var GAME_WIDTH = 1440;
  var GAME_HEIGHT = 900;
  var SESSION_DIR = '/session_logs';
  var SESSION_FILE_NAME = 'orvane_56_reminiscence_sessions.csv';
  var SESSION_FILE = SESSION_DIR + '/' + SESSION_FILE_NAME;
  // After a page button press the canvas ignores presses this long, so the second
  // tap of a double tap does not land on the question that replaces the dialog.
  var POINTER_GUARD_MS = 450;
  // The game does not start before the saved sessions are loaded, but a storage that
  // never answers must not keep it from starting at all.
  var SESSION_LOAD_TIMEOUT_MS = 4000;
  var SLOW_LOAD_MS = 15000;
  var MAX_PENDING_ACTIONS = 16;
  var HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

  function byId(id) {
    return document.getElementById(id);
  }

  var canvas = byId('canvas');
  var stage = byId('stage');
  var view = {
    blocks: byId('blocks'),
    hud: byId('hud'),
    hudLeft: byId('hud-left'),
    hudCenter: byId('hud-center'),
    hudRight: byId('hud-right'),
    toast: byId('toast'),
    shield: byId('shield'),
    menu: byId('menu'),
    startButton: byId('start-button'),
    downloadButton: byId('download-log'),
    storageNotice: byId('storage-notice'),
    recordsButton: byId('records-button'),
    modal: byId('modal'),
    modalKicker: byId('modal-kicker'),
    modalTitle: byId('modal-title'),
    modalLines: byId('modal-lines'),
    modalBody: byId('modal-body'),
    modalPrimary: byId('modal-primary'),
    modalSecondary: byId('modal-secondary'),
    loading: byId('loading'),
    loadingDetail: byId('loading-detail'),
    loadError: byId('load-error'),
    loadErrorTitle: byId('load-error-title'),
    loadErrorText: byId('load-error-text'),
    reloadButton: byId('reload-button')
  };

  // ---------------------------------------------------------------- canvas metrics

  var metrics = {
    left: 0,
    top: 0,
    width: 0,
    height: 0,
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight
  };
  window.__quilixCanvasMetrics = metrics;

  var lastScale = 0;

  function measure() {
    var rect = canvas.getBoundingClientRect();
    metrics.left = rect.left;
    metrics.top = rect.top;
    metrics.width = rect.width;
    metrics.height = rect.height;
    metrics.viewportWidth = window.innerWidth;
    metrics.viewportHeight = window.innerHeight;
    var scale = rect.width > 0 ? rect.width / GAME_WIDTH : 1;
    if (scale !== lastScale) {
      lastScale = scale;
      stage.style.setProperty('--s', String(scale));
    }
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
    var point = pointFromEvent(event);
    if (point) {
      metrics.clientX = point.clientX;
      metrics.clientY = point.clientY;
    }
  }

  [
    'pointerdown', 'pointermove', 'pointerup', 'pointercancel',
    'mousedown', 'mousemove', 'mouseup',
    'touchstart', 'touchmove', 'touchend', 'touchcancel'
  ].forEach(function (type) {
    window.addEventListener(type, onPointerEvent, { capture: true, passive: true });
  });
  window.addEventListener('resize', measure);
  window.addEventListener('orientationchange', measure);
  window.addEventListener('load', measure);
  document.addEventListener('scroll', measure, { capture: true, passive: true });
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', measure);
    window.visualViewport.addEventListener('scroll', measure);
  }
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(measure).observe(stage);
  }
  // A long press on a touch screen would otherwise open the "save image" menu.
  stage.addEventListener('contextmenu', function (event) {
    event.preventDefault();
  });
  measure();

  // ---------------------------------------------------------------- actions and focus

  var pendingActions = [];
  var guardUntil = 0;
  var guardTimer = 0;
  var blockPointer = false;

  function updateShield() {
    var guarded = performance.now() < guardUntil;
    view.shield.hidden = !(blockPointer || guarded);
  }

  function queueAction(action) {
    if (typeof action !== 'string' || action === '') return;
    if (pendingActions.length >= MAX_PENDING_ACTIONS) return;
    pendingActions.push(action);
    guardUntil = performance.now() + POINTER_GUARD_MS;
    updateShield();
    clearTimeout(guardTimer);
    guardTimer = setTimeout(updateShield, POINTER_GUARD_MS + 20);
  }

  function consumeAction() {
    return pendingActions.length ? pendingActions.shift() : null;
  }

  function focusCanvas() {
    try {
      canvas.focus({ preventScroll: true });
    } catch (e) {
      canvas.focus();
    }
  }

  view.startButton.addEventListener('click', function () {
    queueAction('start');
  });
  view.modalPrimary.addEventListener('click', function () {
    queueAction(view.modalPrimary.dataset.action || '');
  });
  view.modalSecondary.addEventListener('click', function () {
    queueAction(view.modalSecondary.dataset.action || '');
  });

  // The game takes every key while the canvas has the focus, Tab included, so a
  // keyboard player could never reach a dialog's buttons. Tab on the canvas
  // while a dialog or the menu shows moves the focus to the page's buttons.
  window.addEventListener('keydown', function (event) {
    if (event.key !== 'Tab' || document.activeElement !== canvas) return;
    var buttons = [view.startButton, view.downloadButton, view.recordsButton, view.modalPrimary, view.modalSecondary]
      .filter(isShown);
    if (buttons.length === 0) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    (event.shiftKey ? buttons[buttons.length - 1] : buttons[0]).focus();
  }, { capture: true });

  // ---------------------------------------------------------------- drawing the state

  var hasState = false;

  function asBool(value) {
    return value === true;
  }

  function asText(value) {
    if (value === undefined || value === null) return '';
    return typeof value === 'string' ? value : String(value);
  }

  function asLines(value) {
    return Array.isArray(value) ? value.map(asText) : [];
  }

  function asNumber(value, fallback) {
    var n = typeof value === 'number' ? value : Number(value);
    return Number.isFinite(n) ? n : fallback;
  }

  function asColor(value, fallback) {
    return typeof value === 'string' && HEX_COLOR.test(value) ? value : fallback;
  }

  function fillLines(container, lines, tagName) {
    var children = container.children;
    while (children.length > lines.length) container.removeChild(container.lastChild);
    for (var i = 0; i < lines.length; i++) {
      var line = children[i];
      if (!line) {
        line = document.createElement(tagName);
        container.appendChild(line);
      }
      if (line.textContent !== lines[i]) line.textContent = lines[i];
    }
  }

  function drawBlock(node, block) {
    var fontSize = Math.max(1, asNumber(block.fontSize, 49));
    var lineHeight = asNumber(block.lineHeight, 1.25);
    var style = node.style;
    style.left = asNumber(block.x, 0) + 'px';
    style.top = asNumber(block.y, 0) + 'px';
    style.width = Math.max(0, asNumber(block.w, 0)) + 'px';
    style.height = Math.max(0, asNumber(block.h, 0)) + 'px';
    style.padding = Math.max(0, asNumber(block.paddingY, 0)) + 'px ' +
                    Math.max(0, asNumber(block.paddingX, 0)) + 'px';
    style.fontSize = fontSize + 'px';
    style.fontWeight = String(Math.min(900, Math.max(100, Math.round(asNumber(block.fontWeight, 800)))));
    style.lineHeight = String(lineHeight > 0 ? lineHeight : 1.25);
    style.color = asColor(block.color, '#38302a');
    var bg = asColor(block.bgColor, '');
    style.backgroundColor = bg;
    var border = asColor(block.borderColor, '');
    style.border = border ? '2px solid ' + border : '';
    var text = asText(block.text);
    if (node.textContent !== text) node.textContent = text;
  }

  function drawBlocks(blocks) {
    var list = Array.isArray(blocks) ? blocks.filter(function (b) {
      return b !== null && typeof b === 'object';
    }) : [];
    var container = view.blocks;
    while (container.children.length > list.length) container.removeChild(container.lastChild);
    for (var i = 0; i < list.length; i++) {
      var node = container.children[i];
      if (!node) {
        node = document.createElement('div');
        node.className = 'block';
        container.appendChild(node);
      }
      drawBlock(node, list[i]);
    }
  }

  function drawToast(text) {
    var region = view.toast;
    var bubble = region.firstElementChild;
    if (text === '') {
      if (bubble) region.removeChild(bubble);
      return;
    }
    if (!bubble) {
      bubble = document.createElement('p');
      bubble.className = 'toast-bubble';
      region.appendChild(bubble);
    }
    if (bubble.textContent !== text) bubble.textContent = text;
  }

  function drawModal(state) {
    view.modal.hidden = !state.modalVisible;
    if (!state.modalVisible) return;
    view.modalKicker.textContent = state.modalKicker;
    view.modalKicker.hidden = state.modalKicker === '';
    view.modalTitle.textContent = state.modalTitle;
    view.modalBody.textContent = state.modalBody;
    view.modalBody.hidden = state.modalBody === '';
    fillLines(view.modalLines, state.modalLines, 'li');
    view.modalLines.hidden = state.modalLines.length === 0;

    view.modalPrimary.textContent = state.primaryLabel || state.primaryAction;
    view.modalPrimary.dataset.action = state.primaryAction;
    view.modalPrimary.hidden = state.primaryAction === '';

    view.modalSecondary.textContent = state.secondaryLabel || state.secondaryAction;
    view.modalSecondary.dataset.action = state.secondaryAction;
    view.modalSecondary.hidden = state.secondaryAction === '';
  }

  function isShown(node) {
    for (var n = node; n && n !== document.body; n = n.parentElement) {
      if (n.hidden) return false;
    }
    return !!node && node.isConnected;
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
      secondaryLabel: asText(raw.secondaryLabel)
    };
  }

  function setState(text) {
    var raw;
    try {
      raw = JSON.parse(String(text));
    } catch (e) {
      return;
    }
    if (raw === null || typeof raw !== 'object' || Array.isArray(raw)) return;
    var state = normalize(raw);
    var focused = document.activeElement;

    view.menu.hidden = !state.menuVisible;
    if (state.menuVisible) {
      refreshDownload();
      refreshRecordsButton();
    }

    view.hud.hidden = !state.hudVisible;
    fillLines(view.hudLeft, state.hudVisible ? state.leftLines : [], 'div');
    view.hudCenter.textContent = state.hudVisible ? state.centerLine : '';
    fillLines(view.hudRight, state.hudVisible ? state.rightLines : [], 'div');

    drawBlocks(state.contentBlocks);
    drawToast(state.toastText);
    drawModal(state);

    blockPointer = state.blockPointer;
    updateShield();

    if (!hasState) {
      hasState = true;
      gameStarted();
    }
    queueOpenSessionNote();
    // A page button that was just hidden must not leave the keys with nobody.
    if (focused && focused !== canvas && focused !== document.body && !isShown(focused)) {
      focusCanvas();
    }
  }

  window.__quilixGameUi = {
    focusCanvas: focusCanvas,
    consumeAction: consumeAction,
    setState: setState
  };

  // ---------------------------------------------------------------- loading and failure

  var failed = false;
  var slowTimer = setTimeout(function () {
    if (!hasState && !failed) view.loadingDetail.textContent = '조금만 더 기다려 주세요.';
  }, SLOW_LOAD_MS);

  function gameStarted() {
    clearTimeout(slowTimer);
    view.loading.hidden = true;
    measure();
    if (document.activeElement === document.body || document.activeElement === null) focusCanvas();
    keepOfflineCopy();
  }

  // Once the game runs (its own downloads done), the service worker in sw.js keeps a copy
  // of the site so the page opens again without a network. Without one (a page opened from
  // a file, an old browser, storage refused) the page simply goes on without the copy.
  function keepOfflineCopy() {
    try {
      if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
      var registering = navigator.serviceWorker.register('sw.js');
      if (registering && typeof registering.catch === 'function') registering.catch(function () {});
    } catch (e) {
      // No copy, and no harm to the game.
    }
  }

  function showFailure(message) {
    if (failed) return;
    failed = true;
    clearTimeout(slowTimer);
    view.loading.hidden = true;
    view.menu.hidden = true;
    view.modal.hidden = true;
    view.hud.hidden = true;
    drawBlocks([]);
    drawToast('');
    view.loadErrorTitle.textContent = message === MESSAGE_STOPPED ? TITLE_STOPPED : TITLE_LOAD;
    view.loadErrorText.textContent = message;
    view.loadError.hidden = false;
    view.reloadButton.focus();
  }

  var MESSAGE_LOAD = '게임 파일을 받지 못했습니다.\n인터넷 연결을 확인한 뒤 다시 시도해 주세요.';
  var MESSAGE_STOPPED = '게임을 하는 중에 문제가 생겼습니다.\n다시 시도 버튼을 눌러 주세요.';
  var TITLE_LOAD = '게임을 불러오지 못했습니다';
  var TITLE_STOPPED = '게임이 멈췄습니다';

  // The game stopped after it had started (an error in a frame, a trap, an abort). Its
  // open session is recorded first, if the game can still do that; if it cannot, the
  // journal keeps the session's row from the last frame.
  function gameFailed() {
    if (failed) return;
    try {
      if (typeof Module._tallowen_stop_session === 'function') Module._tallowen_stop_session();
    } catch (e) {
      // Beyond recording anything.
    }
    showFailure(MESSAGE_STOPPED);
  }

  // The game's WebAssembly, fetched by the page so that a missing or broken file ends in
  // the page's message and nowhere else.
  function instantiateGame(imports, receive) {
    var url = 'tallowen.wasm';
    var compile = function (response) {
      return response.arrayBuffer().then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      });
    };
    fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ': HTTP ' + response.status);
      if (typeof WebAssembly.instantiateStreaming !== 'function') return compile(response);
      var copy = response.clone();
      // A server that sends the wrong type still gets its file compiled, only not while it loads.
      return WebAssembly.instantiateStreaming(response, imports).catch(function () {
        return compile(copy);
      });
    }).then(function (result) {
      receive(result.instance, result.module);
    }).catch(function (error) {
      console.warn('Tallowen could not start: ' + error);
      showFailure(MESSAGE_LOAD);
    });
    return {};
  }

  view.reloadButton.addEventListener('click', function () {
    window.location.reload();
  });

  function statusText(text) {
    var match = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (match && Number(match[2]) > 0) {
      var percent = Math.min(100, Math.floor(100 * Number(match[1]) / Number(match[2])));
      return '내려받는 중 ' + percent + '%';
    }
    return '';
  }

  // ---------------------------------------------------------------- session records
  //
  // The game appends each finished session as one CSV row to SESSION_FILE in its own
  // in-memory file system and then calls Module.tallowenSessionsWritten. The page keeps
  // the file in IndexedDB (database SESSION_DIR, store FILE_DATA, the file's bytes under
  // its path, as earlier versions of the page kept it) and keeps everything not yet
  // stored there in a small journal in localStorage too, written at once, so that a row
  // outlives a storage that answers late or never and a page that goes away first.
  //
  // Every save is one read-append-write transaction that adds only the rows not stored
  // yet: a late load, two pages at once and repeated saves each keep every row once, the
  // stored rows first. The local file then becomes the stored one plus anything newer.

  var Module = window.Module || {};
  window.Module = Module;

  var STORE_NAME = 'FILE_DATA';
  var STORE_VERSION = 21;
  var FILE_MODE = 33206; // a regular file, rw for all
  var CSV_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
                   'correct_actions,wrong_actions,hints_used,restarts,score';
  var JOURNAL_PREFIX = 'tallowen-journal:';
  var PAGE_LOCK_PREFIX = 'tallowen-page:';
  var SAVE_LOCK = 'tallowen-sessions';
  // Without Web Locks a journal whose page never said goodbye is taken as abandoned
  // only after this long (a hidden tab may sleep for hours and then go on).
  var ABANDONED_AFTER_MS = 24 * 60 * 60 * 1000;

  var pageId = newPageId();
  var utf8 = new TextEncoder();
  var records = {
    db: null,
    opening: false,
    // The first bytes of the local file that are the stored file (or were added to it).
    knownLength: 0,
    loaded: false,
    saving: false,
    saveAgain: false,
    // The journal entry of this page.
    journal: { rows: [], open: '', closed: false, unsure: false, at: 0 }
  };

  function newPageId() {
    try {
      if (window.crypto && typeof window.crypto.randomUUID === 'function') return window.crypto.randomUUID();
    } catch (e) {
      // Falls through to the plain id.
    }
    return Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  }

  function fileSystem() {
    return Module.FS || window.FS || null;
  }

  function runtimeFunction(name) {
    if (typeof Module[name] === 'function') return Module[name];
    if (typeof window[name] === 'function') return window[name];
    return null;
  }

  function readLocal() {
    var fs = fileSystem();
    if (!fs) return null;
    try {
      var st = fs.stat(SESSION_FILE);
      if (typeof fs.isFile === 'function' && !fs.isFile(st.mode)) return null;
      return fs.readFile(SESSION_FILE);
    } catch (e) {
      return null;
    }
  }

  function writeLocal(bytes) {
    var fs = fileSystem();
    if (!fs) return false;
    try {
      try {
        fs.mkdir(SESSION_DIR);
      } catch (e) {
        // Already there.
      }
      fs.writeFile(SESSION_FILE, bytes);
      return true;
    } catch (e) {
      return false;
    }
  }

  function sessionFileExists() {
    var bytes = readLocal();
    return !!bytes && bytes.length > 0;
  }

  function refreshDownload() {
    view.downloadButton.hidden = !sessionFileExists();
  }

  // The data rows of a CSV text (header and empty lines left out), each without its CRLF.
  function rowsOf(text) {
    return text.split('\r\n').filter(function (line) {
      return line !== '' && line !== CSV_HEADER;
    });
  }

  function textOf(bytes) {
    return bytes && bytes.length ? new TextDecoder().decode(bytes) : '';
  }

  // The stored file with rows added at its end; a file that is not there yet starts
  // with the header, and a last line without its CRLF gets one first.
  function appendRows(stored, rows) {
    var text = stored === '' ? CSV_HEADER + '\r\n' : stored;
    if (!/\r\n$/.test(text)) text += '\r\n';
    return rows.length ? text + rows.join('\r\n') + '\r\n' : (stored === '' ? '' : text);
  }

  // ------------------------------------------------ journal

  function journalKey(id) {
    return JOURNAL_PREFIX + id;
  }

  function writeJournal() {
    var entry = records.journal;
    entry.at = Date.now();
    try {
      if (entry.rows.length === 0 && entry.open === '') {
        localStorage.removeItem(journalKey(pageId));
      } else {
        localStorage.setItem(journalKey(pageId), JSON.stringify(entry));
      }
    } catch (e) {
      // No localStorage (or full): IndexedDB alone keeps the rows.
    }
  }

  // This page's rows not in the store yet: what the game added after the known part.
  function unsavedRows() {
    var bytes = readLocal();
    return bytes ? rowsOf(textOf(bytes.subarray(Math.min(records.knownLength, bytes.length)))) : [];
  }

  // The row the game's open session would have if it stopped now, or ''.
  function openSessionRow() {
    try {
      if (typeof Module._tallowen_open_session_row !== 'function') return records.journal.open;
      var text = Module.UTF8ToString(Module._tallowen_open_session_row());
      return rowsOf(text)[0] || '';
    } catch (e) {
      return records.journal.open;
    }
  }

  // Called with the game between frames: keeps the open session's row current in the
  // journal, so a page that goes away (or is killed) still leaves it behind.
  function noteOpenSession() {
    var row = openSessionRow();
    if (row === records.journal.open) return;
    records.journal.open = row;
    writeJournal();
  }

  var openNoteQueued = false;
  function queueOpenSessionNote() {
    if (openNoteQueued || failed) return;
    openNoteQueued = true;
    // After the frame that handed over the state: the game is between frames then.
    Promise.resolve().then(function () {
      openNoteQueued = false;
      if (!failed) noteOpenSession();
    });
  }

  // Called by the game after each row it appends.
  function sessionsWritten() {
    records.journal.rows = unsavedRows();
    // The row came from the session that was open: it is in the file now.
    records.journal.open = '';
    writeJournal();
    refreshDownload();
    saveSessions();
  }

  // The page is hidden or goes away: the journal gets everything now, synchronously;
  // IndexedDB may or may not finish in time.
  function pageLeaving(gone) {
    records.journal.rows = unsavedRows();
    if (!failed) records.journal.open = openSessionRow();
    if (gone) records.journal.closed = true;
    writeJournal();
    saveSessions();
  }

  function pageBack() {
    if (!records.journal.closed) return;
    records.journal.closed = false;
    writeJournal();
  }

  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') pageLeaving(false);
  });
  window.addEventListener('pagehide', function (event) {
    // Kept in the back-forward cache, the page may come back and go on with its session.
    pageLeaving(!event.persisted);
  });
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) pageBack();
  });

  function readJournal(key) {
    try {
      var entry = JSON.parse(localStorage.getItem(key) || 'null');
      if (!entry || typeof entry !== 'object') return null;
      return {
        rows: Array.isArray(entry.rows) ? entry.rows.filter(function (r) {
          return typeof r === 'string' && r !== '';
        }) : [],
        open: typeof entry.open === 'string' ? entry.open : '',
        closed: entry.closed === true,
        unsure: entry.unsure === true,
        at: typeof entry.at === 'number' ? entry.at : 0
      };
    } catch (e) {
      return null;
    }
  }

  function otherJournalKeys() {
    var keys = [];
    try {
      for (var i = 0; i < localStorage.length; i++) {
        var key = localStorage.key(i);
        if (key && key.indexOf(JOURNAL_PREFIX) === 0 && key !== journalKey(pageId)) keys.push(key);
      }
    } catch (e) {
      // No localStorage: no journals.
    }
    return keys;
  }

  // Journals of pages that are gone: closed, or (with Web Locks) without their page's
  // lock, or (without) silent for a day. Resolves to [{ key, entry }].
  function abandonedJournals() {
    var keys = otherJournalKeys();
    if (keys.length === 0) return Promise.resolve([]);
    var held = Promise.resolve(null);
    if (navigator.locks && typeof navigator.locks.query === 'function') {
      held = navigator.locks.query().then(function (snapshot) {
        var names = {};
        (snapshot.held || []).concat(snapshot.pending || []).forEach(function (lock) {
          names[lock.name] = true;
        });
        return names;
      }, function () {
        return null;
      });
    }
    return held.then(function (names) {
      var found = [];
      keys.forEach(function (key) {
        var entry = readJournal(key);
        if (!entry) return;
        var id = key.slice(JOURNAL_PREFIX.length);
        var gone = entry.closed ||
                   (names ? !names[PAGE_LOCK_PREFIX + id] : Date.now() - entry.at > ABANDONED_AFTER_MS);
        if (gone) found.push({ key: key, entry: entry });
      });
      return found;
    });
  }

  // This page holds its lock for as long as it lives; other pages see by it that its
  // journal is not abandoned.
  function holdPageLock() {
    try {
      if (navigator.locks && typeof navigator.locks.request === 'function') {
        navigator.locks.request(PAGE_LOCK_PREFIX + pageId, function () {
          return new Promise(function () {});
        }).catch(function () {});
      }
    } catch (e) {
      // Without locks, journals are judged by their age.
    }
  }

  // Runs `task` (returning a promise) while no other page of the site saves.
  function withSaveLock(task) {
    try {
      if (navigator.locks && typeof navigator.locks.request === 'function') {
        return navigator.locks.request(SAVE_LOCK, task);
      }
    } catch (e) {
      // Falls through: one page alone needs no lock.
    }
    return task();
  }

  // ------------------------------------------------ IndexedDB

  var MESSAGE_STORAGE = '활동 기록을 이 기기에 저장하지 못하고 있습니다.\n' +
                        '게임은 그대로 하실 수 있고, 기록은 아래 버튼으로 내려받아 두실 수 있습니다.';

  function showStorageNotice(shown) {
    view.storageNotice.textContent = shown ? MESSAGE_STORAGE : '';
    view.storageNotice.hidden = !shown;
  }

  function openStore(opened) {
    if (records.db) {
      opened();
      return;
    }
    if (records.opening) return;
    var request;
    try {
      request = window.indexedDB.open(SESSION_DIR, STORE_VERSION);
    } catch (e) {
      storeFailed();
      return;
    }
    records.opening = true;
    request.onupgradeneeded = function () {
      var db = request.result;
      var store = db.objectStoreNames.contains(STORE_NAME) ?
        request.transaction.objectStore(STORE_NAME) : db.createObjectStore(STORE_NAME);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onsuccess = function () {
      records.opening = false;
      records.db = request.result;
      records.db.onversionchange = function () {
        records.db.close();
        records.db = null;
      };
      opened();
    };
    request.onerror = function (event) {
      records.opening = false;
      if (event && typeof event.preventDefault === 'function') event.preventDefault();
      storeFailed();
    };
    request.onblocked = function () {
      // Another page holds an older version open; this one waits, with its journal.
    };
  }

  function storeFailed() {
    records.saving = false;
    showStorageNotice(true);
    releaseLoad();
  }

  // One save: this page's new rows and the rows of abandoned journals go into the stored
  // file in one transaction; the local file becomes the stored one plus anything newer.
  function runSave() {
    return abandonedJournals().then(function (orphans) {
      var local = readLocal() || new Uint8Array(0);
      var localLength = local.length;
      var fresh = rowsOf(textOf(local.subarray(Math.min(records.knownLength, localLength))));
      if (records.loaded && fresh.length === 0 && orphans.length === 0) return undefined;
      // An orphan, or this page's own journal, whose rows may already be stored by a save
      // that ended with its page: those rows are compared with the stored ones.
      orphans.forEach(function (o) {
        o.unsureBefore = o.entry.unsure;
        o.entry.unsure = true;
        try {
          localStorage.setItem(o.key, JSON.stringify(o.entry));
        } catch (e) {
          // The entry stays as it was.
        }
      });
      if (fresh.length) {
        records.journal.rows = fresh;
        records.journal.unsure = true;
        writeJournal();
      }
      return new Promise(function (resolve, reject) {
        var tx;
        try {
          tx = records.db.transaction(STORE_NAME, 'readwrite');
        } catch (e) {
          reject(e);
          return;
        }
        var store = tx.objectStore(STORE_NAME);
        var merged = null;
        var get = store.get(SESSION_FILE);
        get.onsuccess = function () {
          var entry = get.result;
          var stored = entry && entry.contents ? textOf(new Uint8Array(entry.contents)) : '';
          var known = {};
          rowsOf(stored).forEach(function (row) {
            known[row] = true;
          });
          var adding = [];
          orphans.forEach(function (o) {
            var rows = o.entry.open ? o.entry.rows.concat([o.entry.open]) : o.entry.rows;
            rows.forEach(function (row) {
              if (!(o.unsureBefore && known[row])) adding.push(row);
            });
          });
          adding = adding.concat(fresh);
          var text = appendRows(stored, adding);
          merged = utf8.encode(text);
          if (adding.length) {
            store.put({
              timestamp: new Date(),
              mode: entry && typeof entry.mode === 'number' ? entry.mode : FILE_MODE,
              contents: merged
            }, SESSION_FILE);
          }
        };
        tx.oncomplete = function () {
          if (merged === null) {
            reject(new Error('the stored sessions could not be read'));
            return;
          }
          orphans.forEach(function (o) {
            try {
              localStorage.removeItem(o.key);
            } catch (e) {
              // Left behind: its rows are compared with the stored ones next time.
            }
          });
          // Whatever the game appended while the transaction ran comes after the stored file.
          var now = readLocal() || new Uint8Array(0);
          var later = rowsOf(textOf(now.subarray(Math.min(localLength, now.length))));
          var storedText = textOf(merged);
          var knownLength = merged.length;
          if (storedText !== '' || later.length) {
            writeLocal(utf8.encode(later.length ? appendRows(storedText, later) : storedText));
          }
          records.knownLength = knownLength;
          records.journal.rows = later;
          records.journal.unsure = false;
          writeJournal();
          resolve();
        };
        tx.onabort = function () {
          reject(tx.error || new Error('transaction aborted'));
        };
      });
    });
  }

  function saveSessions() {
    if (records.saving) {
      records.saveAgain = true;
      return;
    }
    if (!records.db) {
      // Saved once the store opens; a store that failed is asked again.
      openStore(saveSessions);
      return;
    }
    records.saving = true;
    records.saveAgain = false;
    withSaveLock(runSave).then(function () {
      records.saving = false;
      records.loaded = true;
      showStorageNotice(false);
      releaseLoad();
      refreshDownload();
      if (records.saveAgain || unsavedRows().length) saveSessions();
    }, function () {
      if (records.db) {
        try {
          records.db.close();
        } catch (e) {
          // Gone already.
        }
      }
      records.db = null;
      storeFailed();
    });
  }

  function requestPersistentStorage() {
    try {
      if (navigator.storage && typeof navigator.storage.persist === 'function') {
        var asked = navigator.storage.persist();
        if (asked && typeof asked.catch === 'function') asked.catch(function () {});
      }
    } catch (e) {
      // Storage stays best-effort.
    }
  }

  // ------------------------------------------------ loading before the game starts

  // The game does not start before the stored sessions are loaded, but a storage that
  // answers late or never must not keep it from starting: rows written meanwhile are
  // merged in once it answers.
  var releaseLoad = function () {};

  function loadSessions() {
    var fs = fileSystem();
    try {
      if (fs) fs.mkdir(SESSION_DIR);
    } catch (e) {
      // Already there.
    }
    var addDependency = runtimeFunction('addRunDependency');
    var removeDependency = runtimeFunction('removeRunDependency');
    var released = false;
    var timer = 0;
    releaseLoad = function () {
      if (released) return;
      released = true;
      clearTimeout(timer);
      if (removeDependency) removeDependency('session-logs');
      refreshDownload();
    };
    if (addDependency) addDependency('session-logs');
    timer = setTimeout(function () {
      if (!records.loaded) showStorageNotice(true);
      releaseLoad();
    }, SESSION_LOAD_TIMEOUT_MS);
    holdPageLock();
    requestPersistentStorage();
    if (!window.indexedDB) {
      storeFailed();
      return;
    }
    saveSessions();
  }

  // Another page's journal changed: one that closed leaves rows for this page to store.
  window.addEventListener('storage', function (event) {
    if (!records.loaded || !event.key || event.key.indexOf(JOURNAL_PREFIX) !== 0) return;
    if (event.key === journalKey(pageId) || !event.newValue) return;
    try {
      if (JSON.parse(event.newValue).closed === true) saveSessions();
    } catch (e) {
      // Not a journal this page wrote: left alone.
    }
  });

  function downloadSessionLogs() {
    var data = readLocal();
    if (!data || data.length === 0) {
      refreshDownload();
      return;
    }
    var url = URL.createObjectURL(new Blob([data], { type: 'text/csv;charset=utf-8' }));
    var link = document.createElement('a');
    link.href = url;
    link.download = SESSION_FILE_NAME;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () {
      URL.revokeObjectURL(url);
    }, 60000);
    focusCanvas();
  }

  view.downloadButton.addEventListener('click', downloadSessionLogs);

  // ---------------------------------------------------------------- records dialog
  //
  // The numbers come from the game itself (tallowen_records_json reads the stored
  // session file), so the browser and the desktop report count alike; this page
  // only draws them: a summary, two charts, and the weekly and per-session tables
  // a page at a time.

  var RECORDS_PAGE_ROWS = 20;
  var WEEKDAYS = ['월', '화', '수', '목', '금', '토', '일'];
  var SVG_NS = 'http://www.w3.org/2000/svg';
  var CHART = { width: 960, height: 380, left: 90, right: 940, top: 24, bottom: 310 };
  var GROUPING_NAMES = { session: '회차별', week: '주별', month: '월별', year: '연도별' };

  var recordsView = {
    dialog: byId('records'),
    body: byId('records-body'),
    close: byId('records-close')
  };

  function recordsAvailable() {
    return typeof Module._tallowen_records_json === 'function' && !!runtimeFunction('UTF8ToString');
  }

  function refreshRecordsButton() {
    view.recordsButton.hidden = !recordsAvailable() || typeof recordsView.dialog.showModal !== 'function';
  }

  // The game's numbers, or { error } when the stored file cannot be read.
  function recordsNumbers() {
    if (!recordsAvailable()) return { error: '기록을 셀 수 없습니다. 게임이 다 열린 뒤 다시 눌러 주세요.' };
    var pointer = Module._tallowen_records_json();
    if (!pointer) return { error: '저장된 기록 파일을 읽지 못했습니다.' };
    try {
      var numbers = JSON.parse(runtimeFunction('UTF8ToString')(pointer));
      return numbers && typeof numbers === 'object' ? numbers : { error: '기록을 셀 수 없습니다.' };
    } catch (e) {
      return { error: '기록을 셀 수 없습니다.' };
    } finally {
      if (typeof Module._free === 'function') Module._free(pointer);
    }
  }

  function make(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function svgNode(tag, attributes, text) {
    var node = document.createElementNS(SVG_NS, tag);
    Object.keys(attributes).forEach(function (name) {
      node.setAttribute(name, String(attributes[name]));
    });
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function grouped(value) {
    var digits = String(Math.abs(Math.round(value)));
    var out = digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    return value < 0 ? '-' + out : out;
  }

  function oneDecimal(value) {
    var tenths = Math.round(value * 10);
    var whole = Math.trunc(tenths / 10);
    var rest = Math.abs(tenths % 10);
    return grouped(whole) + (rest ? '.' + rest : '');
  }

  function percent(share) {
    return Math.round(share * 100) + '%';
  }

  function shareText(correct, wrong) {
    return correct + wrong > 0 ? percent(correct / (correct + wrong)) : '–';
  }

  // "2025-03-01T14:05:09" or "2025-03-01" into its parts.
  function dateParts(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?/.exec(String(text));
    if (!m) return null;
    return { year: Number(m[1]), month: Number(m[2]), day: Number(m[3]), time: m[4] ? m[4] + ':' + m[5] : '' };
  }

  function koreanDate(text, weekday) {
    var d = dateParts(text);
    if (!d) return String(text);
    var out = d.year + '년 ' + d.month + '월 ' + d.day + '일';
    if (weekday >= 0 && weekday < 7) out += ' (' + WEEKDAYS[weekday] + ')';
    if (d.time) out += ' ' + d.time;
    return out;
  }

  function koreanWeek(start, end) {
    var a = dateParts(start);
    var b = dateParts(end);
    if (!a || !b) return String(start);
    return a.year + '년 ' + a.month + '월 ' + a.day + '일 ~ ' + (b.year !== a.year ? b.year + '년 ' : '')
      + b.month + '월 ' + b.day + '일';
  }

  function koreanDuration(seconds) {
    seconds = Math.max(0, Math.floor(seconds));
    var h = Math.floor(seconds / 3600);
    var m = Math.floor((seconds % 3600) / 60);
    var out = '';
    if (h > 0) out += h + '시간 ';
    if (h > 0 || m > 0) out += m + '분 ';
    return out + (seconds % 60) + '초';
  }

  function periodName(grouping, start) {
    var d = dateParts(start);
    if (!d) return String(start);
    if (grouping === 'session') return koreanDate(start, -1);
    if (grouping === 'week') return d.year + '년 ' + d.month + '월 ' + d.day + '일 주';
    if (grouping === 'month') return d.year + '년 ' + d.month + '월';
    return d.year + '년';
  }

  function axisLabel(grouping, start, withYear) {
    var d = dateParts(start);
    if (!d) return '';
    if (grouping === 'month') return d.year + '.' + d.month;
    if (grouping === 'year') return String(d.year);
    return (withYear ? d.year + '.' : '') + d.month + '.' + d.day;
  }

  function niceCeiling(v) {
    if (!(v > 0)) return 10;
    var magnitude = Math.pow(10, Math.floor(Math.log10(v)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; i++) {
      if (v <= steps[i] * magnitude + 1e-9) return steps[i] * magnitude;
    }
    return 10 * magnitude;
  }

  function chartFrame(label) {
    return svgNode('svg', { viewBox: '0 0 ' + CHART.width + ' ' + CHART.height, role: 'img', 'aria-label': label });
  }

  function drawValueGrid(svg, top, unit) {
    var magnitude = Math.pow(10, Math.floor(Math.log10(top)));
    var steps = Math.round(top / magnitude) === 2 ? 4 : 5;
    for (var i = 0; i <= steps; i++) {
      var y = CHART.bottom - ((CHART.bottom - CHART.top) * i) / steps;
      svg.appendChild(svgNode('line', {
        x1: CHART.left, y1: y, x2: CHART.right, y2: y, 'class': i === 0 ? 'base' : 'grid'
      }));
      svg.appendChild(svgNode('text', { x: CHART.left - 10, y: y + 7, 'text-anchor': 'end', 'class': 'axis' },
        oneDecimal((top * i) / steps) + unit));
    }
  }

  function drawAxisLabels(svg, points, grouping) {
    var slot = (CHART.right - CHART.left) / points.length;
    var step = Math.max(1, Math.ceil(points.length / 8));
    var withYear = points.length > 0
      && String(points[0].start).slice(0, 4) !== String(points[points.length - 1].start).slice(0, 4);
    for (var i = 0; i < points.length; i += step) {
      svg.appendChild(svgNode('text', {
        x: CHART.left + (i + 0.5) * slot, y: CHART.bottom + 34, 'text-anchor': 'middle', 'class': 'axis'
      }, axisLabel(grouping, points[i].start, withYear)));
    }
  }

  function minutesChart(chart) {
    var points = chart.points;
    var most = points.reduce(function (m, p) { return Math.max(m, p.value); }, 0);
    var top = niceCeiling(most);
    var name = GROUPING_NAMES[chart.grouping] || '';
    var svg = chartFrame(name + ' 활동 시간 막대 차트. ' + points.length + '개 구간, 가장 긴 구간 '
      + oneDecimal(most) + '분.');
    drawValueGrid(svg, top, '분');
    var slot = (CHART.right - CHART.left) / points.length;
    points.forEach(function (p, i) {
      var h = ((CHART.bottom - CHART.top) * p.value) / top;
      var bar = svgNode('rect', {
        x: CHART.left + i * slot + slot * 0.15, y: CHART.bottom - h, width: slot * 0.7, height: h, 'class': 'bar'
      });
      bar.appendChild(svgNode('title', {}, periodName(chart.grouping, p.start) + ': ' + oneDecimal(p.value) + '분'));
      svg.appendChild(bar);
    });
    drawAxisLabels(svg, points, chart.grouping);
    return figure(name + ' 활동 시간 (분)', svg);
  }

  function shareChart(chart) {
    var points = chart.points;
    var name = GROUPING_NAMES[chart.grouping] || '';
    var svg = chartFrame(name + ' 맞힌 비율 꺾은선 차트. ' + points.length + '개 점, 처음 ' + percent(points[0].value)
      + ', 마지막 ' + percent(points[points.length - 1].value) + '.');
    drawValueGrid(svg, 100, '%');
    var slot = (CHART.right - CHART.left) / points.length;
    var x = function (i) { return CHART.left + (i + 0.5) * slot; };
    var y = function (share) { return CHART.bottom - (CHART.bottom - CHART.top) * share; };
    if (points.length > 1) {
      svg.appendChild(svgNode('polyline', {
        'class': 'line',
        points: points.map(function (p, i) { return x(i).toFixed(1) + ',' + y(p.value).toFixed(1); }).join(' ')
      }));
    }
    points.forEach(function (p, i) {
      var dot = svgNode('circle', { cx: x(i), cy: y(p.value), r: 6, 'class': 'dot' });
      dot.appendChild(svgNode('title', {}, periodName(chart.grouping, p.start) + ': ' + percent(p.value)));
      svg.appendChild(dot);
    });
    drawAxisLabels(svg, points, chart.grouping);
    return figure(name + ' 맞힌 비율', svg);
  }

  function figure(caption, svg) {
    var node = make('figure', 'records-figure');
    node.appendChild(make('figcaption', '', caption));
    node.appendChild(svg);
    return node;
  }

  function card(list, label, value, detail) {
    var item = make('li');
    item.appendChild(make('p', 'records-label', label));
    item.appendChild(make('p', 'records-value', value));
    if (detail) item.appendChild(make('p', 'records-detail', detail));
    list.appendChild(item);
  }

  function summaryCards(n) {
    var list = make('ul', 'records-cards');
    card(list, '게임을 한 횟수', grouped(n.sessions) + '회',
      '끝까지 마침 ' + grouped(n.completed) + '회 · 중간에 멈춤 ' + grouped(n.stopped) + '회');
    var minutes = Math.floor(n.totalSeconds / 60);
    card(list, '모두 한 시간', oneDecimal(n.totalMinutes) + '분',
      minutes >= 60 ? grouped(Math.floor(minutes / 60)) + '시간 ' + (minutes % 60) + '분' : '');
    card(list, '한 번에 평균', oneDecimal(n.averageMinutes) + '분', '');
    card(list, '한 번에 맞힌 답', '평균 ' + oneDecimal(n.correctPerSession) + '개', '모두 ' + grouped(n.correct) + '개');
    card(list, '맞힌 비율', n.hasAnswers ? percent(n.shareRight) : '–',
      n.hasAnswers ? '답 ' + grouped(n.correct + n.wrong) + '개 가운데 ' + grouped(n.correct) + '개'
        : '아직 고른 답이 없습니다');
    return list;
  }

  function notes(container, n) {
    if (n.unreadableRows > 0) {
      container.appendChild(make('p', 'records-note',
        '읽지 못한 줄 ' + grouped(n.unreadableRows) + '개: 셈에 넣지 않았고, 기록 파일은 그대로 두었습니다.'));
    }
    if (n.otherGameRows > 0) {
      container.appendChild(make('p', 'records-note',
        '다른 게임의 기록 ' + grouped(n.otherGameRows) + '줄은 넣지 않았습니다.'));
    }
  }

  // A table drawn a page at a time, with buttons to the newer and older rows.
  function pagedTable(options) {
    var section = make('section');
    section.setAttribute('aria-labelledby', options.id + '-title');
    section.appendChild(make('h3', '', options.title)).id = options.id + '-title';
    var wrap = section.appendChild(make('div', 'records-table-wrap'));
    var table = wrap.appendChild(make('table', 'records-table'));
    table.id = options.id;
    var caption = table.appendChild(make('caption'));
    var headRow = table.appendChild(make('thead')).appendChild(make('tr'));
    options.columns.forEach(function (column) {
      var th = headRow.appendChild(make('th', column.num ? 'num' : '', column.title));
      th.scope = 'col';
    });
    var body = table.appendChild(make('tbody'));

    var rows = options.rows;
    var pages = Math.max(1, Math.ceil(rows.length / RECORDS_PAGE_ROWS));
    var page = 0;
    var pager = null;
    var newer;
    var older;
    if (pages > 1) {
      pager = section.appendChild(make('div', 'records-pager'));
      newer = pager.appendChild(make('button', 'records-button', '◀ 앞 쪽'));
      var status = pager.appendChild(make('p', 'records-page-status'));
      status.setAttribute('aria-live', 'polite');
      older = pager.appendChild(make('button', 'records-button', '다음 쪽 ▶'));
      newer.type = 'button';
      older.type = 'button';
      newer.setAttribute('aria-controls', options.id);
      older.setAttribute('aria-controls', options.id);
      newer.addEventListener('click', function () { show(page - 1, newer, older); });
      older.addEventListener('click', function () { show(page + 1, older, newer); });
    }

    function show(index, pressed, other) {
      page = Math.max(0, Math.min(pages - 1, index));
      var first = page * RECORDS_PAGE_ROWS;
      var last = Math.min(rows.length, first + RECORDS_PAGE_ROWS);
      body.textContent = '';
      for (var i = first; i < last; i++) {
        var tr = body.appendChild(make('tr'));
        options.cells(rows[i]).forEach(function (cell, c) {
          var node = tr.appendChild(make(c === 0 ? 'th' : 'td', options.columns[c].num ? 'num' : '', cell));
          if (c === 0) node.scope = 'row';
        });
      }
      var range = grouped(first + 1) + '–' + grouped(last) + ' / ' + grouped(rows.length) + options.unit;
      caption.textContent = options.caption + (pages > 1 ? ' (' + range + ')' : '');
      if (pager) {
        pager.querySelector('.records-page-status').textContent = (page + 1) + ' / ' + pages + '쪽, ' + range;
        newer.disabled = page === 0;
        older.disabled = page === pages - 1;
        // A button that just became disabled would drop the focus to the page.
        if (pressed && pressed.disabled && other) other.focus();
      }
    }
    show(0);
    return section;
  }

  function drawRecords(n) {
    var body = recordsView.body;
    body.textContent = '';
    if (n.error) {
      var failed = body.appendChild(make('div', 'records-empty'));
      failed.setAttribute('role', 'alert');
      failed.appendChild(make('p', '', n.error));
      return;
    }
    if (!(n.sessions > 0)) {
      var empty = body.appendChild(make('section', 'records-empty'));
      empty.setAttribute('aria-labelledby', 'records-empty-title');
      empty.appendChild(make('h3', '', '아직 기록이 없습니다')).id = 'records-empty-title';
      empty.appendChild(make('p', '', '게임을 한 번 하고 나면 여기에서 횟수, 시간, 맞힌 답을 볼 수 있습니다.'));
      notes(empty, n);
      return;
    }
    var summary = body.appendChild(make('section'));
    summary.setAttribute('aria-labelledby', 'records-summary-title');
    summary.appendChild(make('h3', '', '한눈에 보기')).id = 'records-summary-title';
    summary.appendChild(summaryCards(n));
    notes(summary, n);

    var charts = body.appendChild(make('section'));
    charts.setAttribute('aria-labelledby', 'records-charts-title');
    charts.appendChild(make('h3', '', '흐름')).id = 'records-charts-title';
    if (n.minutesChart && n.minutesChart.points.length) charts.appendChild(minutesChart(n.minutesChart));
    if (n.shareChart && n.shareChart.points.length) charts.appendChild(shareChart(n.shareChart));

    body.appendChild(pagedTable({
      id: 'records-weeks',
      title: '주별 합계',
      caption: '주별 합계, 최근 주부터',
      unit: '주',
      rows: n.weeks,
      columns: [{ title: '주' }, { title: '횟수', num: true }, { title: '시간', num: true },
        { title: '맞힘', num: true }, { title: '틀림', num: true }, { title: '맞힌 비율', num: true }],
      cells: function (w) {
        return [koreanWeek(w.start, w.end), grouped(w.sessions) + '회', oneDecimal(w.seconds / 60) + '분',
          grouped(w.correct), grouped(w.wrong), shareText(w.correct, w.wrong)];
      }
    }));
    body.appendChild(pagedTable({
      id: 'records-sessions',
      title: '회차별 기록',
      caption: '회차별 기록, 최근 것부터',
      unit: '회',
      rows: n.sessionList,
      columns: [{ title: '날짜와 시각' }, { title: '걸린 시간', num: true }, { title: '결과' },
        { title: '맞힘', num: true }, { title: '틀림', num: true }, { title: '맞힌 비율', num: true }],
      cells: function (r) {
        return [koreanDate(r.startedAt, r.weekday), koreanDuration(r.durationSeconds),
          r.completed ? '끝까지 마침' : '중간에 멈춤', grouped(r.correct), grouped(r.wrong),
          shareText(r.correct, r.wrong)];
      }
    }));
  }

  function openRecords() {
    drawRecords(recordsNumbers());
    recordsView.dialog.showModal();
    recordsView.dialog.scrollTop = 0;
    recordsView.close.focus();
  }

  view.recordsButton.addEventListener('click', openRecords);
  recordsView.close.addEventListener('click', function () {
    recordsView.dialog.close();
  });
  recordsView.dialog.addEventListener('close', function () {
    recordsView.body.textContent = '';
    if (isShown(view.recordsButton)) view.recordsButton.focus();
    else focusCanvas();
  });

  // ---------------------------------------------------------------- the game module

  Module.canvas = canvas;
  Module.preRun = [].concat(Module.preRun || [], [loadSessions]);
  Module.print = Module.print || function (text) {
    console.log(text);
  };
  Module.printErr = Module.printErr || function (text) {
    console.warn(text);
  };
  Module.setStatus = function (text) {
    if (!hasState && !failed) view.loadingDetail.textContent = statusText(text);
  };
  Module.onRuntimeInitialized = function () {
    measure();
  };
  Module.onAbort = function () {
    // Called from inside the game: it is asked to record its session once it has unwound.
    if (hasState) setTimeout(gameFailed, 0);
    else showFailure(MESSAGE_LOAD);
  };
  Module.tallowenSessionsWritten = sessionsWritten;
  Module.tallowenGameStopped = gameFailed;
  Module.instantiateWasm = instantiateGame;

  var script = document.createElement('script');
  script.src = 'tallowen.js';
  script.async = true;
  script.onerror = function () {
    showFailure(MESSAGE_LOAD);
  };
  window.addEventListener('error', function (event) {
    if (!event) return;
    var fromGame = (typeof event.filename === 'string' && /tallowen\.(js|wasm)(\?|#|$)/.test(event.filename)) ||
                   (typeof WebAssembly === 'object' && event.error instanceof WebAssembly.RuntimeError);
    if (!fromGame) return;
    // Before the first state the game could not start; after it, it has stopped.
    if (hasState) gameFailed();
    else showFailure(MESSAGE_LOAD);
  });
  document.body.appendChild(script);
})();
