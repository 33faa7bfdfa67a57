// An injected page interface standing in for the desktop shell; installed as an
// init script, so it exists before any page script runs, as the real one does.
export function installFakeShell() {
  const listeners = new Map();
  const calls = [];
  const emit = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload });
  };
  const later = (value) => new Promise((resolve) => setTimeout(() => resolve(value), 0));
  const answers = {
    app_get_config: () => ({
      theme: "dark",
      notificationsEnabled: true,
      minimizeToTray: true,
      apiBaseUrl: "https://cmd.example//",
      tenantId: "acme",
      dataMode: "live",
      layout: {},
    }),
    update_check: () => ({ available: false, current: "0.6.38" }),
    neural_connect_events: () => {
      // the stream's first frame reaches the page before the command's reply
      emit("neural-frame", { handleId: "sse-1", seq: "1" });
      return { wired: true, handleId: "sse-1" };
    },
  };
  const shell = Object.freeze({
    invoke(command, args) {
      calls.push({ command, args });
      const answer = answers[command];
      return answer ? later(answer(args)) : Promise.reject(`Command ${command} not found`);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    appVersion: () => later("0.6.38"),
    convertFileSrc: (path) => `http://asset.localhost/${encodeURIComponent(path)}`,
  });
  Object.defineProperty(window, "__ORVIK_DESKHOST__", { value: shell, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, "__fakeShellCalls", { value: calls });
}
