// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startFrameLoop } from "../lib/render/frameLoop";
import { SPLASH_FADE_MS, StartupSplash } from "./StartupSplash";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let queued: Map<number, FrameRequestCallback>;
let visibility: DocumentVisibilityState;
let drawn: number;
let root: Root | undefined;

/** A 2D context whose every call is a no-op; clearing it counts a drawn frame. */
function fakeContext(): CanvasRenderingContext2D {
  const gradient = { addColorStop: () => undefined };
  return new Proxy({} as CanvasRenderingContext2D, {
    get: (_, key) => {
      if (key === "clearRect") return () => drawn++;
      if (key === "createLinearGradient" || key === "createRadialGradient") return () => gradient;
      return () => undefined;
    },
    set: () => true,
  });
}

function refresh(times: number) {
  for (let i = 0; i < times; i++) {
    vi.advanceTimersByTime(1000 / 60);
    const due = [...queued.values()];
    queued.clear();
    for (const cb of due) cb(performance.now());
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance", "Date"] });
  queued = new Map();
  drawn = 0;
  let next = 1;
  visibility = "visible";
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    queued.set(next, cb);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => queued.delete(id));
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  vi.spyOn(document, "hidden", "get").mockImplementation(() => visibility === "hidden");
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(() => fakeContext() as never);
});
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  document.body.innerHTML = "";
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function mount() {
  const host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  act(() => root!.render(<StartupSplash />));
}

describe("StartupSplash", () => {
  it("draws its night sky on the page's refreshes while shown, none while the window is hidden, and none once gone", () => {
    mount();
    refresh(3);
    expect(drawn).toBe(3);
    visibility = "hidden";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(queued.size).toBe(0);
    refresh(5);
    expect(drawn).toBe(3);
    visibility = "visible";
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    refresh(2);
    expect(drawn).toBe(5);
    act(() => void vi.advanceTimersByTime(6000));
    expect(document.querySelector("[data-testid=orvd-splash]")).toBeNull();
    refresh(2);
    expect([drawn, queued.size]).toEqual([5, 0]);
  });

  it("hides the page whole while shown: a drawing under it draws nothing until the fade begins", () => {
    let stage = 0;
    const loop = startFrameLoop(() => stage++);
    mount();
    refresh(10);
    expect([stage, drawn]).toEqual([0, 10]);
    act(() => void vi.advanceTimersByTime(SPLASH_FADE_MS));
    refresh(1);
    expect(stage).toBe(1);
    loop.stop();
  });
});
