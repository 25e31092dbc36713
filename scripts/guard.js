// Launcher scope guard: a desktop window shows its own panel and nothing
// else. Some applications of the site send the window to the host's root,
// the launcher of every application; a plain assignment of the address
// cannot be caught by the pages, but a script that runs before every page
// script can. When the top frame loads a launcher entry page, or a page the
// launcher opened, send it back to the window's start address, at most a few
// times in a row. Nothing here may ever throw into the page.
(function () {
  // Here, not atop the file: the window's globals come before this script
  // in the one injected text, and a directive counts only at its start.
  'use strict';
  try {
    if (window.__VK_SCOPE_GUARD__) return;
    window.__VK_SCOPE_GUARD__ = true;
  } catch (e) {
    return;
  }

  // Query keys of sign-in, hand-off and sharing pages, which are never sent back.
  var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'velko_sso', 'signin', 'login', 'ticket'];
  var LAUNCHER_ENTRIES = ['', '/', '/index.html', '/index.htm', '/home'];
  var OWN_PANEL = /^\/app\/([^\/]+)/;
  var BROWSER_PANEL = '/app/browser';
  var BOUNCE_KEY = 'velko.scope.bounce';
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_STORED_BOUNCES = 3;
  var ADDRESS_KEY = 'vkb';
  var MAX_ADDRESS_BOUNCES = 2;

  var ParseUrl = window.URL;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRIES.indexOf(path) !== -1;
  }

  // Scheme, host and port; opaque origins of other schemes never match.
  function sameOrigin(a, b) {
    return a.protocol === b.protocol && a.hostname === b.hostname && a.port === b.port;
  }

  function hasKeptParam(url) {
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (url.searchParams.has(KEEP_PARAMS[i])) return true;
    }
    return false;
  }

  // Where to send a page at `here` back to (the start address, serialized),
  // or '' to leave it alone. Reads nothing else and changes nothing.
  function scopeTarget(start, here, referrer) {
    try {
      var startUrl = new ParseUrl(start);
      var hereUrl = new ParseUrl(here);
      if (!sameOrigin(hereUrl, startUrl)) return '';
      var panel = OWN_PANEL.exec(startUrl.pathname);
      if (!panel) return '';
      var own = '/app/' + panel[1];
      if (own === BROWSER_PANEL) return '';
      var path = hereUrl.pathname;
      if (path === own || path.slice(0, own.length + 1) === own + '/') return '';
      if (hasKeptParam(hereUrl)) return '';
      if (isLauncherEntry(path)) return startUrl.href;
      if (referrer) {
        var from = null;
        try {
          from = new ParseUrl(referrer);
        } catch (e) {
          from = null;
        }
        if (from && sameOrigin(from, startUrl) && isLauncherEntry(from.pathname)) return startUrl.href;
      }
      return '';
    } catch (e) {
      return '';
    }
  }

  try {
    window.__vkScopeTarget = scopeTarget;
  } catch (e) {
    // the decision still runs below
  }

  // Without session storage the count travels in the address instead.
  function bounceByAddress(here, target) {
    try {
      var seen = 0;
      var found = /[?&]vkb=([0-9]+)/.exec(here);
      if (found) seen = Number(found[1]) | 0;
      if (seen >= MAX_ADDRESS_BOUNCES) return;
      var next = new ParseUrl(target);
      next.searchParams.set(ADDRESS_KEY, String(seen + 1));
      window.location.replace(next.href);
    } catch (e) {
      // stay
    }
  }

  try {
    if (window.top !== window.self) return;
    var start = window.__VK_PANEL_URL;
    if (typeof start !== 'string' || start === '') return;
    var here = String(window.location.href);
    var referrer = '';
    try {
      referrer = document.referrer ? String(document.referrer) : '';
    } catch (e) {
      referrer = '';
    }
    var target = scopeTarget(start, here, referrer);
    if (!target) return;

    var now = Date.now();
    try {
      var storage = window.sessionStorage;
      var bounces = 0;
      var stored = storage.getItem(BOUNCE_KEY);
      if (stored) {
        var record = JSON.parse(stored);
        if (record && typeof record === 'object' && typeof record.t === 'number' &&
            now - record.t < BOUNCE_WINDOW_MS && typeof record.n === 'number') {
          bounces = record.n | 0;
        }
      }
      if (bounces >= MAX_STORED_BOUNCES) return;
      storage.setItem(BOUNCE_KEY, JSON.stringify({ n: bounces + 1, t: now }));
    } catch (e) {
      bounceByAddress(here, target);
      return;
    }
    window.location.replace(target);
  } catch (e) {
    // never into the page
  }
})();
