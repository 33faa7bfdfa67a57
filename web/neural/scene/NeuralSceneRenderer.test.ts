// @vitest-environment jsdom
import { PerspectiveCamera, Vector3, type BufferGeometry, type Material, type Mesh, type Scene, type Texture } from "three";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { edgeCurve, hashId } from "../model/layout";
import type { NeuralRenderModel } from "../model/renderModel";
import type { EdgeLines } from "./edgeLines";
import type { NodeCloud } from "./nodeCloud";
import { AMBIENT_FPS } from "../../lib/render/frameLoop";
import { NeuralSceneRenderer } from "./NeuralSceneRenderer";
import type { PulseLayer } from "./pulseLayer";
import type { RipplePool } from "./glowSprites";
import { syntheticGraph } from "./stress";
import { edge, fakeGL, install2d, installResizeObserver, node, pulse, renderModel, sizedHost, type FakeGL } from "../test-support/fakes";

const WIDTH = 800;
const HEIGHT = 600;

/** What the tests look at inside the renderer. */
interface Inside {
  scene: Scene;
  nodes: NodeCloud;
  edges: EdgeLines;
  pulses: PulseLayer;
  ripples: RipplePool;
}
const inside = (r: NeuralSceneRenderer) => r as unknown as Inside;

let gl: FakeGL;
let observers: ReturnType<typeof installResizeObserver>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "setTimeout", "clearTimeout", "performance", "Date"] });
  install2d();
  observers = installResizeObserver();
  gl = fakeGL();
  vi.spyOn(gl.domElement, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: WIDTH, height: HEIGHT } as DOMRect);
});

const made: NeuralSceneRenderer[] = [];

afterEach(() => {
  // the page's frame scheduler is one for all: no renderer may outlive its test
  for (const r of made.splice(0)) r.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

function makeRenderer(onPick = vi.fn(), onPerf?: (s: unknown) => void) {
  const host = sizedHost(WIDTH, HEIGHT);
  const renderer = new NeuralSceneRenderer(host, { onPick, onPerf }, { createRenderer: () => gl });
  made.push(renderer);
  return { renderer, host, onPick };
}

/** Two agents and a tool, joined a → b → c. */
const small = (freshness = "live", pulses: Record<string, unknown>[] = []) =>
  renderModel({
    nodes: [node("a", "agent"), node("b", "tool"), node("c", "knowledge")],
    edges: [edge("ab", "a", "b"), edge("bc", "b", "c")],
    pulses,
    freshness,
  });

const posOf = (model: NeuralRenderModel, id: string) => {
  const p = model.nodes.find((n) => n.id === id)!.pos;
  return [p.x, p.y, p.z] as const;
};

/** Where a layout point shows on the canvas in the front view. */
function screenOf(point: readonly [number, number, number]) {
  const camera = new PerspectiveCamera(46, WIDTH / HEIGHT, 1, 2400);
  camera.position.set(0, 10, 252);
  camera.lookAt(0, 6, 0);
  camera.updateMatrixWorld();
  const v = new Vector3(...point).project(camera);
  return { x: ((v.x + 1) / 2) * WIDTH, y: ((1 - v.y) / 2) * HEIGHT };
}

function click(canvas: HTMLCanvasElement, at: { x: number; y: number }, drag = 0) {
  canvas.dispatchEvent(new MouseEvent("pointerdown", { clientX: at.x, clientY: at.y }));
  canvas.dispatchEvent(new MouseEvent("pointerup", { clientX: at.x + drag, clientY: at.y }));
}

const frames = (n: number) => vi.advanceTimersByTime(16 * n);

describe("3D renderer: model and capacity", () => {
  it("draws the first 4,096 of 5,000 nodes, warns, and never picks one beyond them", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { renderer } = makeRenderer();
    const nodes = Array.from({ length: 5000 }, (_, i) => node(`n${i}`, "skill"));
    const model = renderModel({ nodes });
    renderer.setModel(model);
    expect(warn).toHaveBeenCalledWith("[neural] 节点数 5000 超过渲染上限 4096");
    expect(renderer.getStats().nodes).toBe(4096);
    renderer.setView("front");
    for (const id of ["n4096", "n4500", "n4999"]) {
      const hit = renderer.pickAt(...(Object.values(screenOf(posOf(model, id))) as [number, number]));
      if (hit) expect(Number(hit.id.slice(1))).toBeLessThan(4096);
    }
  });

  it("takes at most 8,192 edges and draws edges to nodes beyond the drawn ones", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { renderer } = makeRenderer();
    const nodes = Array.from({ length: 4100 }, (_, i) => node(`n${i}`, "plugin"));
    const edges = Array.from({ length: 8200 }, (_, i) => edge(`e${i}`, `n${i % 4100}`, `n${(i + 1) % 4100}`));
    renderer.setModel(renderModel({ nodes, edges }));
    expect(warn).toHaveBeenCalledWith("[neural] 边数 8200 超过渲染上限 8192");
    expect(renderer.getStats().edges).toBe(8192);
    expect(inside(renderer).edges.lines.geometry.drawRange.count).toBe(8192 * 12);
    // edge 4098 joins two undrawn nodes and is still drawn and pulsed, without glow at its ends
    renderer.ingestPulses(renderModel({ nodes, edges: edges.slice(4098, 4099), pulses: [pulse("p", "e4098")] }).pulses);
    expect(renderer.getStats().consumed).toBe(1);
    expect(inside(renderer).ripples.visibleCount).toBe(0);
  });
});

