// A stand-in for the desktop shell's injected interface, installed when this
// module is imported, so modules that pick their road at load take the bridge.
import { DESKHOST_GLOBAL, type AppEvent } from "../../../bridge/deskhost";

type Handler = (event: AppEvent) => void;

const listeners = new Map<string, Set<Handler>>();

export const fakeHost = {
  invoke: () => Promise.reject(new Error("the tests call the bridge object, not the shell")),
  listen(name: string, handler: Handler) {
    const set = listeners.get(name) ?? new Set();
    set.add(handler);
    listeners.set(name, set);
    return () => set.delete(handler);
  },
  appVersion: () => Promise.resolve("0"),
  convertFileSrc: (path: string) => path,
};

(globalThis as Record<string, unknown>)[DESKHOST_GLOBAL] = fakeHost;

/** Sends an app event to every listener of its name. */
export function emit(name: string, payload: unknown): void {
  for (const handler of [...(listeners.get(name) ?? [])]) handler({ event: name, payload });
}

export function listenerCount(name: string): number {
  return listeners.get(name)?.size ?? 0;
}
