import { field, isPlainObject, type Rec } from "../../bridge/values";
import { tapStream, type StreamKind } from "../../lib/streams/streams";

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

const frameOf = (payload: unknown): StreamFrame => {
  const data = field(payload, "data");
  const event = field(payload, "event");
  return { event: typeof event === "string" ? event : "", data: isPlainObject(data) ? data : {} };
};

/**
 * A stream of `kind` read frame by frame (lib/streams: listening starts
 * before the stream's start command runs). Frames of other streams, and
 * those without a numeric handle, are ignored.
 */
export function tapFrames(kind: StreamKind<number>, onFrame: (frame: StreamFrame) => void): FrameTap {
  let stopped = false;
  const tap = tapStream(kind, (payload) => {
    if (!stopped) onFrame(frameOf(payload));
  });
  return {
    known(handle) {
      for (const payload of tap.known(handle).frames) {
        if (stopped) break;
        onFrame(frameOf(payload));
      }
    },
    stop() {
      if (stopped) return;
      stopped = true;
      tap.stop();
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