describe("3D renderer: pulses", () => {
  it("draws a pulse id once, and starts its seen set afresh past 20,000 ids", () => {
    const { renderer } = makeRenderer();
    const model = small();
    renderer.setModel(model);
    const first = small("live", [pulse("p1", "ab")]).pulses;
    renderer.ingestPulses(first);
    renderer.ingestPulses(first);
    expect(renderer.getStats()).toMatchObject({ consumed: 1, livePulses: 1, seenEvents: 1 });
    renderer.ingestPulses(Array.from({ length: 19999 }, (_, i) => ({ ...first[0], eventId: `x${i}`, edgeId: "" })));
    expect(renderer.getStats()).toMatchObject({ seenEvents: 20000, droppedUnresolved: 19999 });
    renderer.ingestPulses([{ ...first[0], eventId: "overflow", edgeId: "" }]);
    expect(renderer.getStats().seenEvents).toBe(0);
    renderer.ingestPulses(first);
    expect(renderer.getStats().consumed).toBe(2);
  });

  it("counts pulses without an edge, or on an edge it does not draw, as dropped", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    const base = small("live", [pulse("p1", "ab")]).pulses[0];
    renderer.ingestPulses([
      { ...base, eventId: "a", edgeId: "" },
      { ...base, eventId: "b", edgeId: "missing" },
    ]);
    expect(renderer.getStats()).toMatchObject({ consumed: 0, droppedUnresolved: 2, livePulses: 0 });
  });

  it("with stale data drops live pulses at the next model and ignores new ones; selection still works", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    renderer.ingestPulses(small("live", [pulse("p1", "ab")]).pulses);
    expect(renderer.getStats().livePulses).toBe(1);
    renderer.setModel(small("stale"));
    expect(renderer.getStats().livePulses).toBe(0);
    renderer.ingestPulses(small("stale", [pulse("p2", "ab")]).pulses);
    expect(renderer.getStats()).toMatchObject({ livePulses: 0, seenEvents: 1 });
    renderer.setSelected(["b"]);
    const select = inside(renderer).nodes.points.geometry.getAttribute("aSelect").array;
    expect([...select.slice(0, 3)]).toEqual([0, 1, 0]);
    expect(inside(renderer).nodes.points.material.uniforms.uDim.value).toBe(0.42);
  });

  it("animates data of unknown freshness", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small("unknown"));
    renderer.ingestPulses(small("unknown", [pulse("p1", "ab")]).pulses);
    expect(renderer.getStats().livePulses).toBe(1);
  });

  it.each([
    { motion: "full", travelling: true, glow: true, ripple: true, edgeLit: true },
    { motion: "reduced", travelling: false, glow: true, ripple: true, edgeLit: true },
    { motion: "off", travelling: false, glow: false, ripple: false, edgeLit: false },
  ] as const)("motion $motion: travelling $travelling, glow $glow, ripple $ripple, edge lit $edgeLit", ({ motion, travelling, glow, ripple, edgeLit }) => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    renderer.setQuality({ motion, quality: "auto" });
    renderer.start();
    renderer.ingestPulses(small("live", [pulse("p1", "ab")]).pulses, performance.now());
    frames(3);
    const r = inside(renderer);
    expect(r.pulses.points.geometry.drawRange.count > 0).toBe(travelling);
    expect(r.nodes.glowOf(0) > 0).toBe(glow);
    expect(r.ripples.visibleCount > 0).toBe(ripple);
    expect(r.edges.activityOf(0) > 0).toBe(edgeLit);
  });

  it("starts a reversed pulse at the target with its ripple there and makes the source glow on arrival", () => {
    const { renderer } = makeRenderer();
    const model = small();
    renderer.setModel(model);
    renderer.start();
    renderer.ingestPulses(small("live", [pulse("p1", "ab", { reversed: true })]).pulses, performance.now());
    const r = inside(renderer);
    expect(r.nodes.glowOf(1)).toBeCloseTo(1.25);
    expect(r.nodes.glowOf(0)).toBe(0);
    frames(1);
    const head = [...r.pulses.points.geometry.getAttribute("position").array.slice(0, 3)];
    posOf(model, "b").forEach((v, i) => expect(head[i]).toBeCloseTo(v, 3));
    // let the origin glow fade, then watch the arrival
    const arc = edgeCurve(posOf(model, "a"), posOf(model, "b"), 6, hashId("ab"));
    let length = 0;
    for (let k = 0; k < 6; k++) length += Math.hypot(arc[3 * k + 3] - arc[3 * k], arc[3 * k + 4] - arc[3 * k + 1], arc[3 * k + 5] - arc[3 * k + 2]);
    const life = Math.min(1000, Math.max(300, 5 * length)) / 0.68;
    vi.advanceTimersByTime(0.85 * life);
    expect(r.nodes.glowOf(0)).toBeGreaterThan(0.3);
    const arrived = [...r.pulses.points.geometry.getAttribute("position").array.slice(0, 3)];
    posOf(model, "a").forEach((v, i) => expect(arrived[i]).toBeCloseTo(v, 3));
  });

  it("clears the pulses of a revoked run only", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    const envelope = (run: string) => ({ envelope: { kind: "act_started", run_key: run } });
    renderer.ingestPulses(small("live", [pulse("p1", "ab", envelope("r1")), pulse("p2", "bc", envelope("r2"))]).pulses);
    renderer.clearRunPulses("r1");
    expect(renderer.getStats().livePulses).toBe(1);
  });
});

