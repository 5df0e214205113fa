/*
 * The page the service worker answers a navigation with while a new version of the site
 * takes over (sw.js): it loads the address again as soon as the registration has no
 * waiting worker left (the new one is active, and the reload waits for it to finish
 * taking over, or it was dropped), or after SWITCH_WAIT_MS at most.
 */
(function () {
  'use strict';

  var SWITCH_WAIT_MS = 5000;
  var POLL_MS = 50;
  var start = Date.now();

  function check() {
    var asking;
    try {
      asking = navigator.serviceWorker.getRegistration();
    } catch (e) {
      location.reload();
      return;
    }
    asking.then(function (registration) {
      if (!registration || !registration.waiting || Date.now() - start > SWITCH_WAIT_MS) {
        location.reload();
      } else {
        setTimeout(check, POLL_MS);
      }
    }, function () {
      location.reload();
    });
  }

  check();
})();
