// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AMBIENT_FPS, ANIMATING_FPS, FrameLoop, startFrameLoop, type FrameDemand, type FrameRates } from "./frameLoop";

let queued: Map<number, FrameRequestCallback>;
let visibility: DocumentVisibilityState;
let requests: number;

/** Runs the frames requested so far, as the browser does on its next refresh, `everyMs` after the one before. */
function refresh(times = 1, everyMs = 1000 / 60) {
  for (let i = 0; i < times; i++) {
    vi.advanceTimersByTime(everyMs);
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
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
  queued = new Map();
  requests = 0;
  let next = 1;
  visibility = "visible";
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    requests++;
    queued.set(next, cb);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => queued.delete(id));
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => {
  vi.useRealTimers();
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

describe("frame demand", () => {
  /** Frames drawn over one second of refreshes every `everyMs`, and the animation frames asked for meanwhile. */
  function overOneSecond(loop: FrameLoop, everyMs: number) {
    let frames = 0;
    const counted = new FrameLoop(() => frames++, undefined, loop.demand);
    loop.stop();
    counted.start();
    refresh(); // the first frame of a start comes at once
    frames = 0;
    requests = 0;
    refresh(Math.round(1000 / everyMs), everyMs);
    counted.stop();
    return { frames, requests };
  }

  it.each<[FrameDemand, number, number, number, number]>([
    // demand, refresh every ms, frames drawn in a second (at least, at most), animation frames asked for at most
    ["animating", 1000 / 60, ANIMATING_FPS - 1, ANIMATING_FPS, ANIMATING_FPS],
    ["animating", 1000 / 144, 144 / 3 - 1, ANIMATING_FPS, 144],
    ["animating", 1000 / 64, 63, 64, 64],
    // an ambient frame asks for the one refresh it draws on
    ["ambient", 1000 / 60, AMBIENT_FPS - 1, AMBIENT_FPS + 1, AMBIENT_FPS + 1],
    ["ambient", 1000 / 80, AMBIENT_FPS - 1, AMBIENT_FPS + 1, AMBIENT_FPS + 1],
    ["ambient", 1000 / 144, AMBIENT_FPS - 1, AMBIENT_FPS + 1, AMBIENT_FPS + 1],
    ["still", 1000 / 60, 0, 0, 0],
  ])("%s at refreshes every %f ms: %i … %i frames a second, at most %i refreshes asked for", (demand, everyMs, least, most, asked) => {
    const { frames, requests: made } = overOneSecond(new FrameLoop(() => {}, undefined, demand), everyMs);
    expect(frames).toBeGreaterThanOrEqual(least);
    expect(frames).toBeLessThanOrEqual(most);
    expect(made).toBeLessThanOrEqual(asked);
  });

  it.each<[FrameDemand, FrameRates, number, number, number]>([
    // demand, the rates the view asks for, refresh every ms, frames drawn in a second (at least, at most)
    ["animating", { animatingFps: 30, ambientFps: 4 }, 1000 / 60, 29, 31],
    ["animating", { animatingFps: 30, ambientFps: 4 }, 1000 / 144, 29, 31],
    ["animating", { animatingFps: 30, ambientFps: 4 }, 1000 / 80, 29, 31],
    ["ambient", { animatingFps: 30, ambientFps: 4 }, 1000 / 60, 3, 5],
    ["ambient", { animatingFps: 30, ambientFps: 4 }, 1000 / 144, 3, 5],
    // more than the full rates are the full rates
    ["animating", { animatingFps: 120, ambientFps: 50 }, 1000 / 144, 144 / 3 - 1, ANIMATING_FPS],
    ["ambient", { animatingFps: 120, ambientFps: 50 }, 1000 / 60, AMBIENT_FPS - 1, AMBIENT_FPS + 1],
  ])("%s with rates %j at refreshes every %f ms: %i … %i frames a second", (demand, rates, everyMs, least, most) => {
    let frames = 0;
    const loop = startFrameLoop(() => frames++, undefined, demand, rates);
    refresh(); // the first frame of a start comes at once
    frames = 0;
    refresh(Math.round(1000 / everyMs), everyMs);
    loop.stop();
    expect(frames).toBeGreaterThanOrEqual(least);
    expect(frames).toBeLessThanOrEqual(most);
  });

  it.each<[FrameDemand, number, number]>([
    // 40 refreshes a second: animating draws on each
    ["animating", 39, 40],
    ["ambient", AMBIENT_FPS - 1, AMBIENT_FPS + 1],
  ])("%s on a busy page whose every other refresh comes a refresh late: %i … %i frames a second", (demand, least, most) => {
    let frames = 0;
    const loop = startFrameLoop(() => frames++, undefined, demand);
    refresh();
    frames = 0;
    for (let i = 0; i < 20; i++) {
      refresh(1, 1000 / 60);
      refresh(1, 2000 / 60);
    }
    loop.stop();
    expect(frames).toBeGreaterThanOrEqual(least);
    expect(frames).toBeLessThanOrEqual(most);
  });

  it("on a busy page, whose refreshes carry the earlier time their frame began, two slow drawings ask for one refresh a frame", () => {
    const software = { animatingFps: 15, ambientFps: 4 };
    let frames = 0;
    const room = startFrameLoop(() => frames++, undefined, "animating", software);
    refresh(3);
    const meter = startFrameLoop(() => frames++, undefined, "animating", software);
    refresh();
    frames = 0;
    requests = 0;
    for (let i = 0; i < 60; i++) {
      vi.advanceTimersByTime(1000 / 60);
      const due = [...queued.values()];
      queued.clear();
      // the frame began a refresh ago, before the main thread was free to serve it
      for (const cb of due) cb(performance.now() - 12);
    }
    room.stop();
    meter.stop();
    expect(frames).toBeGreaterThanOrEqual(2 * 14);
    expect(frames).toBeLessThanOrEqual(2 * 16);
    expect(requests).toBeLessThanOrEqual(frames + 2);
  });

  it("a still loop draws once for any number of changes between two refreshes, and changes faster than the cap coalesce", () => {
    let frames = 0;
    const loop = startFrameLoop(() => frames++, undefined, "still");
    refresh();
    expect([frames, queued.size]).toEqual([1, 0]);
    refresh(10);
    expect(frames).toBe(1);
    for (let i = 0; i < 5; i++) loop.request();
    expect(queued.size).toBe(1);
    refresh();
    expect([frames, queued.size]).toEqual([2, 0]);
    // a change on every refresh of a 240 Hz screen for one second
    for (let i = 0; i < 240; i++) {
      loop.request();
      refresh(1, 1000 / 240);
    }
    refresh(4, 1000 / 240);
    expect(frames - 2).toBeGreaterThanOrEqual(ANIMATING_FPS - 1);
    expect(frames - 2).toBeLessThanOrEqual(ANIMATING_FPS + 1);
    // the last change is drawn too
    loop.request();
    refresh(5, 1000 / 240);
    expect(queued.size).toBe(0);
    loop.stop();
  });

  it("a loop going still asks for nothing more, and waking it draws on the next refresh", () => {
    let frames = 0;
    const loop = startFrameLoop(() => {
      frames++;
      if (frames === 3) loop.setDemand("still");
    });
    refresh(10);
    expect([frames, queued.size]).toEqual([3, 0]);
    vi.advanceTimersByTime(5000);
    expect(queued.size).toBe(0);
    loop.setDemand("ambient");
    expect(queued.size).toBe(1);
    refresh();
    expect(frames).toBe(4);
    loop.setDemand("animating");
    refresh(3);
    expect(frames).toBe(7);
    loop.stop();
  });

  it("loops share one animation frame; an ambient wait sleeps on a timer that hiding cancels", () => {
    const drawn: string[] = [];
    const fast = startFrameLoop(() => drawn.push("fast"));
    const slow = startFrameLoop(() => drawn.push("slow"), undefined, "ambient");
    expect(queued.size).toBe(1);
    refresh(6);
    expect(drawn.filter((d) => d === "fast")).toHaveLength(6);
    expect(drawn.filter((d) => d === "slow").length).toBeLessThanOrEqual(2);
    fast.stop();
    drawn.length = 0;
    refresh();
    // between two ambient frames no animation frame is asked for until the timer wakes
    expect(queued.size).toBe(0);
    show("hidden");
    vi.advanceTimersByTime(2000);
    expect([queued.size, drawn.length]).toEqual([0, 0]);
    show("visible");
    refresh();
    expect(drawn).toEqual(["slow"]);
    slow.stop();
    vi.advanceTimersByTime(2000);
    expect(queued.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("a drawing covering the page", () => {
  it.each<[string, (cover: FrameLoop, uncover: () => void) => void, string[]]>([
    // how the cover ends, what the next refresh draws
    ["uncovers", (_cover, uncover) => uncover(), ["panels", "splash", "stage", "still"]],
    ["stops", (cover) => cover.stop(), ["panels", "stage", "still"]],
  ])("alone draws until it %s; then each drawing under it draws what it was asked for meanwhile", (_how, end, next) => {
    const drawn: string[] = [];
    const splash = startFrameLoop(() => drawn.push("splash"));
    const uncover = splash.cover();
    const stage = startFrameLoop(() => drawn.push("stage"));
    const panels = startFrameLoop(() => drawn.push("panels"), undefined, "ambient");
    const still = startFrameLoop(() => drawn.push("still"), undefined, "still");
    refresh(30);
    still.request();
    refresh(30);
    expect(new Set(drawn)).toEqual(new Set(["splash"]));
    expect(drawn).toHaveLength(60);
    drawn.length = 0;
    end(splash, uncover);
    refresh();
    expect(drawn.sort()).toEqual(next);
    for (const loop of [splash, stage, panels, still]) loop.stop();
  });

  it("under a cover that draws nothing, nothing under it asks for a refresh", () => {
    let frames = 0;
    const splash = new FrameLoop(() => {}, undefined, "still");
    const uncover = splash.cover();
    const stage = startFrameLoop(() => frames++);
    refresh(5);
    vi.advanceTimersByTime(2000);
    expect([frames, queued.size]).toEqual([0, 0]);
    uncover();
    refresh();
    expect(frames).toBe(1);
    stage.stop();
  });
});