describe("3D renderer: camera, picking and input", () => {
  it("puts the top view at (0, 282, 0.01), just off the axis above the target", () => {
    const { renderer } = makeRenderer();
    renderer.setView("top");
    const { position, target } = renderer.cameraPlace();
    expect(position[0]).toBeCloseTo(0, 5);
    expect(position[1]).toBeCloseTo(282, 3);
    expect(position[2]).toBeCloseTo(0.01, 3);
    expect(target).toEqual([0, 6, 0]);
    renderer.setView("nonsense");
    expect(renderer.cameraPlace().position.map((v) => Math.round(v))).toEqual([150, 74, 178]);
  });

  it("zooms with + and - on the canvas, never beyond 560 nor nearer than 70", () => {
    const { renderer } = makeRenderer();
    const distance = () => {
      const { position, target } = renderer.cameraPlace();
      return Math.hypot(position[0] - target[0], position[1] - target[1], position[2] - target[2]);
    };
    const press = (key: string, times: number) => {
      for (let i = 0; i < times; i++) renderer.canvas.dispatchEvent(new KeyboardEvent("keydown", { key }));
    };
    const start = distance();
    press("+", 1);
    expect(distance()).toBeCloseTo(Math.min(560, start * 1.2), 3);
    press("=", 20);
    expect(distance()).toBeCloseTo(560, 3);
    press("-", 40);
    expect(distance()).toBeCloseTo(70, 3);
  });

  it("focuses on a drawn node from at least 80 units away and ignores unknown ids", () => {
    const { renderer } = makeRenderer();
    const model = small();
    renderer.setModel(model);
    renderer.setAutoRotate(true);
    renderer.focusOn("nobody");
    expect(renderer.cameraPlace().target).toEqual([0, 6, 0]);
    renderer.focusOn("c");
    const { position, target } = renderer.cameraPlace();
    posOf(model, "c").forEach((v, i) => expect(target[i]).toBeCloseTo(v, 4));
    const d = Math.hypot(position[0] - target[0], position[1] - target[1], position[2] - target[2]);
    expect(d).toBeCloseTo(Math.max(80, 0.72 * 190), 3);
  });

  it("picks the node under a click, an edge away from nodes, nothing after a drag", () => {
    const { renderer, onPick } = makeRenderer();
    const model = small();
    renderer.setModel(model);
    renderer.setView("front");
    click(renderer.canvas, screenOf(posOf(model, "b")));
    expect(onPick).toHaveBeenLastCalledWith("node", "b");
    const arc = edgeCurve(posOf(model, "b"), posOf(model, "c"), 6, hashId("bc"));
    click(renderer.canvas, screenOf([arc[9], arc[10], arc[11]]));
    expect(onPick).toHaveBeenLastCalledWith("edge", "bc");
    onPick.mockClear();
    click(renderer.canvas, screenOf(posOf(model, "a")), 6);
    click(renderer.canvas, { x: 2, y: 2 });
    expect(onPick).not.toHaveBeenCalled();
  });

  it("picks the node whose centre is under the click, not a nearer one whose hit radius covers it", () => {
    const { renderer, onPick } = makeRenderer();
    const base = small();
    const placed = (id: string, x: number, z: number) => ({ ...base.nodes[0], id, pos: { ...base.nodes[0].pos, x, y: 6, z } });
    renderer.setModel({ ...base, nodes: [placed("near", 0, 150), placed("far", 4, 0)], edges: [] });
    renderer.setView("front");
    click(renderer.canvas, screenOf([4, 6, 0]));
    expect(onPick).toHaveBeenLastCalledWith("node", "far");
    click(renderer.canvas, screenOf([0, 6, 150]));
    expect(onPick).toHaveBeenLastCalledWith("node", "near");
  });

  it("never picks the decorative field", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(renderModel({ nodes: [] }));
    renderer.setView("front");
    const hits = new Set<string>();
    for (let x = 0; x < WIDTH; x += 40) for (let y = 0; y < HEIGHT; y += 40) if (renderer.pickAt(x, y)) hits.add(`${x},${y}`);
    expect(hits.size).toBe(0);
  });

  it("dims everything but the selection and highlights its edges", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    const colourOf = (slot: number) => [
      ...inside(renderer)
        .edges.lines.geometry.getAttribute("color")
        .array.slice(36 * slot, 36 * slot + 3),
    ];
    renderer.setRegionHighlight(["c"]);
    expect(colourOf(0)).toEqual([0.16, 0.2, 0.31].map(Math.fround));
    expect(colourOf(1)).toEqual([0.62, 0.74, 1].map(Math.fround));
    renderer.setRegionHighlight([]);
    expect(colourOf(1)).toEqual([0.16, 0.2, 0.31].map(Math.fround));
    expect(inside(renderer).nodes.points.material.uniforms.uDim.value).toBe(1);
  });
});

