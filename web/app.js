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
 * and where the pointer last was), mounts the persistent session-log folder before
 * the game starts and saves it whenever the game reports a new row.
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
    var buttons = [view.startButton, view.downloadButton, view.modalPrimary, view.modalSecondary].filter(isShown);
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
    if (state.menuVisible) refreshDownload();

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
    view.loadErrorText.textContent = message;
    view.loadError.hidden = false;
    view.reloadButton.focus();
  }

  var MESSAGE_LOAD = '게임 파일을 받지 못했습니다.\n인터넷 연결을 확인한 뒤 다시 시도해 주세요.';
  var MESSAGE_STOPPED = '게임을 하는 중에 문제가 생겼습니다.\n다시 시도 버튼을 눌러 주세요.';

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

  // ---------------------------------------------------------------- session logs

  var Module = window.Module || {};
  window.Module = Module;

  var sessionsMounted = false;
  var syncing = false;
  var syncAgain = false;

  function fileSystem() {
    return Module.FS || window.FS || null;
  }

  function runtimeFunction(name) {
    if (typeof Module[name] === 'function') return Module[name];
    if (typeof window[name] === 'function') return window[name];
    return null;
  }

  function sessionFileExists() {
    var fs = fileSystem();
    if (!fs || !sessionsMounted) return false;
    try {
      var st = fs.stat(SESSION_FILE);
      return !!st && st.size > 0 && (typeof fs.isFile !== 'function' || fs.isFile(st.mode));
    } catch (e) {
      return false;
    }
  }

  function refreshDownload() {
    view.downloadButton.hidden = !sessionFileExists();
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

  function mountSessionLogs() {
    var fs = fileSystem();
    if (!fs) return;
    var idbfs = (fs.filesystems && fs.filesystems.IDBFS) || window.IDBFS || Module.IDBFS;
    if (!idbfs) return;
    try {
      fs.mkdir(SESSION_DIR);
    } catch (e) {
      // Already there.
    }
    try {
      fs.mount(idbfs, {}, SESSION_DIR);
    } catch (e) {
      return;
    }
    sessionsMounted = true;
    requestPersistentStorage();

    var addDependency = runtimeFunction('addRunDependency');
    var removeDependency = runtimeFunction('removeRunDependency');
    var released = false;
    var release = function () {
      if (released) return;
      released = true;
      clearTimeout(timer);
      if (removeDependency) removeDependency('session-logs');
      refreshDownload();
    };
    // Saving waits for the load: two transfers in flight at once could lose a row.
    syncing = true;
    var loaded = function () {
      release();
      syncDone();
    };
    if (addDependency) addDependency('session-logs');
    var timer = setTimeout(release, SESSION_LOAD_TIMEOUT_MS);
    try {
      fs.syncfs(true, loaded);
    } catch (e) {
      loaded();
    }
  }

  function syncDone() {
    syncing = false;
    if (syncAgain) {
      syncAgain = false;
      saveSessionLogs();
    }
  }

  // Called by the game after each row it appends.
  function saveSessionLogs() {
    refreshDownload();
    var fs = fileSystem();
    if (!fs || !sessionsMounted) return;
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    try {
      fs.syncfs(false, syncDone);
    } catch (e) {
      syncDone();
    }
  }

  function downloadSessionLogs() {
    var fs = fileSystem();
    if (!sessionFileExists()) {
      refreshDownload();
      return;
    }
    var data;
    try {
      data = fs.readFile(SESSION_FILE);
    } catch (e) {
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

  // ---------------------------------------------------------------- the game module

  Module.canvas = canvas;
  Module.preRun = [].concat(Module.preRun || [], [mountSessionLogs]);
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
    showFailure(hasState ? MESSAGE_STOPPED : MESSAGE_LOAD);
  };
  Module.tallowenSessionsWritten = saveSessionLogs;

  var script = document.createElement('script');
  script.src = 'tallowen.js';
  script.async = true;
  script.onerror = function () {
    showFailure(MESSAGE_LOAD);
  };
  window.addEventListener('error', function (event) {
    // A fault in the game's script before the game is up means it cannot start.
    if (!hasState && event && typeof event.filename === 'string' && /tallowen\.js(\?|#|$)/.test(event.filename)) {
      showFailure(MESSAGE_LOAD);
    }
  });
  document.body.appendChild(script);
})();
