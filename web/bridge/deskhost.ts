// The one place the page touches the desktop shell's injected interface. It is
// read at every call, never cached, so tests can install a fake shell at will.

export const DESKHOST_GLOBAL = "__ORVIK_DESKHOST__";

export interface AppEvent<T = unknown> {
  event: string;
  payload: T;
}

/** How the machine draws, as the shell finds it: "software" where the web view has no GPU to draw with. */
export type MachineDrawing = "gpu" | "software";

export interface Deskhost {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, handler: (event: AppEvent) => void): () => void;
  appVersion(): Promise<string>;
  convertFileSrc(path: string): string;
  readonly machineDrawing?: MachineDrawing;
  /** Asks for events at most every `ms` (0: as soon as the last were run). */
  paceEvents?(ms: number): void;
}

/** The injected interface when it is there: an object with an `invoke` member. */
export function findDeskhost(): Deskhost | undefined {
  const candidate = (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
  if (typeof candidate === "object" && candidate !== null && "invoke" in candidate) {
    return candidate as Deskhost;
  }
  return undefined;
}

function requireDeskhost(): Deskhost {
  const host = findDeskhost();
  if (!host) throw new Error(`无 ${DESKHOST_GLOBAL}`);
  return host;
}

/** Invokes a native command; rejects with the command's error text. */
export function invokeCommand(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  try {
    return requireDeskhost().invoke(command, args);
  } catch (err) {
    return Promise.reject(err);
  }
}

/**
 * Listens to an app event; registration is synchronous, so a listener set up
 * before a command call also sees events the command emits before its reply.
 */
export function listenAppEvent<T = unknown>(name: string, handler: (payload: T, event: AppEvent<T>) => void): () => void {
  return requireDeskhost().listen(name, (event) => handler(event.payload as T, event as AppEvent<T>));
}

/** The running application's version as the shell reports it. */
export function shellAppVersion(): Promise<string> {
  try {
    return requireDeskhost().appVersion();
  } catch (err) {
    return Promise.reject(err);
  }
}

/** A URL of the shell's asset protocol for a local file. */
export function convertFileSrc(path: string): string {
  return requireDeskhost().convertFileSrc(path);
}

/**
 * Takes app events at most every `ms` from now on, 0 for as fast as they are
 * run: for a view a stream floods, which has no use for more than it draws.
 */
export function paceAppEvents(ms: number): void {
  findDeskhost()?.paceEvents?.(ms);
}

/** How the machine draws when the shell says so; nothing in the browser preview. */
export function shellMachineDrawing(): MachineDrawing | undefined {
  const said = findDeskhost()?.machineDrawing;
  return said === "gpu" || said === "software" ? said : undefined;
}
