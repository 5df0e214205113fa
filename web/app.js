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
  // The part of the game screen the browser build ever draws on during play: the board,
  // the options and the focus ring. Its top band is the page's bar instead, its sides are
  // empty, so only this part is shown, as large as the room allows.
  var VIEW = { x: 124, y: 124, w: 1192, h: 752 };
  // Where the toast goes when no question block says where the board is: over the board,
  // never over an option.
  var BOARD = { x: 160, y: 130, w: 1120, h: 280 };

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
    reloadButton: byId('reload-button'),
    guideDialog: byId('guide-dialog'),
    guideClose: byId('guide-close'),
    stopDialog: byId('stop-dialog'),
    stopConfirm: byId('stop-confirm'),
    srLive: byId('sr-live'),
    srOptions: byId('sr-options')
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

  // Sizes the stage to the room left beside the page's bar (and the turn hint): the
  // shown part of the game screen scaled to fit, centred in the play area.
  function layout() {
    var width = playArea.clientWidth;
    var height = playArea.clientHeight;
    var scale = width > 0 && height > 0 ? Math.min(width / VIEW.w, height / VIEW.h) : 1;
    if (scale === lastScale) return;
    lastScale = scale;
    stage.style.width = VIEW.w * scale + 'px';
    stage.style.height = VIEW.h * scale + 'px';
    frame.style.width = GAME_WIDTH * scale + 'px';
    frame.style.height = GAME_HEIGHT * scale + 'px';
    frame.style.left = -VIEW.x * scale + 'px';
    frame.style.top = -VIEW.y * scale + 'px';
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

  function openPageDialog() {
    return document.querySelector('dialog.page-dialog[open]');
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
    var nodes = scope.querySelectorAll(dialog ? 'button, a[href]' : 'button, a[href], #canvas');
    return Array.prototype.filter.call(nodes, canTakeFocus);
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
      var stops = tabStops();
      if (stops.length && !dialog.contains(document.activeElement)) focusNode(stops[0]);
      return;
    }
    focusCanvas();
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
    if (!takesFocus(target)) event.preventDefault();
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
    if (state.menuVisible) refreshDownload();

    view.hud.hidden = !state.hudVisible;
    fillLines(view.hudLeft, state.hudVisible ? state.leftLines : [], 'div');
    view.hudCenter.textContent = state.hudVisible ? state.centerLine : '';
    fillLines(view.hudRight, state.hudVisible ? state.rightLines : [], 'div');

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
    var stops = tabStops();
    var first = dialog.querySelector('[data-autofocus]') || stops[0];
    if (first) focusNode(first);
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

  function markFocus(index) {
    var items = view.srOptions.children;
    for (var i = 0; i < items.length; i++) {
      if (i === index) items[i].setAttribute('aria-current', 'true');
      else items[i].removeAttribute('aria-current');
    }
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

  function readQuestion(state) {
    var blocks = state.hudVisible ? state.contentBlocks.filter(function (b) {
      return b !== null && typeof b === 'object';
    }) : [];
    if (blocks.length < 2) {
      if (reader.question !== '') {
        reader.question = '';
        reader.options = [];
        reader.focus = -1;
        fillLines(view.srOptions, [], 'li');
      }
      reader.watching = false;
      return;
    }
    var prompt = asText(blocks[0].text);
    var options = blocks.slice(1).map(function (b) {
      return asText(b.text);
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

  var app = byId('app');

  function playStateChanged(state) {
    // The turn hint gives way to a dialog, which then has the whole height.
    app.classList.toggle('with-dialog', state.modalVisible);
    readQuestion(state);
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
