/*
 * The carer's settings in the browser build: a dialog on the page's menu, kept in
 * this browser's localStorage, and handed to the game as Module.tallowenSettings
 * (an object of setting key to value text), which the game reads whenever a new
 * game starts. A stored value that does not parse is left out, so the game uses
 * its default for it.
 *
 * Runs before app.js, so the settings are in place before the game's script loads.
 */
(function () {
  'use strict';

  var STORAGE_KEY = 'tallowen.settings';
  var KEYS = ['feedback_seconds', 'show_answers', 'confirm_exit', 'strong_focus'];
  var DECIMAL = /^[0-9]+(\.[0-9]+)?$/;

  function validValue(key, value) {
    if (typeof value === 'number' && Number.isFinite(value)) value = String(value);
    if (typeof value !== 'string') return null;
    if (key === 'feedback_seconds') {
      if (value === 'touch') return value;
      if (!DECIMAL.test(value)) return null;
      var seconds = Number(value);
      return seconds >= 1 && seconds <= 30 ? value : null;
    }
    return value === 'on' || value === 'off' ? value : null;
  }

  // Only the keys and values the game takes; anything else that was stored is dropped.
  function clean(raw) {
    var settings = {};
    if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return settings;
    KEYS.forEach(function (key) {
      if (!Object.prototype.hasOwnProperty.call(raw, key)) return;
      var value = validValue(key, raw[key]);
      if (value !== null) settings[key] = value;
    });
    return settings;
  }

  function load() {
    var text = null;
    try {
      text = window.localStorage.getItem(STORAGE_KEY);
    } catch (e) {
      return {};
    }
    if (text === null) return {};
    try {
      return clean(JSON.parse(text));
    } catch (e) {
      return {};
    }
  }

  // True when the browser kept them; the game takes them for this visit either way.
  function store(settings) {
    try {
      window.localStorage.setItem(STORAGE_KEY, JSON.stringify(settings));
      return true;
    } catch (e) {
      return false;
    }
  }

  var Module = window.Module || {};
  window.Module = Module;
  Module.tallowenSettings = load();

  // ---------------------------------------------------------------- the dialog

  function byId(id) {
    return document.getElementById(id);
  }

  var dialog = byId('settings');
  var form = byId('settings-card');
  var openButton = byId('settings-button');
  var cancelButton = byId('settings-cancel');
  var fullscreenButton = byId('settings-fullscreen');
  var message = byId('settings-message');
  if (!dialog || !form || !openButton) return;

  function field(key) {
    return byId('setting-' + key);
  }

  // Puts a value on its select, adding an option for a number of seconds the list lacks.
  function show(key, value) {
    var select = field(key);
    if (!select) return;
    if (key === 'feedback_seconds' && value !== undefined && value !== 'touch') {
      var known = Array.prototype.some.call(select.options, function (o) {
        return o.value === value;
      });
      if (!known) {
        var option = document.createElement('option');
        option.value = value;
        option.textContent = value + '초';
        select.insertBefore(option, select.options[select.options.length - 1]);
      }
    }
    select.value = value === undefined ? (key === 'feedback_seconds' ? '' : 'off') : value;
  }

  function open() {
    var current = Module.tallowenSettings || {};
    KEYS.forEach(function (key) {
      show(key, current[key]);
    });
    message.textContent = '';
    fullscreenButton.hidden = !(document.documentElement.requestFullscreen || document.fullscreenEnabled);
    dialog.hidden = false;
    field(KEYS[0]).focus();
  }

  function close() {
    dialog.hidden = true;
    openButton.focus();
  }

  function save(event) {
    event.preventDefault();
    var settings = {};
    KEYS.forEach(function (key) {
      var select = field(key);
      var value = select ? validValue(key, select.value) : null;
      // The default is left out, so a later change of the game's default reaches this browser too.
      if (value !== null && value !== 'off') settings[key] = value;
    });
    Module.tallowenSettings = settings;
    if (!store(settings)) {
      message.textContent = '이 브라우저에 저장하지 못했습니다. 이번 방문 동안만 적용됩니다.';
      return;
    }
    close();
  }

  openButton.addEventListener('click', open);
  cancelButton.addEventListener('click', close);
  form.addEventListener('submit', save);
  dialog.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  });
  fullscreenButton.addEventListener('click', function () {
    try {
      var asked = document.documentElement.requestFullscreen();
      if (asked && typeof asked.catch === 'function') asked.catch(function () {});
    } catch (e) {
      // The browser refused; the game goes on in its window.
    }
  });
})();
