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
  // The part of the game screen the browser build ever draws on during play: the board,
  // the options and the focus ring. Its top band is the page's bar instead, its sides are
  // empty, so only this part is shown, as large as the room allows.
  var VIEW = { x: 124, y: 124, w: 1192, h: 752 };
  // Where the toast goes when no question block says where the board is: over the board,
  // never over an option.
  var BOARD = { x: 160, y: 130, w: 1120, h: 280 };
  // On a screen held upright the options on the canvas would be a strip too thin for a
  // finger: the page shows them as its own buttons below the question board, and only the
  // board (BOARD_VIEW) is shown of the game screen, taking at most BOARD_SHARE of the
  // play area's height.
  var UPRIGHT_QUERY = '(orientation: portrait) and (max-aspect-ratio: 4/5)';
  var BOARD_VIEW = { x: 148, y: 118, w: 1144, h: 304 };
  var BOARD_SHARE = 0.42;
  // The game's word on an option whose answer it shows as the right one.
  var RIGHT_TAG = '정답';

  function byId(id) {
    return document.getElementById(id);
  }

  var canvas = byId('canvas');
  var stage = byId('stage');
  var frame = byId('frame');
  var playArea = byId('play-area');
  var view = {
    blocks: byId('blocks'),
    hud: byId('hud'),
    stopButton: byId('stop-button'),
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
    reloadButton: byId('reload-button'),
    guideDialog: byId('guide-dialog'),
    guideClose: byId('guide-close'),
    stopDialog: byId('stop-dialog'),
    stopConfirm: byId('stop-confirm'),
    srLive: byId('sr-live'),
    srOptions: byId('sr-options'),
    answers: byId('answers')
  };
  var app = byId('app');

  // The options shown as page buttons (empty when none are): each { block, text, tags }.
  var answers = { options: [], shown: false };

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
  var lastView = null;

  // Sizes the stage to the room left beside the page's bar (and the turn hint): the
  // shown part of the game screen scaled to fit, centred in the play area; with the
  // options as page buttons, the board alone, across the width, above them.
  function layout() {
    var shown = answers.shown ? BOARD_VIEW : VIEW;
    var width = playArea.clientWidth;
    var height = answers.shown ? playArea.clientHeight * BOARD_SHARE : playArea.clientHeight;
    var scale = width > 0 && height > 0 ? Math.min(width / shown.w, height / shown.h) : 1;
    if (scale === lastScale && shown === lastView) return;
    lastScale = scale;
    lastView = shown;
    stage.style.width = shown.w * scale + 'px';
    stage.style.height = shown.h * scale + 'px';
    frame.style.width = GAME_WIDTH * scale + 'px';
    frame.style.height = GAME_HEIGHT * scale + 'px';
    frame.style.left = -shown.x * scale + 'px';
    frame.style.top = -shown.y * scale + 'px';
    stage.style.setProperty('--s', String(scale));
    fitAllBlocks();
  }

  function measure() {
    layout();
    var rect = canvas.getBoundingClientRect();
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
    new ResizeObserver(measure).observe(playArea);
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

  // The guard is lifted on the first animation frame after it ran out.
  function guardTick() {
    guardTimer = 0;
    updateShield();
    if (performance.now() < guardUntil) guardTimer = requestAnimationFrame(guardTick);
  }

  function queueAction(action) {
    if (typeof action !== 'string' || action === '') return;
    if (pendingActions.length >= MAX_PENDING_ACTIONS) return;
    pendingActions.push(action);
    guardUntil = performance.now() + POINTER_GUARD_MS;
    updateShield();
    if (!guardTimer) guardTimer = requestAnimationFrame(guardTick);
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

  // ---------------------------------------------------------------- keys and focus

  // Whatever the player presses or clicks, the next key goes where the player expects:
  // to the open page dialog, to a page button that was pressed, or else to the game.

  // The open dialog that holds the keys: any open <dialog> (the page's own, the records),
  // or a shown modal panel of the page (the settings); the game's own dialog leaves the
  // canvas in reach, for its keys.
  function openPageDialog() {
    var open = document.querySelector('dialog[open]');
    if (open) return open;
    var panels = document.querySelectorAll('[aria-modal="true"]:not(#modal-card)');
    for (var i = 0; i < panels.length; i++) {
      if (isShown(panels[i]) && panels[i].checkVisibility && panels[i].checkVisibility()) return panels[i];
    }
    return null;
  }

  function canTakeFocus(node) {
    if (!node || node.disabled) return false;
    return typeof node.checkVisibility === 'function' ? node.checkVisibility() && isShown(node) : isShown(node);
  }

  // The places Tab moves between, in page order: inside an open page dialog its own
  // controls, otherwise every shown page control and the game's canvas.
  function tabStops() {
    var dialog = openPageDialog();
    var scope = dialog || document;
    var controls = 'button, a[href], select, input, textarea';
    var nodes = scope.querySelectorAll(dialog ? controls : controls + ', #canvas');
    return Array.prototype.filter.call(nodes, function (node) {
      return node.getAttribute('tabindex') !== '-1' && canTakeFocus(node);
    });
  }

  function focusNode(node) {
    try {
      node.focus({ preventScroll: true });
    } catch (e) {
      node.focus();
    }
  }

  // Where the keys belong when nothing in particular holds them.
  function focusHome() {
    var dialog = openPageDialog();
    if (dialog) {
      if (!dialog.contains(document.activeElement)) focusDialog(dialog);
      return;
    }
    focusCanvas();
  }

  // An open dialog's keys go to its main button (data-autofocus), else its first control.
  function focusDialog(dialog) {
    var first = dialog.querySelector('[data-autofocus]') || tabStops()[0];
    if (first) focusNode(first);
  }

  function moveFocus(step) {
    var stops = tabStops();
    if (stops.length === 0) return;
    var at = stops.indexOf(document.activeElement);
    var next = at < 0 ? (step > 0 ? 0 : stops.length - 1) : (at + step + stops.length) % stops.length;
    focusNode(stops[next]);
  }

  // The game takes every key while the canvas has the focus, Tab included, and the
  // browser's own order would leave the page at its last button: the page moves the
  // focus round its own stops instead.
  window.addEventListener('keydown', function (event) {
    if (event.key === 'Tab' && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      event.stopImmediatePropagation();
      moveFocus(event.shiftKey ? -1 : 1);
      return;
    }
    var target = document.activeElement;
    if (target === null || target === document.body) {
      // Keys with nobody to take them: give them to whoever should have them from now on.
      focusHome();
    }
  }, { capture: true });

  function takesFocus(node) {
    return !!(node && node.closest && node.closest('button, a[href], input, select, textarea, [tabindex]'));
  }

  // A press on the page margin, the bar's texts or a dialog's backdrop would hand the
  // focus to the page body, where no key does anything. Such a press keeps the focus
  // where it is; a press on the canvas gives it the keys (the game's own handler keeps
  // the browser from doing so).
  window.addEventListener('mousedown', function (event) {
    var target = event.target;
    if (target === canvas) {
      if (!openPageDialog()) focusCanvas();
      return;
    }
    // The option buttons press the canvas, which then has the keys, as after a tap on it.
    if (!takesFocus(target) || (target.closest && target.closest('#answers'))) event.preventDefault();
  }, { capture: true });

  window.addEventListener('touchstart', function (event) {
    if (event.target === canvas && !openPageDialog()) focusCanvas();
  }, { capture: true, passive: true });

  // Focus that falls to the body all the same (a focused control removed, a window
  // switch back) is picked up once the browser is done moving it.
  document.addEventListener('focusout', function () {
    setTimeout(function () {
      var active = document.activeElement;
      if ((active === null || active === document.body) && document.hasFocus()) focusHome();
    }, 0);
  });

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
    node.dataset.fontSize = String(fontSize);
    style.fontSize = fontSize + 'px';
    style.fontWeight = String(Math.min(900, Math.max(100, Math.round(asNumber(block.fontWeight, 800)))));
    style.lineHeight = String(lineHeight > 0 ? lineHeight : 1.25);
    style.color = asColor(block.color, '#38302a');
    var bg = asColor(block.bgColor, '');
    style.backgroundColor = bg;
    var border = asColor(block.borderColor, '');
    style.border = border ? '2px solid ' + border : '';
    var text = asText(block.text);
    var changed = node.textContent !== text;
    if (changed) node.textContent = text;
    if (changed || node.dataset.fitScale !== String(lastScale)) fitBlock(node);
  }

  // A block's text is never shown smaller than MIN_BLOCK_PX on the screen when it still
  // fits its box at that size (a small phone, a zoomed page); otherwise, as large as
  // fits, never below the game's own size.
  var MIN_BLOCK_PX = 30;

  function overflows(node) {
    return node.scrollHeight > node.clientHeight + 1 || node.scrollWidth > node.clientWidth + 1;
  }

  function fitBlock(node) {
    var base = Number(node.dataset.fontSize) || 49;
    node.dataset.fitScale = String(lastScale);
    var wanted = lastScale > 0 ? MIN_BLOCK_PX / lastScale : base;
    if (wanted <= base) {
      node.style.fontSize = base + 'px';
      return;
    }
    node.style.fontSize = wanted + 'px';
    if (!overflows(node)) return;
    var low = base;
    var high = wanted;
    for (var i = 0; i < 6; i++) {
      var mid = (low + high) / 2;
      node.style.fontSize = mid + 'px';
      if (overflows(node)) high = mid;
      else low = mid;
    }
    node.style.fontSize = low + 'px';
  }

  function fitAllBlocks() {
    var nodes = view.blocks.children;
    for (var i = 0; i < nodes.length; i++) fitBlock(nodes[i]);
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

  // The feedback goes over the question board (the first block, the question, lies on
  // it), so it never covers an option.
  function placeToast(blocks) {
    var first = Array.isArray(blocks) && blocks.length ? blocks[0] : null;
    var box = BOARD;
    if (first && typeof first === 'object' && asNumber(first.y, 0) + asNumber(first.h, 0) <= BOARD.y + BOARD.h + 1) {
      var x = asNumber(first.x, BOARD.x);
      var w = Math.max(0, asNumber(first.w, BOARD.w));
      box = { x: Math.min(x, BOARD.x), y: BOARD.y, w: Math.max(w, BOARD.w), h: BOARD.h };
    }
    var style = view.toast.style;
    style.left = box.x + 'px';
    style.top = box.y + 'px';
    style.width = box.w + 'px';
    style.height = box.h + 'px';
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

  // The page's own word for each label the game puts above a dialog's title; a label
  // it has no word for is not shown.
  var KICKER_WORDS = {
    'ROUND CLEAR': '단계 완료',
    COMPLETE: '모두 완료',
    GUIDE: '안내'
  };

  function kickerWord(kicker) {
    if (Object.prototype.hasOwnProperty.call(KICKER_WORDS, kicker)) return KICKER_WORDS[kicker];
    return /[A-Za-z]/.test(kicker) ? '' : kicker;
  }

  function isGuideState(state) {
    return state.modalVisible && state.modalKicker === 'GUIDE';
  }

  function drawModal(state) {
    // The game's guide screen is the page's guide dialog, with the game's button.
    showGameGuide(isGuideState(state) ? state : null);
    var visible = state.modalVisible && !isGuideState(state);
    view.modal.hidden = !visible;
    if (!visible) return;
    var kicker = kickerWord(state.modalKicker);
    view.modalKicker.textContent = kicker;
    view.modalKicker.hidden = kicker === '';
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
    // The bar's height may have changed with its texts: the stage fits the room at once,
    // so the blocks below are laid out at the scale they are shown at.
    measure();

    drawBlocks(state.contentBlocks);
    placeToast(state.contentBlocks);
    drawToast(state.toastText);
    drawModal(state);
    playStateChanged(state);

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

  // ---------------------------------------------------------------- page dialogs

  // Every <dialog class="page-dialog"> of the page works alike: a button with
  // data-dialog="its id" opens it, its buttons with data-close, Escape and a press on
  // its backdrop close it, and the focus goes back to where it was.

  function openDialog(dialog) {
    if (!dialog || dialog.open) return;
    if (typeof dialog.showModal === 'function') dialog.showModal();
    else dialog.setAttribute('open', '');
    focusDialog(dialog);
  }

  function closeDialog(dialog) {
    if (!dialog || !dialog.open) return;
    if (typeof dialog.close === 'function') dialog.close();
    else dialog.removeAttribute('open');
  }

  Array.prototype.forEach.call(document.querySelectorAll('[data-dialog]'), function (button) {
    button.addEventListener('click', function () {
      openDialog(byId(button.dataset.dialog));
    });
  });

  Array.prototype.forEach.call(document.querySelectorAll('dialog.page-dialog'), function (dialog) {
    Array.prototype.forEach.call(dialog.querySelectorAll('[data-close]'), function (button) {
      button.addEventListener('click', function () {
        closeDialog(dialog);
      });
    });
    dialog.addEventListener('click', function (event) {
      if (event.target !== dialog) return;
      var r = dialog.getBoundingClientRect();
      var outside = event.clientX < r.left || event.clientX > r.right || event.clientY < r.top || event.clientY > r.bottom;
      if (outside) closeDialog(dialog);
    });
  });

  // The game's guide screen shows as the guide dialog; closing it sends the game's action.
  var gameGuideAction = '';

  function showGameGuide(state) {
    var dialog = view.guideDialog;
    if (!state) {
      if (gameGuideAction !== '') {
        gameGuideAction = '';
        closeDialog(dialog);
      }
      return;
    }
    gameGuideAction = state.primaryAction;
    view.guideClose.textContent = state.primaryLabel || '닫기';
    openDialog(dialog);
  }

  view.guideDialog.addEventListener('close', function () {
    if (gameGuideAction !== '') {
      var action = gameGuideAction;
      gameGuideAction = '';
      queueAction(action);
    }
    view.guideClose.textContent = '닫기';
  });

  view.stopConfirm.addEventListener('click', function () {
    closeDialog(view.stopDialog);
    queueAction('stop');
  });

  // ---------------------------------------------------------------- play screen and screen readers

  // A screen reader hears each new question with its options once, through the live
  // region, and then the option that takes the game's keyboard focus; the off-screen
  // list holds the options, the focused one marked, for reading at leisure. The boxes
  // drawn over the canvas are hidden from it, so nothing is heard twice.
  var reader = { question: '', focus: -1, options: [], watching: false };

  function focusedOption() {
    var read = typeof Module._tallowen_focused_option === 'function' ? Module._tallowen_focused_option : null;
    if (!read) return -1;
    try {
      var index = read();
      return typeof index === 'number' && index >= 0 ? index : -1;
    } catch (e) {
      return -1;
    }
  }

  function announce(text) {
    view.srLive.textContent = text;
  }

  function markCurrent(items, index) {
    for (var i = 0; i < items.length; i++) {
      if (i === index) items[i].setAttribute('aria-current', 'true');
      else items[i].removeAttribute('aria-current');
    }
  }

  // The list and the option buttons both show the option the game's keys are on.
  function markFocus(index) {
    markCurrent(view.srOptions.children, index);
    markCurrent(view.answers.children, index);
  }

  function watchFocus() {
    if (!reader.watching) return;
    var index = focusedOption();
    if (index >= 0 && index !== reader.focus && index < reader.options.length) {
      reader.focus = index;
      markFocus(index);
      announce((index + 1) + '번 ' + reader.options[index]);
    }
    requestAnimationFrame(watchFocus);
  }

  function within(inner, outer) {
    var ix = asNumber(inner.x, 0);
    var iy = asNumber(inner.y, 0);
    var ox = asNumber(outer.x, 0);
    var oy = asNumber(outer.y, 0);
    return ix >= ox && iy >= oy && ix + asNumber(inner.w, 0) <= ox + asNumber(outer.w, 0) &&
           iy + asNumber(inner.h, 0) <= oy + asNumber(outer.h, 0);
  }

  // The question on the play screen, from its blocks: the first is the prompt, each
  // further one an option, but for the words the game puts inside an option's box when
  // it shows the answer, which go with that option. Null when no question shows.
  function questionOf(state) {
    var blocks = state.hudVisible ? state.contentBlocks.filter(function (b) {
      return b !== null && typeof b === 'object';
    }) : [];
    if (blocks.length < 2) return null;
    var options = [];
    for (var i = 1; i < blocks.length; i++) {
      var owner = null;
      for (var j = 0; j < options.length && !owner; j++) {
        if (within(blocks[i], options[j].block)) owner = options[j];
      }
      if (owner) owner.tags.push(asText(blocks[i].text));
      else options.push({ block: blocks[i], text: asText(blocks[i].text), tags: [] });
    }
    return { prompt: asText(blocks[0].text), options: options };
  }

  function readQuestion(state, question) {
    if (!question) {
      if (reader.question !== '') {
        reader.question = '';
        reader.options = [];
        reader.focus = -1;
        fillLines(view.srOptions, [], 'li');
      }
      reader.watching = false;
      return;
    }
    var prompt = question.prompt;
    var options = question.options.map(function (o) {
      return o.text;
    });
    var key = state.leftLines.join(' ') + '\n' + prompt + '\n' + options.join('\n');
    if (key !== reader.question) {
      reader.question = key;
      reader.options = options;
      reader.focus = 0;
      fillLines(view.srOptions, options.map(function (o, i) {
        return (i + 1) + '번 ' + o;
      }), 'li');
      markFocus(0);
      announce(state.leftLines.join(', ') + '. ' + prompt + ' 선택지 ' + options.length + '개: ' +
               options.map(function (o, i) {
                 return (i + 1) + '번 ' + o;
               }).join(', ') + '. 지금 1번에 있습니다.');
    }
    if (!reader.watching) {
      reader.watching = true;
      requestAnimationFrame(watchFocus);
    }
  }

  // ---------------------------------------------------------------- options as page buttons

  var uprightQuery = typeof window.matchMedia === 'function' ? window.matchMedia(UPRIGHT_QUERY) : null;
  var lastQuestion = null;

  function upright() {
    return !!uprightQuery && uprightQuery.matches;
  }

  function answerButton() {
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'answer';
    // The game's keys stay on the canvas (arrows and Space); Tab does not stop here.
    button.tabIndex = -1;
    var number = document.createElement('span');
    number.className = 'sr-only';
    var text = document.createElement('span');
    text.className = 'answer-text';
    var tags = document.createElement('span');
    tags.className = 'answer-tags';
    button.appendChild(number);
    button.appendChild(text);
    button.appendChild(tags);
    return button;
  }

  function fillAnswer(button, index, option) {
    button.dataset.option = String(index);
    var parts = button.children;
    var number = (index + 1) + '번 ';
    if (parts[0].textContent !== number) parts[0].textContent = number;
    if (parts[1].textContent !== option.text) parts[1].textContent = option.text;
    fillLines(parts[2], option.tags, 'span');
    var right = false;
    var chosen = false;
    for (var i = 0; i < parts[2].children.length; i++) {
      var isRight = option.tags[i] === RIGHT_TAG;
      parts[2].children[i].className = isRight ? 'answer-tag tag-right' : 'answer-tag tag-chosen';
      right = right || isRight;
      chosen = chosen || !isRight;
    }
    button.classList.toggle('answer-right', right);
    button.classList.toggle('answer-chosen', chosen && !right);
  }

  // On a screen held upright, the question's options as page buttons; elsewhere none.
  function drawAnswers(question) {
    lastQuestion = question;
    var list = upright() && question ? question.options : [];
    var container = view.answers;
    while (container.children.length > list.length) container.removeChild(container.lastChild);
    for (var i = 0; i < list.length; i++) {
      if (!container.children[i]) container.appendChild(answerButton());
      fillAnswer(container.children[i], i, list[i]);
    }
    answers.options = list;
    var shown = list.length > 0;
    if (shown !== answers.shown) {
      answers.shown = shown;
      container.hidden = !shown;
      app.classList.toggle('with-answers', shown);
      // The buttons name the options themselves; the list would say them twice.
      if (shown) view.srOptions.setAttribute('aria-hidden', 'true');
      else view.srOptions.removeAttribute('aria-hidden');
      measure();
    }
    markCurrent(container.children, reader.focus);
  }

  // An option button presses its option's box centre on the canvas, as a finger would:
  // the game takes it exactly as a tap there (and not at all while the canvas is shielded).
  function pressAnswer(index) {
    var option = answers.options[index];
    if (!option || !view.shield.hidden) return;
    var rect = canvas.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return;
    var b = option.block;
    var x = rect.left + ((asNumber(b.x, 0) + Math.max(0, asNumber(b.w, 0)) / 2) * rect.width) / GAME_WIDTH;
    var y = rect.top + ((asNumber(b.y, 0) + Math.max(0, asNumber(b.h, 0)) / 2) * rect.height) / GAME_HEIGHT;
    if (!touchCanvas(x, y)) clickCanvas(x, y);
  }

  var nextTouchId = 1;

  // A touch on the canvas at a client point; false where the browser cannot make one.
  function touchCanvas(x, y) {
    var start;
    var end;
    try {
      var touch = new Touch({
        identifier: 1000000 + nextTouchId++,
        target: canvas,
        clientX: x,
        clientY: y,
        pageX: x + window.scrollX,
        pageY: y + window.scrollY,
        screenX: x,
        screenY: y
      });
      var init = { bubbles: true, cancelable: true, composed: true, view: window };
      start = new TouchEvent('touchstart', Object.assign({ touches: [touch], targetTouches: [touch], changedTouches: [touch] }, init));
      end = new TouchEvent('touchend', Object.assign({ touches: [], targetTouches: [], changedTouches: [touch] }, init));
    } catch (e) {
      return false;
    }
    canvas.dispatchEvent(start);
    canvas.dispatchEvent(end);
    return true;
  }

  // A left click on the canvas at a client point (the mouse moved there first).
  function clickCanvas(x, y) {
    var init = { bubbles: true, cancelable: true, composed: true, view: window, clientX: x, clientY: y, button: 0 };
    canvas.dispatchEvent(new MouseEvent('mousemove', init));
    canvas.dispatchEvent(new MouseEvent('mousedown', Object.assign({ buttons: 1 }, init)));
    canvas.dispatchEvent(new MouseEvent('mouseup', init));
  }

  view.answers.addEventListener('click', function (event) {
    var button = event.target && event.target.closest ? event.target.closest('button.answer') : null;
    if (!button || !view.answers.contains(button)) return;
    pressAnswer(Number(button.dataset.option));
  });

  // Turned sideways or upright again: the options go to the canvas or come to the page.
  if (uprightQuery) {
    var turned = function () {
      drawAnswers(lastQuestion);
      measure();
    };
    if (typeof uprightQuery.addEventListener === 'function') uprightQuery.addEventListener('change', turned);
    else if (typeof uprightQuery.addListener === 'function') uprightQuery.addListener(turned);
  }

  function playStateChanged(state) {
    // The turn hint gives way to a dialog, which then has the whole height.
    app.classList.toggle('with-dialog', state.modalVisible);
    app.classList.toggle('in-play', state.hudVisible);
    var question = questionOf(state);
    readQuestion(state, question);
    drawAnswers(question);
    // The stop question belongs to the play screen; it goes when the play screen does.
    if (!state.hudVisible) closeDialog(view.stopDialog);
  }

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
  // Set when the page reloads itself to start afresh: it then writes and saves nothing more.
  var startingAfresh = false;
  var utf8 = new TextEncoder();
  var records = {
    db: null,
    opening: false,
    // The first bytes of the local file that are the stored file (or were added to it).
    knownLength: 0,
    loaded: false,
    saving: false,
    saveAgain: false,
    // The journal entry of this page, and whether localStorage holds it now.
    journal: { rows: [], open: '', closed: false, unsure: false, at: 0 },
    journalKept: false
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
    // A page that starts afresh has had its session stored by another page.
    if (startingAfresh) return;
    var entry = records.journal;
    entry.at = Date.now();
    try {
      if (entry.rows.length === 0 && entry.open === '') {
        localStorage.removeItem(journalKey(pageId));
        records.journalKept = false;
      } else {
        localStorage.setItem(journalKey(pageId), JSON.stringify(entry));
        records.journalKept = true;
      }
    } catch (e) {
      // No localStorage (or full): IndexedDB alone keeps the rows.
      records.journalKept = false;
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
  }

  // Back from the back-forward cache. Meanwhile another page may have taken this page's
  // journal for one of a page that is gone (a browser that lets a cached page's lock go),
  // storing its rows and its open session as stopped: going on would store them twice,
  // so the page starts afresh instead, from the stored file, and leaves no journal.
  function pageBack() {
    if (records.journalKept) {
      var entry = readJournal(journalKey(pageId));
      if (!entry || (entry.unsure && !records.journal.unsure)) {
        startingAfresh = true;
        location.reload();
        return;
      }
    }
    if (!records.journal.closed) return;
    records.journal.closed = false;
    writeJournal();
  }

  // A page going into the back-forward cache must not be busy with storage there, or the
  // browser drops it from the cache: a hidden page saves a task later, unless its pagehide
  // (which comes before or after) says it is being kept. Kept, its journal holds everything
  // until it comes back, or, should the browser drop it, until another page takes the
  // journal of a page gone.
  var hiddenSave = 0;
  var kept = false;

  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState !== 'hidden' || kept) return;
    pageLeaving(false);
    clearTimeout(hiddenSave);
    hiddenSave = setTimeout(function () {
      hiddenSave = 0;
      saveSessions();
    }, 0);
  });
  window.addEventListener('pagehide', function (event) {
    clearTimeout(hiddenSave);
    hiddenSave = 0;
    // Kept in the back-forward cache, the page may come back and go on with its session.
    kept = event.persisted;
    pageLeaving(!event.persisted);
    if (!event.persisted) saveSessions();
  });
  window.addEventListener('pageshow', function (event) {
    kept = false;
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
    if (startingAfresh) return;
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
