// The page's side of the native streams: every kind of the contract
// (`STREAMS`, by its name there), and the one way to open a stream of a kind:
// its tap listens before the start command runs (the native reader may emit
// before the command's reply reaches the page) and keeps what comes until the
// start gives the handle, then `known(handle)`. A failed start stops the tap.
import { listenAppEvent } from "../../bridge/deskhost";
import { STREAM_KINDS } from "../../bridge/generated/contract";
import { field } from "../../bridge/values";

export interface StreamKind<H extends string | number> {
  /** The app event every frame of the kind comes as. */
  readonly event: string;
  /** The handle a frame names, when it names one of the kind's. */
  readonly handleOf: (payload: unknown) => H | undefined;
}

const numberHandle = (payload: unknown): number | undefined => {
  const id = field(payload, "handleId");
  return typeof id === "number" ? id : undefined;
};

const textHandle = (payload: unknown): string | undefined => {
  const id = field(payload, "handleId");
  return typeof id === "string" ? id : undefined;
};

const HANDLES = { text: textHandle, number: numberHandle } as const;

type KindName = keyof typeof STREAM_KINDS;
type HandleOf<N extends KindName> = ReturnType<(typeof HANDLES)[(typeof STREAM_KINDS)[N]["handle"]]> & (string | number);

/** Every stream kind of the contract, by its name there. */
export const STREAMS = Object.fromEntries(Object.entries(STREAM_KINDS).map(([name, kind]) => [name, { event: kind.event, handleOf: HANDLES[kind.handle] }])) as {
  readonly [N in KindName]: StreamKind<HandleOf<N>>;
};

/** Registers a listener of one kind's frames; returns its remover. */
export type FrameListen = (handler: (payload: unknown) => void) => () => void;

/** The shell's listener of the kind's app event. */
export const listenKind =
  (kind: StreamKind<string | number>): FrameListen =>
  (handler) =>
    listenAppEvent(kind.event, (payload) => handler(payload));

export interface KeptFrames {
  /** The stream's frames that came before its handle was known, in arrival order. */
  frames: unknown[];
  /** Whether frames were dropped for room meanwhile (the oldest go first). */
  dropped: boolean;
}

export interface StreamTap<H> {
  /** The stream's handle is known: the frames kept for it; every later frame of it goes to the tap's handler. */
  known(handle: H): KeptFrames;
  /** No frame is handled afterwards; the listener is removed. */
  stop(): void;
}

export interface TapOptions {
  /** At most this many frames are kept before the handle is known. */
  keep?: number;
  /** The listener to register (the shell's by default). */
  listen?: FrameListen;
}

/** Listens to the kind's frames, before the stream's start; frames of other streams, and those naming no handle of the kind, are ignored. */
export function tapStream<H extends string | number>(
  kind: StreamKind<H>,
  onFrame: (payload: unknown) => void,
  { keep = Number.POSITIVE_INFINITY, listen = listenKind(kind) }: TapOptions = {},
): StreamTap<H> {
  let handle: H | undefined;
  let stopped = false;
  let kept: unknown[] = [];
  let dropped = false;
  const unlisten = listen((payload) => {
    const id = kind.handleOf(payload);
    if (stopped || id === undefined) return;
    if (handle === undefined) {
      kept.push(payload);
      if (kept.length > keep) {
        kept.shift();
        dropped = true;
      }
    } else if (id === handle) {
      onFrame(payload);
    }
  });
  return {
    known(h) {
      handle = h;
      const frames = kept.filter((payload) => kind.handleOf(payload) === h);
      kept = [];
      return { frames, dropped };
    },
    stop() {
      if (stopped) return;
      stopped = true;
      kept = [];
      unlisten();
    },
  };
}
