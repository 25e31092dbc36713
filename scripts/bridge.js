// Desktop bridge: the web application's pages post speech messages to the
// frame above them and keep their own speech unless someone answers. In a
// desktop window the page is the top frame, so its messages come back to
// this window: answer them with the desktop's speech synthesizer through the
// framework's page API. Nothing here may ever throw into the page.
(function () {
  // Here, not atop the file: the window's globals come before this script
  // in the one injected text, and a directive counts only at its start.
  'use strict';
  try {
    if (window.__VELKO_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__VELKO_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VELKO_DESKTOP__ = true;
  } catch (e) {
    return;
  }

  var MAX_TEXT = 400;
  var TYPE_PREFIX = 'velko.tts.';
  var DEFAULT_LANG = 'fa-IR';
  var DEFAULT_RATE = 1.0;
  // Written in at build time; the panel's host lies under it.
  var PRODUCT_DOMAIN = '@VELKO_PRODUCT_DOMAIN@';

  // Taken before any page script runs, so that a page replacing them later
  // cannot change how origins are judged.
  var ParseUrl = window.URL;
  var Resolved = Promise;

  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function endsWith(text, tail) {
    return text.length >= tail.length && text.slice(text.length - tail.length) === tail;
  }

  // The framework's invoke function, looked up afresh on every call; nothing
  // when the page API is absent or the call throws at once.
  function invoke(command, args) {
    try {
      var api = window.__FW__;
      var core = api ? api.core : undefined;
      var call = core ? core.invoke : undefined;
      if (typeof call !== 'function') return undefined;
      return call.call(core, command, args);
    } catch (e) {
      return undefined;
    }
  }

  // A call whose answer nobody looks at; its rejection is swallowed so that
  // it does not surface in the page as an unhandled rejection.
  function fire(command, args) {
    var pending = invoke(command, args);
    try {
      if (pending && typeof pending.then === 'function') pending.then(undefined, function () {});
    } catch (e) {
      // nothing to report
    }
  }

  function isTrustedOrigin(origin) {
    try {
      // The document's own origin: "null" for a sandboxed page, whatever its address.
      var own = typeof window.origin === 'string' ? window.origin : window.location.origin;
      if (origin === own) return true;
      var host = new ParseUrl(origin).hostname;
      return host === PRODUCT_DOMAIN || endsWith(host, '.' + PRODUCT_DOMAIN) ||
          host === 'localhost' || host === '127.0.0.1';
    } catch (e) {
      return false;
    }
  }

  // Once per document: the first caller waits for the real answer, every
  // later one (even while that answer is outstanding) gets the current one.
  function probeNativeTts() {
    if (nativeTtsProbed) return Resolved.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var pending = invoke('tts_available', {});
    var then;
    try {
      then = pending ? pending.then : undefined;
    } catch (e) {
      then = undefined;
    }
    if (typeof then !== 'function') {
      nativeTtsAvailable = false;
      return Resolved.resolve(false);
    }
    return Resolved.resolve(pending).then(function (value) {
      nativeTtsAvailable = !!value;
      return nativeTtsAvailable;
    }, function () {
      nativeTtsAvailable = false;
      return false;
    });
  }

  // At most MAX_TEXT code units; a surrogate pair split by the cut loses its
  // first half too, since a lone surrogate cannot travel as JSON text.
  function cutText(text) {
    if (text.length <= MAX_TEXT) return text;
    var end = MAX_TEXT;
    var last = text.charCodeAt(end - 1);
    if (last >= 0xD800 && last <= 0xDBFF) end -= 1;
    return text.slice(0, end);
  }

  function speak(data) {
    var text = typeof data.text === 'string' ? cutText(data.text).trim() : '';
    if (text === '') return;
    var lang = typeof data.lang === 'string' ? data.lang : DEFAULT_LANG;
    var rate = data.rate;
    if (!(typeof rate === 'number' && rate > 0 && rate <= 2)) rate = DEFAULT_RATE;
    probeNativeTts().then(function (available) {
      if (available) fire('tts_speak', { text: text, lang: lang, rate: rate });
    });
  }

  function stop() {
    if (nativeTtsAvailable) fire('tts_stop', {});
  }

  function ping(event) {
    var source = event.source || window;
    var target = event.origin === 'null' ? '*' : event.origin;
    probeNativeTts().then(function (available) {
      if (!available) return;
      try {
        source.postMessage({ type: 'velko.tts.pong' }, target);
      } catch (e) {
        // a frame gone or an origin that no longer matches: no answer
      }
    });
  }

  function onMessage(event) {
    try {
      var data = event.data;
      if (!data) return;
      var type = data.type;
      if (typeof type !== 'string' || type.slice(0, TYPE_PREFIX.length) !== TYPE_PREFIX) return;
      if (!isTrustedOrigin(event.origin)) return;
      if (type === 'velko.tts.speak') speak(data);
      else if (type === 'velko.tts.stop') stop();
      else if (type === 'velko.tts.ping') ping(event);
      // Every other type, our own pong included, is not ours to answer.
    } catch (e) {
      // never into the page
    }
  }

  try {
    window.addEventListener('message', onMessage, false);
  } catch (e) {
    // no listener, no bridge
  }
})();
