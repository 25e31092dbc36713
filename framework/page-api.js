// The framework's page-side API: the global page object __FW__ with
//   __FW__.core.invoke(command, args)  -> Promise of the command's answer
//   __FW__.event.listen(name, handler) -> Promise of an unlisten function
//   __FW__.event.emit(name, payload), __FW__.event.emitTo(target, name, payload)
// The native side adds one line in front of this text that sets
// window.__FW_INVOKE_KEY__; it is taken into this closure and removed from
// the page at once. Calls travel as fetch POSTs to the framework's ipc scheme.
'use strict';
(function () {
  var key = window.__FW_INVOKE_KEY__;
  try {
    delete window.__FW_INVOKE_KEY__;
  } catch (e) {
    window.__FW_INVOKE_KEY__ = undefined;
  }
  if (window.__FW__) return;

  // Taken now, before page scripts run, so that a page replacing them later
  // cannot see the key or change how calls travel.
  var send = window.fetch.bind(window);
  var toJson = JSON.stringify;
  var fromJson = JSON.parse;
  var encode = encodeURIComponent;
  var isView = ArrayBuffer.isView;
  var ipcBase = 'ipc://localhost/';

  function isBytes(value) {
    return value instanceof ArrayBuffer || isView(value);
  }

  function invoke(command, args) {
    var bytes = isBytes(args);
    var body;
    var address;
    try {
      body = bytes ? args : toJson(args === undefined ? {} : args);
      address = ipcBase + encode(String(command));
    } catch (e) {
      return Promise.reject(String(e));
    }
    return send(address, {
      method: 'POST',
      headers: {
        'Content-Type': bytes ? 'application/octet-stream' : 'application/json',
        'Fw-Invoke-Key': key
      },
      body: body
    }).then(function (response) {
      return response.text().then(function (text) {
        var value = null;
        if (text !== '') {
          try {
            value = fromJson(text);
          } catch (e) {
            value = text;
          }
        }
        if (response.ok) return value;
        throw value;
      });
    });
  }

  // Event listeners of this page, by the id the native side knows them by.
  var handlers = new Map();
  var nextId = 1;

  function unlistenLocal(id) {
    handlers.delete(id);
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') {
      return Promise.reject('the listener of `' + event + '` is not a function');
    }
    var id = nextId++;
    handlers.set(id, { event: String(event), handler: handler });
    return invoke('plugin:event|listen', { event: event, handler: id }).then(
      function () {
        return function unlisten() {
          if (!handlers.has(id)) return Promise.resolve();
          unlistenLocal(id);
          return invoke('plugin:event|unlisten', { event: event, eventId: id });
        };
      },
      function (reason) {
        unlistenLocal(id);
        throw reason;
      });
  }

  function once(event, handler) {
    var unlisten = null;
    var fired = false;
    var promise = listen(event, function (message) {
      if (fired) return;
      fired = true;
      if (unlisten) unlisten();
      handler(message);
    });
    return promise.then(function (fn) {
      unlisten = fn;
      if (fired) fn();
      return fn;
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', {
      target: target, event: event, payload: payload === undefined ? null : payload
    });
  }

  // Called by the native side with the event name, the payload as JSON text
  // and the ids of this page's listeners for it.
  function deliver(event, payloadJson, ids) {
    var payload = null;
    try {
      payload = fromJson(payloadJson);
    } catch (e) {
      return;
    }
    for (var i = 0; i < ids.length; i++) {
      var entry = handlers.get(ids[i]);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event: event, id: ids[i], payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; }, 0);
      }
    }
  }

  var api = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen, once: once, emit: emit, emitTo: emitTo, _deliver: deliver })
  });
  Object.defineProperty(window, '__FW__', { value: api, writable: false, enumerable: false, configurable: false });
})();
