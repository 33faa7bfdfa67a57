// An injected page interface standing in for the desktop shell; installed as an
// init script, so it exists before any page script runs, as the real one does.
// Stringified into the page: it may use only what it defines itself.
//
// options.version  the version it runs (the console's, given by openPage)
// options.config   replaces fields of the `app_get_config` reply
// options.answers  command name → fixed reply value (JSON)
// In the page, `window.__fakeShell` lets a check script the shell further:
// `answer(name, fn)` sets a reply function (a throw rejects the call with the
// thrown text), `emit(event, payload)` sends an app event, `calls` lists every
// invoke as {command, args}.
export function installFakeShell(options = {}) {
  const listeners = new Map();
  const calls = [];
  const emit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };
  const later = (fn) =>
    new Promise((resolve, reject) =>
      setTimeout(() => {
        try {
          Promise.resolve(fn()).then(resolve, (err) => reject(String(err)));
        } catch (err) {
          reject(String(err));
        }
      }, 0),
    );
  const answers = {
    app_get_config: () => ({
      theme: "dark",
      notificationsEnabled: true,
      minimizeToTray: true,
      apiBaseUrl: "https://cmd.example//",
      tenantId: "acme",
      dataMode: "live",
      layout: {},
      ...(options.config ?? {}),
    }),
    update_check: () => ({ available: false, current: options.version }),
    neural_connect_events: () => {
      // the stream's first frame reaches the page before the command's reply
      emit("neural-frame", { handleId: "sse-1", seq: "1" });
      return { wired: true, handleId: "sse-1" };
    },
  };
  for (const [name, value] of Object.entries(options.answers ?? {})) answers[name] = () => value;
  const shell = Object.freeze({
    invoke(command, args) {
      calls.push({ command, args });
      const answer = answers[command];
      return answer ? later(() => answer(args)) : Promise.reject(`Command ${command} not found`);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    appVersion: () => later(() => options.version),
    convertFileSrc: (path) => `http://asset.localhost/${encodeURIComponent(path)}`,
  });
  Object.defineProperty(window, "__ORVIK_DESKHOST__", { value: shell, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, "__fakeShellCalls", { value: calls });
  Object.defineProperty(window, "__fakeShell", {
    value: Object.freeze({
      calls,
      emit,
      answer(name, fn) {
        answers[name] = fn;
      },
    }),
  });
}