describe("3D renderer: stress mode", () => {
  it("keeps the real graph for businessNodes 1 and injects pulses on its edges", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    renderer.start();
    renderer.stressStart(100, { businessNodes: 1 });
    expect(renderer.getStats()).toMatchObject({ nodes: 3, stressRate: 100 });
    frames(20);
    const stats = renderer.getStats();
    expect(stats.stressInjected).toBeGreaterThan(20);
    expect(stats.stressInjected).toBeLessThanOrEqual(33);
    expect(stats.livePulses).toBeGreaterThan(0);
  });

  it("does nothing without edges", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(renderModel({ nodes: [node("a")] }));
    renderer.stressStart(100);
    expect(renderer.getStats().stressRate).toBe(0);
  });

  it("shows a synthetic graph, ignores models meanwhile, and brings back the saved one", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    renderer.stressStart(50, { businessNodes: 300 });
    expect(renderer.getStats()).toMatchObject({ nodes: 300, edges: syntheticGraph(300, 900).edges.length });
    renderer.setModel(renderModel({ nodes: [node("x")] }));
    expect(renderer.getStats().nodes).toBe(300);
    renderer.stressStop();
    expect(renderer.getStats()).toMatchObject({ nodes: 3, edges: 2, stressRate: 0 });
  });

  it("cuts a synthetic graph larger than the buffers to their capacity, without a warning", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { renderer } = makeRenderer();
    renderer.stressStart(10, { businessNodes: 100000, businessEdges: 1e9 });
    expect(renderer.getStats().nodes).toBe(4096);
    expect(renderer.getStats().edges).toBeLessThanOrEqual(8192);
    expect(warn).not.toHaveBeenCalled();
  });

  it("injects at most 48 pulses a frame and makes no burst after a pause", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    renderer.start();
    renderer.stressStart(100000, { businessNodes: 1 });
    frames(2);
    expect(renderer.getStats().stressInjected).toBe(48);
    renderer.pause();
    vi.advanceTimersByTime(5000);
    renderer.resume();
    frames(1);
    expect(renderer.getStats().stressInjected).toBe(48);
  });
});

