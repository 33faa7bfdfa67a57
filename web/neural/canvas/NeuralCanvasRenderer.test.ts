// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NeuralRenderModel } from "../model/renderModel";
import { edge, install2d, installResizeObserver, node, pulse, renderModel, sizedHost, type CanvasCalls } from "../test-support/fakes";
import { NeuralCanvasRenderer, segmentDistance } from "./NeuralCanvasRenderer";

const WIDTH = 800;
const HEIGHT = 600;

let calls: CanvasCalls;
let observers: ReturnType<typeof installResizeObserver>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  calls = install2d();
  observers = installResizeObserver();
});

const made: NeuralCanvasRenderer[] = [];

afterEach(() => {
  // the page's frame scheduler is one for all: no renderer may outlive its test
  for (const r of made.splice(0)) r.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

function makeRenderer() {
  const onPick = vi.fn();
  const host = sizedHost(WIDTH, HEIGHT);
  const renderer = new NeuralCanvasRenderer(host, onPick);
  made.push(renderer);
  vi.spyOn(renderer.canvas, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: WIDTH, height: HEIGHT } as DOMRect);
  return { renderer, host, onPick };
}

/** Where a node shows on screen at the renderer's current camera. */
function screenOf(renderer: NeuralCanvasRenderer, model: NeuralRenderModel, id: string) {
  const { camX, camY, zoom } = renderer.view();
  const p = model.nodes.find((n) => n.id === id)!.pos;
  return { x: WIDTH / 2 + (p.x - camX) * zoom, y: HEIGHT / 2 + (-p.y - camY) * zoom };
}

function pointer(canvas: HTMLCanvasElement, from: { x: number; y: number }, to = from) {
  canvas.dispatchEvent(new MouseEvent("pointerdown", { clientX: from.x, clientY: from.y }));
  canvas.dispatchEvent(new MouseEvent("pointermove", { clientX: to.x, clientY: to.y }));
  canvas.dispatchEvent(new MouseEvent("pointerup", { clientX: to.x, clientY: to.y }));
}

const model = (freshness = "live", pulses: Record<string, unknown>[] = []) =>
  renderModel({
    nodes: [node("a", "agent"), node("b", "knowledge"), node("far", "tool")],
    edges: [edge("ab", "a", "b")],
    pulses,
    freshness,
  });

describe("2D renderer", () => {
  it("refuses to start without a 2D context", () => {
    vi.restoreAllMocks();
    install2d(false);
    expect(() => new NeuralCanvasRenderer(sizedHost(), vi.fn())).toThrow("Canvas2D 不可用");
  });

  it("shows the front projection upright: what is higher in the layout is higher on screen", () => {
    const { renderer } = makeRenderer();
    const m = renderModel({ nodes: [node("k", "knowledge"), node("t", "tool")] });
    renderer.setModel(m);
    const [k, t] = m.nodes;
    expect(k.pos.y).toBeGreaterThan(t.pos.y);
    expect(screenOf(renderer, m, "k").y).toBeLessThan(screenOf(renderer, m, "t").y);
  });

  it("picks a node on a click, an edge within 5 pixels away from nodes, and the node when both are near", () => {
    const { renderer, onPick } = makeRenderer();
    const m = model();
    renderer.setModel(m);
    renderer.focusOn("a");
    const a = screenOf(renderer, m, "a");
    const b = screenOf(renderer, m, "b");
    pointer(renderer.canvas, a);
    expect(onPick).toHaveBeenLastCalledWith("node", "a");
    // along the edge, clear of both ends: 4 pixels off the line
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    const mid = { x: (a.x + b.x) / 2 - ((b.y - a.y) / len) * 4, y: (a.y + b.y) / 2 + ((b.x - a.x) / len) * 4 };
    pointer(renderer.canvas, mid);
    expect(onPick).toHaveBeenLastCalledWith("edge", "ab");
    // on the edge right next to a: the node wins
    pointer(renderer.canvas, { x: a.x + ((b.x - a.x) / len) * 3, y: a.y + ((b.y - a.y) / len) * 3 });
    expect(onPick).toHaveBeenLastCalledWith("node", "a");
    onPick.mockClear();
    pointer(renderer.canvas, { x: (a.x + b.x) / 2 - ((b.y - a.y) / len) * 6, y: (a.y + b.y) / 2 + ((b.x - a.x) / len) * 6 });
    expect(onPick).not.toHaveBeenCalled();
  });

  it.each([5, 6, 40])("a drag of %i pixels picks only when below 6", (distance) => {
    const { renderer, onPick } = makeRenderer();
    const m = model();
    renderer.setModel(m);
    const a = screenOf(renderer, m, "a");
    pointer(renderer.canvas, a, { x: a.x + distance, y: a.y });
    expect(onPick).toHaveBeenCalledTimes(distance < 6 ? 1 : 0);
  });

  it("moves the camera with a drag and zooms with the wheel between 0.35 and 6", () => {
    const { renderer } = makeRenderer();
    pointer(renderer.canvas, { x: 100, y: 100 }, { x: 140, y: 90 });
    expect(renderer.view()).toMatchObject({ camX: -40, camY: 10, zoom: 1 });
    const wheel = (deltaY: number, times: number) => {
      for (let i = 0; i < times; i++) {
        const e = new WheelEvent("wheel", { deltaY, cancelable: true });
        renderer.canvas.dispatchEvent(e);
        expect(e.defaultPrevented).toBe(true);
      }
    };
    wheel(-1, 1);
    expect(renderer.view().zoom).toBeCloseTo(1.12);
    wheel(-1, 40);
    expect(renderer.view().zoom).toBe(6);
    wheel(1, 40);
    expect(renderer.view().zoom).toBe(0.35);
    renderer.resetView();
    expect(renderer.view()).toEqual({ camX: 0, camY: 0, zoom: 1 });
  });

  it.each([
    { freshness: "live", animates: true },
    { freshness: "unknown", animates: true },
    { freshness: "stale", animates: false },
    { freshness: "offline", animates: false },
  ])("freshness $freshness animates pulses: $animates", ({ freshness, animates }) => {
    const { renderer } = makeRenderer();
    renderer.setModel(model("live"));
    renderer.ingestPulses(model("live", [pulse("p1", "ab")]).pulses);
    renderer.setModel(model(freshness));
    expect(renderer.getStats().livePulses).toBe(animates ? 1 : 0);
    renderer.ingestPulses(model(freshness, [pulse("p2", "ab")]).pulses);
    expect(renderer.getStats().livePulses).toBe(animates ? 2 : 0);
  });

  it("keeps 128 pulses at most, draws each once, and lets them go after 700 ms", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(model());
    const base = model("live", [pulse("p", "ab")]).pulses[0];
    const many = Array.from({ length: 140 }, (_, i) => ({ ...base, eventId: `p${i}` }));
    renderer.ingestPulses(many);
    renderer.ingestPulses(many);
    expect(renderer.getStats()).toMatchObject({ livePulses: 128, seenEvents: 140 });
    renderer.start();
    vi.advanceTimersByTime(720);
    expect(renderer.getStats().livePulses).toBe(0);
  });

  it("draws edges in two batched paths, dims what is not selected and rings the selection", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(model());
    renderer.setSelected(["b"]);
    renderer.start();
    calls.length = 0;
    vi.advanceTimersByTime(16);
    const strokes = calls.filter((c) => c.name === "stroke");
    expect(strokes.map((c) => c.strokeStyle)).toEqual(["rgba(150,180,255,0.95)", "#ffffff"]);
    const fills = calls.filter((c) => c.name === "fill").map((c) => c.globalAlpha);
    // core glow, a (dimmed), b (lit), far (dimmed)
    expect(fills).toEqual([1, 0.35, 1, 0.35]);
  });

  it("keeps one frame loop and draws nothing while the page is hidden", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(model());
    const drawn = () => calls.filter((c) => c.name === "fillRect").length;
    // a pulse in flight, so every frame draws
    renderer.ingestPulses(model("live", [pulse("p1", "ab")]).pulses);
    renderer.start();
    for (let i = 0; i < 5; i++) renderer.resume();
    vi.advanceTimersByTime(16 * 4);
    expect(drawn()).toBe(4);
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    vi.advanceTimersByTime(16 * 4);
    expect(drawn()).toBe(4);
    hidden.mockReturnValue(false);
    renderer.pause();
    vi.advanceTimersByTime(16 * 4);
    expect(drawn()).toBe(4);
  });

  it("releases its canvas, listeners, observer and frames on dispose", () => {
    const { renderer, host, onPick } = makeRenderer();
    const m = model();
    renderer.setModel(m);
    renderer.start();
    renderer.dispose();
    expect(host.querySelector("canvas")).toBeNull();
    expect(observers.live()).toBe(0);
    calls.length = 0;
    vi.advanceTimersByTime(100);
    expect(calls).toEqual([]);
    pointer(renderer.canvas, { x: 400, y: 300 });
    expect(onPick).not.toHaveBeenCalled();
    expect(renderer.getStats()).toEqual({ nodes: 0, edges: 0, livePulses: 0, seenEvents: 0 });
  });
});

it.each([
  { p: [5, 3], d: 3 },
  { p: [-4, 3], d: 5 },
  { p: [13, 0], d: 3 },
])("segment distance of $p to (0,0)–(10,0) is $d", ({ p, d }) => {
  expect(segmentDistance(p[0], p[1], 0, 0, 10, 0)).toBeCloseTo(d);
});
