// A stream's frames waiting for a view's next turn: the newest of those that
// may go, every one that may not, in arrival order, and a count of the rest.
import { describe, expect, it } from "vitest";
import { FrameWindow } from "./frameWindow";

interface Frame {
  n: number;
  end?: boolean;
}

const mayDrop = (f: Frame) => !f.end;
const frames = (from: number, to: number): Frame[] => Array.from({ length: to - from }, (_, i) => ({ n: from + i }));

describe("a frame window", () => {
  it.each([
    ["fewer than its size", 3, frames(0, 3), frames(0, 3), 0],
    ["as many as its size", 4, frames(0, 4), frames(0, 4), 0],
    ["a flood: the newest only", 4, frames(0, 1000), frames(996, 1000), 996],
    [
      "frames that may not go, among them, stay where they came",
      3,
      [{ n: 0, end: true }, ...frames(1, 6), { n: 6, end: true }, ...frames(7, 9)],
      [{ n: 0, end: true }, { n: 5 }, { n: 6, end: true }, { n: 7 }, { n: 8 }],
      4,
    ],
    ["frames that may not go, beyond its size", 1, [{ n: 0, end: true }, { n: 1, end: true }, ...frames(2, 4)], [{ n: 0, end: true }, { n: 1, end: true }, { n: 3 }], 1],
  ])("keeps %s", (_name, size, pushed, kept, dropped) => {
    const window = new FrameWindow<Frame>(size, mayDrop);
    for (const f of pushed) window.push(f);
    expect(window.length).toBe(kept.length);
    expect(window.take()).toEqual({ frames: kept, dropped });
  });

  it("starts afresh at each take and at a clear", () => {
    const window = new FrameWindow<Frame>(2, mayDrop);
    for (const f of frames(0, 5)) window.push(f);
    expect(window.take()).toEqual({ frames: frames(3, 5), dropped: 3 });
    expect(window.take()).toEqual({ frames: [], dropped: 0 });
    for (const f of frames(5, 7)) window.push(f);
    window.push({ n: 7, end: true });
    window.push({ n: 8 });
    expect(window.take()).toEqual({ frames: [{ n: 6 }, { n: 7, end: true }, { n: 8 }], dropped: 1 });
    window.push({ n: 9 });
    window.clear();
    expect(window.length).toBe(0);
    expect(window.take()).toEqual({ frames: [], dropped: 0 });
  });
});