describe("3D renderer: drawing on demand", () => {
  /** Renders over `ms` of refreshes. */
  const rendersOver = (ms: number) => {
    const before = gl.renders;
    vi.advanceTimersByTime(ms);
    return gl.renders - before;
  };

  it.each([
    ["reduced", "live"],
    ["off", "live"],
    ["full", "stale"],
  ])("with motion %s and %s data the picture stands until something changes, and each change draws once", (motion, freshness) => {
    const { renderer } = makeRenderer();
    renderer.setQuality({ motion: motion as never, quality: "auto" });
    renderer.setModel(small(freshness));
    renderer.start();
    expect(rendersOver(100)).toBe(1);
    expect(rendersOver(3000)).toBe(0);
    renderer.setSelected(["a"]);
    renderer.setRegionHighlight(["b"]);
    expect(rendersOver(100)).toBe(1);
    renderer.setModel(small(freshness));
    expect(rendersOver(100)).toBe(1);
    renderer.setView("front");
    expect(rendersOver(3000)).toBe(1);
    renderer.focusOn("b");
    expect(rendersOver(3000)).toBe(1);
  });

  it("without data it stands still even in full motion", () => {
    const { renderer } = makeRenderer();
    renderer.start();
    expect(rendersOver(100)).toBe(1);
    expect(rendersOver(3000)).toBe(0);
  });

  it("a pulse animates at the full rate until it has arrived and faded, then live data only breathes", () => {
    const { renderer } = makeRenderer();
    renderer.setModel(small());
    renderer.start();
    rendersOver(100);
    // breathing: a few frames a second
    const breathing = rendersOver(1000);
    expect(breathing).toBeGreaterThanOrEqual(AMBIENT_FPS - 1);
    expect(breathing).toBeLessThanOrEqual(AMBIENT_FPS + 1);
    renderer.ingestPulses(small("live", [pulse("p1", "ab")]).pulses, performance.now());
    expect(rendersOver(500)).toBeGreaterThanOrEqual(500 / 16 - 1);
    // travel, arrival glow, edge and field fading back: within a few seconds all rests
    vi.advanceTimersByTime(5000);
    const r = inside(renderer);
    expect([r.pulses.count, r.ripples.visibleCount, r.nodes.glowing, r.edges.activeCount]).toEqual([0, 0, false, 0]);
    expect(rendersOver(1000)).toBeLessThanOrEqual(AMBIENT_FPS + 1);
    renderer.setQuality({ motion: "off", quality: "auto" });
    rendersOver(100);
    expect(rendersOver(3000)).toBe(0);
  });

  it("in low quality a pulse travels and fades at the ambient rate, and a turning camera still at the full one", () => {
    const { renderer } = makeRenderer();
    renderer.setQuality({ motion: "full", quality: "low" });
    renderer.setModel(small());
    renderer.start();
    rendersOver(100);
    renderer.ingestPulses(small("live", [pulse("p1", "ab")]).pulses, performance.now());
    const moving = rendersOver(1000);
    expect(moving).toBeGreaterThanOrEqual(AMBIENT_FPS - 1);
    expect(moving).toBeLessThanOrEqual(AMBIENT_FPS + 2);
    vi.advanceTimersByTime(5000);
    expect(inside(renderer).pulses.count).toBe(0);
    renderer.setAutoRotate(true);
    expect(rendersOver(1000)).toBeGreaterThanOrEqual(59);
  });

  it("with motion off a pulse that comes draws nothing, as nothing of it is shown", () => {
    const { renderer } = makeRenderer();
    renderer.setQuality({ motion: "off", quality: "auto" });
    renderer.setModel(small());
    renderer.start();
    rendersOver(100);
    renderer.ingestPulses(small("live", [pulse("p1", "ab")]).pulses, performance.now());
    expect(rendersOver(3000)).toBe(0);
    expect(renderer.getStats().consumed).toBe(1);
  });

  it("a turning camera animates, and when it stops the scene goes still", () => {
    const { renderer } = makeRenderer();
    renderer.setQuality({ motion: "off", quality: "auto" });
    renderer.setModel(small());
    renderer.start();
    renderer.setAutoRotate(true);
    expect(rendersOver(1000)).toBeGreaterThanOrEqual(59);
    renderer.setAutoRotate(false);
    // the damping lets it glide to rest over about a second
    expect(rendersOver(3000)).toBeGreaterThan(10);
    expect(rendersOver(3000)).toBe(0);
  });
});

