import { listenAppEvent } from "../../bridge/deskhost";
import { field, isPlainObject, type Rec } from "../../bridge/values";

/** One stream's frame: its event name and its data (an empty object when it has none). */
export interface StreamFrame {
  event: string;
  data: Rec;
}

export interface FrameTap {
  /** The stream's handle is known: kept payloads go first, in arrival order, then every later one. */
  known(handle: number): void;
  /** No frame is handled afterwards; the listener is removed. */
  stop(): void;
}

/**
 * Listens to an app event before the stream's start command runs, because
 * the native reader may emit before the command's reply reaches the page.
 * Frames of other streams, and those without a numeric handle, are ignored.
 */
export function tapFrames(eventName: string, onFrame: (frame: StreamFrame) => void): FrameTap {
  let handle: number | undefined;
  let stopped = false;
  const kept: unknown[] = [];
  const deliver = (payload: unknown) => {
    if (stopped || handle === undefined) return;
    const id = field(payload, "handleId");
    if (typeof id !== "number" || id !== handle) return;
    const data = field(payload, "data");
    const event = field(payload, "event");
    onFrame({ event: typeof event === "string" ? event : "", data: isPlainObject(data) ? data : {} });
  };
  const unlisten = listenAppEvent(eventName, (payload) => {
    if (stopped) return;
    if (handle === undefined) kept.push(payload);
    else deliver(payload);
  });
  return {
    known(h) {
      handle = h;
      for (const payload of kept.splice(0)) deliver(payload);
    },
    stop() {
      if (stopped) return;
      stopped = true;
      kept.length = 0;
      unlisten();
    },
  };
}

export const textField = (data: Rec, key: string, otherwise = ""): string => {
  const v = data[key];
  return typeof v === "string" ? v : otherwise;
};

export const numberField = (data: Rec, key: string, otherwise = 0): number => {
  const v = data[key];
  return typeof v === "number" && Number.isFinite(v) ? v : otherwise;
};
