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

  // Built-ins taken now, before any page script runs, and called through
  // Reflect.apply: a page that replaces them later can neither see the key
  // nor change how calls travel.
  var apply = Reflect.apply;
  var send = window.fetch;
  var toJson = JSON.stringify;
  var fromJson = JSON.parse;
  var encode = encodeURIComponent;
  var toText = String;
  var isView = ArrayBuffer.isView;
  var Bytes = ArrayBuffer;
  var PromiseType = Promise;
  var then = Promise.prototype.then;
  var rejected = Promise.reject;
  var resolved = Promise.resolve;
  var Registry = Map;
  var registryGet = Map.prototype.get;
  var registrySet = Map.prototype.set;
  var registryHas = Map.prototype.has;
  var registryDelete = Map.prototype.delete;
  var later = setTimeout;
  var create = Object.create;
  var freeze = Object.freeze;
  var define = Object.defineProperty;
  var ipcBase = 'ipc://localhost/';

  // Built-ins called as fn(thisValue, ...args) through the call and bind
  // taken now: no array per call, as Reflect.apply needs one. Page calls
  // are many; these are on their way.
  var call = Function.prototype.call;
  function uncurry(fn) {
    return apply(Function.prototype.bind, call, [fn]);
  }
  var thenOf = uncurry(then);
  var jsonOf = uncurry(Response.prototype.json);
  var okOf = uncurry(Object.getOwnPropertyDescriptor(Response.prototype, 'ok').get);
  // Read by fetch on every call, never changed: made once, without a
  // prototype, so that no getter a page puts on Object.prototype is asked.
  var jsonHeaders = freeze({__proto__: null, 'Content-Type': 'application/json', 'Fw-Invoke-Key': key});
  var bytesHeaders = freeze({__proto__: null, 'Content-Type': 'application/octet-stream', 'Fw-Invoke-Key': key});
  var noArgs = freeze({__proto__: null, method: 'POST', headers: jsonHeaders, body: '{}'});

  // An object without a prototype from name, value pairs: reading a member
  // it lacks (fetch reads many) never reaches a getter a page put on
  // Object.prototype.
  function bare() {
    var out = create(null);
    for (var i = 0; i + 1 < arguments.length; i += 2) out[arguments[i]] = arguments[i + 1];
    return out;
  }

  function after(promise, onValue, onError) {
    return apply(then, promise, [onValue, onError]);
  }

  function fail(reason) {
    return apply(rejected, PromiseType, [reason]);
  }

  function isBytes(value) {
    return value instanceof Bytes || isView(value);
  }

  // The addresses of the names called so far, a bounded number of them.
  var addresses = create(null);
  var addressCount = 0;

  function addressOf(command) {
    var known = typeof command === 'string' ? addresses[command] : undefined;
    if (known !== undefined) return known;
    var address = ipcBase + encode(toText(command));
    if (typeof command === 'string' && addressCount < 256) {
      addresses[command] = address;
      ++addressCount;
    }
    return address;
  }

  function invoke(command, args) {
    var bytes = args !== undefined && isBytes(args);
    var body;
    var address;
    try {
      body = bytes ? args : args === undefined ? '{}' : toJson(args);
      address = addressOf(command);
    } catch (e) {
      return fail(toText(e));
    }
    var init = args === undefined ? noArgs
                                  : {__proto__: null, method: 'POST', headers: bytes ? bytesHeaders : jsonHeaders,
                                     body: body};
    // A promise of our own that the answer settles: nothing of the page is
    // asked to adopt one of ours on the way.
    return new PromiseType(function (settle, reject) {
      thenOf(send(address, init), function (response) {
        thenOf(jsonOf(response), okOf(response) ? settle : reject, reject);
      }, reject);
    });
  }

  // Event listeners of this page, by the id the native side knows them by.
  var handlers = new Registry();
  var nextId = 1;

  function unlistenLocal(id) {
    apply(registryDelete, handlers, [id]);
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') {
      return fail('the listener of `' + event + '` is not a function');
    }
    var id = nextId++;
    apply(registrySet, handlers, [id, bare('event', toText(event), 'handler', handler)]);
    return after(invoke('plugin:event|listen', bare('event', event, 'handler', id)),
      function () {
        return function unlisten() {
          if (!apply(registryHas, handlers, [id])) return apply(resolved, PromiseType, []);
          unlistenLocal(id);
          return invoke('plugin:event|unlisten', bare('event', event, 'eventId', id));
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
    return after(promise, function (fn) {
      unlisten = fn;
      if (fired) fn();
      return fn;
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', bare('event', event, 'payload', payload === undefined ? null : payload));
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to',
                  bare('target', target, 'event', event, 'payload', payload === undefined ? null : payload));
  }

  // Called by the native side with the event name, the payload as JSON text
  // and the ids of this page's listeners for it as JSON text.
  function deliver(event, payloadJson, idsJson) {
    var payload = null;
    var ids;
    try {
      payload = fromJson(payloadJson);
      ids = fromJson(idsJson);
    } catch (e) {
      return;
    }
    for (var i = 0; i < ids.length; i++) {
      var entry = apply(registryGet, handlers, [ids[i]]);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event: event, id: ids[i], payload: payload });
      } catch (e) {
        later(function () { throw e; }, 0);
      }
    }
  }

  var api = freeze({
    core: freeze({ invoke: invoke }),
    event: freeze({ listen: listen, once: once, emit: emit, emitTo: emitTo, _deliver: deliver })
  });
  define(window, '__FW__', bare('value', api, 'writable', false, 'enumerable', false, 'configurable', false));
})();