describe("3D renderer: frame loop, samples and release", () => {
  it("keeps one frame loop however often it is resumed, and draws nothing while the page is hidden", () => {
    const { renderer } = makeRenderer();
    // turning, so every frame draws
    renderer.setAutoRotate(true);
    renderer.start();
    renderer.start();
    for (let i = 0; i < 10; i++) renderer.resume();
    frames(10);
    expect(gl.renders).toBe(10);
    renderer.pause();
    frames(10);
    expect(gl.renders).toBe(10);
    renderer.resume();
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    frames(5);
    expect(gl.renders).toBe(10);
    hidden.mockReturnValue(false);
    frames(5);
    expect(gl.renders).toBe(15);
  });

  it("sends one performance sample a second", () => {
    const samples: { fps: number; drawCalls: number }[] = [];
    const { renderer } = makeRenderer(vi.fn(), (s) => samples.push(s as never));
    renderer.setAutoRotate(true);
    renderer.start();
    vi.advanceTimersByTime(3100);
    expect(samples.length).toBe(3);
    expect(samples[1].fps).toBeGreaterThanOrEqual(60);
    expect(samples[1].drawCalls).toBe(7);
  });

  it("removes the decorative field in low quality and builds the same one again", () => {
    const { renderer } = makeRenderer();
    const decorCount = () => inside(renderer).scene.children[1].children.length;
    const before = (inside(renderer).scene.children[1].children[0] as Mesh).geometry.getAttribute("position").array;
    renderer.setQuality({ motion: "full", quality: "low" });
    expect(decorCount()).toBe(0);
    expect(gl.pixelRatio).toBe(1);
    renderer.setQuality({ motion: "full", quality: "auto" });
    expect(decorCount()).toBe(2);
    expect((inside(renderer).scene.children[1].children[0] as Mesh).geometry.getAttribute("position").array).toEqual(before);
  });

  it("releases its context, geometry, materials, textures, listeners, observer and frames on dispose", () => {
    const { renderer, host, onPick } = makeRenderer();
    const model = small();
    renderer.setModel(model);
    renderer.start();
    frames(2);
    const owned: (BufferGeometry | Material | Texture)[] = [];
    inside(renderer).scene.traverse((o) => {
      const m = o as Partial<Mesh>;
      if (m.geometry) owned.push(m.geometry);
      const materials = m.material ? ([] as Material[]).concat(m.material) : [];
      for (const mat of materials) {
        owned.push(mat);
        const map = (mat as { map?: Texture | null }).map;
        if (map) owned.push(map);
      }
    });
    const released = new Set<unknown>();
    for (const o of owned) o.addEventListener("dispose", () => released.add(o));
    const lost = vi.fn();
    renderer.canvas.addEventListener("webglcontextlost", lost);

    renderer.dispose();
    expect(owned.filter((o) => !released.has(o))).toEqual([]);
    expect(gl.disposed).toBe(1);
    expect(gl.contextLost).toBe(true);
    expect(host.querySelector("canvas")).toBeNull();
    expect(observers.live()).toBe(0);
    const rendered = gl.renders;
    frames(5);
    expect(gl.renders).toBe(rendered);
    renderer.setView("front");
    click(renderer.canvas, screenOf(posOf(model, "b")));
    expect(onPick).not.toHaveBeenCalled();
    renderer.dispose();
    expect(gl.disposed).toBe(1);
  });

  it("a scene that fails to build gives its context back and leaves nothing in the page", () => {
    const host = sizedHost(WIDTH, HEIGHT);
    const removed = vi.spyOn(gl.domElement, "removeEventListener");
    vi.spyOn(gl, "setSize").mockImplementation(() => {
      throw new Error("no size");
    });
    expect(() => new NeuralSceneRenderer(host, { onPick: vi.fn() }, { createRenderer: () => gl })).toThrow("no size");
    expect(host.querySelector("canvas")).toBeNull();
    expect(observers.live()).toBe(0);
    expect(gl.disposed).toBe(1);
    expect(gl.contextLost).toBe(true);
    const gone = removed.mock.calls.map(([type]) => type);
    for (const type of ["pointerdown", "pointerup", "dblclick", "keydown"]) expect(gone).toContain(type);
  });

  it("does not force the loss of a context that is already lost", () => {
    const { renderer } = makeRenderer();
    const force = vi.spyOn(gl, "forceContextLoss");
    gl.contextLost = true;
    renderer.dispose();
    expect(force).not.toHaveBeenCalled();
  });
});
