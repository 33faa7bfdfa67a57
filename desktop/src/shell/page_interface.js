// The page's interface to the shell, injected at document start into the top
// frame: a frozen `window.__ORVIK_DESKHOST__` with
//   invoke(cmd, args) -> Promise   rejects with the plain error text
//   listen(name, fn)  -> unlisten  registered at once; fn gets {event, payload}
//   appVersion()      -> Promise<string>
//   convertFileSrc(path) -> "asset://localhost/<encoded path>"
//   machineDrawing    "gpu", or "software" on a machine without a GPU the
//                     web view can use (undefined when not given)
//   paceEvents(ms)    asks for events at most every `ms` from now on (0: as
//                     soon as the last were run)
// This file is one function expression, embedded in the executable as it is
// (shell/page_script.h). The shell calls it with WebKit's script message
// handlers, the names of its two channels and how the machine draws
// (shell/machine_drawing.h); the browser checks' fake shell
// (web/e2e/fakeShell.mjs) calls it with handlers of its own that answer the
// same way: a message's promise is rejected with the answer's JSON text.
(function (handlers, callChannel, eventChannel, machineDrawing) {
  'use strict';
  if (window.top !== window || window.__ORVIK_DESKHOST__) return;
  var channel = handlers && handlers[callChannel];
  var events = handlers && handlers[eventChannel];
  if (!channel || !events) return;
  var post = channel.postMessage.bind(channel);
  // A reload leaves this script's closures alive with the replaced document,
  // while `window` already means the new one.
  var ownDocument = document;
  // name -> its listeners' entries: an array replaced, never changed, when
  // one comes or goes, so an event's listeners are the array it finds
  var listeners = new Map();

  // The shell answers in the text a message's promise is rejected with
  // (shell/script_reply.h says why), always JSON; any other rejection is a
  // failure. A promise that resolves was settled by WebKit for a request the
  // shell dropped: there is no answer.
  function answerOf(reply) {
    return reply.then(function () { return null; }, function (e) {
      var text = e && typeof e.message === 'string' ? e.message : '';
      try {
        return { value: JSON.parse(text) };
      } catch (notJson) {
        throw e;
      }
    });
  }

  function invoke(cmd, args) {
    var text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return answerOf(post(text)).then(function (answer) {
      if (!answer) throw 'no answer';
      var reply = answer.value;
      // events posted before the reply, which it carries: theirs come first
      if (reply.events) deliver(reply.events);
      if (Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
      return reply.ok;
    });
  }

  function listen(name, fn) {
    if (typeof fn !== 'function') throw new TypeError('listener must be a function');
    var key = String(name);
    var entry = { fn: fn, live: true };
    listeners.set(key, (listeners.get(key) || []).concat([entry]));
    return function unlisten() {
      if (!entry.live) return;
      entry.live = false;
      var left = listeners.get(key).filter(function (other) { return other !== entry; });
      if (left.length === 0) listeners.delete(key);
      else listeners.set(key, left);
    };
  }

  function deliver(batch) {
    for (var i = 0; i < batch.length; i++) {
      var entries = listeners.get(batch[i].event);
      if (!entries) continue;
      for (var j = 0; j < entries.length; j++) {
        // one taken away by a listener before it for this event is not called
        if (!entries[j].live) continue;
        try {
          entries[j].fn({ event: batch[i].event, payload: batch[i].payload });
        } catch (e) {
          setTimeout(function (err) { throw err; }, 0, e);
        }
      }
    }
  }

  // One request for events always waits at the shell; each answer is a batch,
  // run before the next request goes out, so the page takes events at its
  // own pace: while it is behind, the rest waits at the shell and its
  // streams stop reading. A view that cannot use more than it has (a stream
  // flooding it) sets a gap between requests: taking a flood as fast as it
  // can be parsed, only to drop it, kept the web process's collector behind
  // it by gigabytes. A replaced document asks no more.
  var eventGap = 0;
  function fetchEvents() {
    if (window.document !== ownDocument) return;
    answerOf(events.postMessage('')).then(function (answer) {
      try {
        if (answer) deliver(answer.value);
      } finally {
        if (eventGap > 0) setTimeout(fetchEvents, eventGap);
        else fetchEvents();
      }
    }, function () {
      setTimeout(fetchEvents, 1000);
    });
  }

  function paceEvents(ms) {
    var gap = Number(ms);
    eventGap = gap > 0 && gap < 60000 ? gap : 0;
  }

  function appVersion() { return invoke('plugin:app|version', {}); }

  function convertFileSrc(path) { return 'asset://localhost/' + encodeURIComponent(String(path)); }

  var fixed = { writable: false, enumerable: false, configurable: false };
  Object.defineProperty(window, '__ORVIK_DESKHOST__', Object.assign({
    value: Object.freeze({
      invoke: invoke, listen: listen, appVersion: appVersion, convertFileSrc: convertFileSrc, machineDrawing: machineDrawing,
      paceEvents: paceEvents,
    }),
  }, fixed, { enumerable: true }));
  fetchEvents();
})
