// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FrameLoop, startFrameLoop } from "./frameLoop";

let queued: Map<number, FrameRequestCallback>;
let visibility: DocumentVisibilityState;

/** Runs the frames requested so far, as the browser does on its next refresh. */
function refresh(times = 1) {
  for (let i = 0; i < times; i++) {
    const due = [...queued.values()];
    queued.clear();
    for (const cb of due) cb(performance.now());
  }
}

function show(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

beforeEach(() => {
  queued = new Map();
  let next = 1;
  visibility = "visible";
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    queued.set(next, cb);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => queued.delete(id));
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("startFrameLoop", () => {
  it("draws every frame while visible, nothing while hidden, and picks up again", () => {
    let frames = 0;
    let resumes = 0;
    const loop = startFrameLoop(
      () => frames++,
      () => resumes++,
    );
    refresh(3);
    expect(frames).toBe(3);
    show("hidden");
    expect(queued.size).toBe(0);
    refresh(5);
    expect(frames).toBe(3);
    show("visible");
    expect(resumes).toBe(1);
    refresh(2);
    expect(frames).toBe(5);
    loop.stop();
    refresh(2);
    show("hidden");
    show("visible");
    expect([frames, resumes, queued.size]).toEqual([5, 1, 0]);
  });

  it("does not start while the page is hidden, and a second visible event asks for one frame only", () => {
    visibility = "hidden";
    let frames = 0;
    const loop = startFrameLoop(() => frames++);
    refresh();
    expect(frames).toBe(0);
    show("visible");
    show("visible");
    expect(queued.size).toBe(1);
    refresh();
    expect(frames).toBe(1);
    loop.stop();
  });

  it("a frame that stops its own loop asks for no further frame", () => {
    let frames = 0;
    const loop = startFrameLoop(() => {
      frames++;
      loop.stop();
    });
    refresh(3);
    expect(frames).toBe(1);
  });

  it("starts again after a stop as one loop, and a frame that comes while hidden draws nothing but keeps the loop", () => {
    let frames = 0;
    const loop = new FrameLoop(() => frames++);
    loop.start();
    loop.start();
    refresh();
    loop.stop();
    loop.start();
    loop.start();
    expect([loop.isRunning, queued.size]).toEqual([true, 1]);
    refresh(2);
    expect(frames).toBe(3);
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    refresh(3);
    expect([frames, queued.size]).toEqual([3, 1]);
    hidden.mockReturnValue(false);
    refresh();
    expect(frames).toBe(4);
    loop.stop();
    expect([loop.isRunning, queued.size]).toEqual([false, 0]);
  });
});
