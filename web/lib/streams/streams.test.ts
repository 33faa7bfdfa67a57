// Every stream kind is opened the same way: its tap listens before the start
// command, keeps what comes (as many as it may) until the handle is known,
// then hands on the frames of that stream alone until it is stopped.
import { describe, expect, it } from "vitest";
import { STREAMS, tapStream, type StreamKind } from "./streams";

function fakeEvents() {
  const handlers = new Set<(payload: unknown) => void>();
  return {
    listen: (handler: (payload: unknown) => void) => {
      handlers.add(handler);
      return () => void handlers.delete(handler);
    },
    emit: (payload: unknown) => [...handlers].forEach((h) => h(payload)),
    count: () => handlers.size,
  };
}

const KINDS: [string, StreamKind<string | number>, string, number | string, unknown][] = [
  ["neural-frame", STREAMS.neuralEvents, "neural-frame", "sse-2", 2],
  ["iv-turn-frame", STREAMS.interviewTurn, "iv-turn-frame", 2, "2"],
  ["iv-asr-frame", STREAMS.speechRecognition, "iv-asr-frame", 2, "2"],
  ["iv-moss-frame", STREAMS.realtimeSpeech, "iv-moss-frame", 2, "2"],
];

describe.each(KINDS)("a stream of %s", (_name, kind, event, handle, wrongType) => {
  it("is listened to before its start, its own frames handed on in arrival order", () => {
    expect(kind.event).toBe(event);
    const events = fakeEvents();
    const seen: unknown[] = [];
    const tap = tapStream(kind as StreamKind<typeof handle>, (p) => seen.push(p), { listen: events.listen });
    const other = typeof handle === "number" ? handle + 1 : `${handle}0`;
    events.emit({ handleId: handle, n: 1 });
    events.emit({ handleId: other, n: 2 });
    events.emit({ handleId: wrongType, n: 3 });
    events.emit({ handleId: handle, n: 4 });
    expect(seen).toEqual([]);
    expect(tap.known(handle)).toEqual({
      frames: [
        { handleId: handle, n: 1 },
        { handleId: handle, n: 4 },
      ],
      dropped: false,
    });
    events.emit({ handleId: other, n: 5 });
    events.emit({ handleId: handle, n: 6 });
    expect(seen).toEqual([{ handleId: handle, n: 6 }]);
    tap.stop();
    expect(events.count()).toBe(0);
    events.emit({ handleId: handle, n: 7 });
    expect(seen).toHaveLength(1);
  });

  it("keeps at most `keep` frames before its handle, the oldest dropped and the drop told", () => {
    const events = fakeEvents();
    const tap = tapStream(kind as StreamKind<typeof handle>, () => undefined, { keep: 2, listen: events.listen });
    for (let n = 1; n <= 3; n++) events.emit({ handleId: handle, n });
    expect(tap.known(handle)).toEqual({
      frames: [
        { handleId: handle, n: 2 },
        { handleId: handle, n: 3 },
      ],
      dropped: true,
    });
  });

  it("takes no room for what names no handle of the kind", () => {
    const events = fakeEvents();
    const tap = tapStream(kind as StreamKind<typeof handle>, () => undefined, { keep: 2, listen: events.listen });
    events.emit({ handleId: handle, n: 1 });
    events.emit({ handleId: wrongType, n: 2 });
    events.emit({ n: 3 });
    events.emit("no frame");
    events.emit({ handleId: handle, n: 4 });
    expect(tap.known(handle)).toEqual({
      frames: [
        { handleId: handle, n: 1 },
        { handleId: handle, n: 4 },
      ],
      dropped: false,
    });
  });
});
