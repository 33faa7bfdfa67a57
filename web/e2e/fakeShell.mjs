// The desktop shell's stand-in for the browser checks: the console's own page
// interface (desktop/src/shell/page_interface.js, the file the executable
// embeds) over a transport of this file's making, installed as an init script
// so that it exists before any page script runs, as the real one does. The
// transport answers as the shell does: every message's promise is rejected
// with the answer's JSON text; a call's reply carries the events that waited
// before it; one request for events waits until there are some.
// `installFakeShell` is stringified into the page: it may use only what it
// defines itself.
//
// options.version  the version it runs (the console's, given by openPage)
// options.config   replaces fields of the `app_get_config` reply
// options.answers  command name → fixed reply value (JSON)
// In the page, `window.__fakeShell` lets a check script the shell further:
// `answer(name, fn)` sets a reply function (a throw rejects the call with the
// thrown text), `emit(event, payload)` sends an app event, `calls` lists every
// invoke as {command, args}.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

/** The page interface the desktop executable embeds and injects. */
export const pageInterfacePath = fileURLToPath(new URL("../../desktop/src/shell/page_interface.js", import.meta.url));

/** The names of the shell's two script message channels (shell/page_script.h). */
const CHANNELS = ["orvikCall", "orvikEvents"];

/**
 * The init script: the page interface called with the fake's handlers, as the shell calls it with WebKit's, and
 * how the machine draws (`options.machineDrawing`, "gpu" unless given).
 */
export function fakeShellScript(options = {}) {
  const handlers = `(${installFakeShell.toString()})(${JSON.stringify(options)}, ${JSON.stringify(CHANNELS)})`;
  const words = [...CHANNELS, options.machineDrawing ?? "gpu"].map((w) => JSON.stringify(w)).join(", ");
  return `${readFileSync(pageInterfacePath, "utf8")}(${handlers}, ${words});\n`;
}

/** The fake's script message handlers, keyed by channel name. */
export function installFakeShell(options, [callChannel, eventChannel]) {
  const calls = [];
  let waiting = [];
  let request;
  // The shell's answer: the rejection of the message's promise with the JSON text.
  const answer = (reject, value) => reject(new Error(JSON.stringify(value)));
  const hand = () => {
    if (!request || waiting.length === 0) return;
    const reject = request;
    request = undefined;
    const batch = waiting;
    waiting = [];
    answer(reject, batch);
  };
  const emit = (event, payload) => {
    waiting.push({ event, payload });
    hand();
  };
  const answers = {
    "plugin:app|version": () => options.version,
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
  const reply = (command, args) =>
    new Promise((resolve) =>
      setTimeout(() => {
        const fail = (err) => resolve({ err: String(err) });
        const fn = answers[command];
        if (!fn) return fail(`Command ${command} not found`);
        try {
          Promise.resolve(fn(args)).then((ok) => resolve({ ok }), fail);
        } catch (err) {
          fail(err);
        }
      }, 0),
    );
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
  return {
    [callChannel]: {
      postMessage(text) {
        const { cmd, args } = JSON.parse(text);
        calls.push({ command: cmd, args });
        return new Promise((_, reject) =>
          reply(cmd, args).then((value) => {
            // the events that waited go ahead of the reply, as the shell sends them
            if (waiting.length > 0) {
              value.events = waiting;
              waiting = [];
            }
            answer(reject, value);
          }),
        );
      },
    },
    [eventChannel]: {
      postMessage() {
        return new Promise((_, reject) => {
          request = reject;
          hand();
        });
      },
    },
  };
}
