// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { NeuralRenderModel } from "../model/renderModel";
import { recordingFactories, type Made } from "../test-support/fakeRenderers";
import { edge, node, pulse, renderModel, sizedHost } from "../test-support/fakes";
import { DEBUG_EVENT } from "./debugSettings";
import { MINIMIZE_EVENT, NOTICE_CONTEXT_LOST, NOTICE_NO_WEBGL, REVOKE_EVENT, StageHost, type StageInputs, type StageStatus } from "./stageHost";

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = "";
  delete window.__neuralDebug;
  window.history.replaceState({}, "", "/");
});

const graph = (pulses: Record<string, unknown>[] = [], freshness = "live") =>
  renderModel({
    nodes: [node("a", "agent"), node("b", "knowledge"), node("c", "knowledge")],
    edges: [edge("ab", "a", "b"), edge("bc", "b", "c")],
    pulses,
    freshness,
  });

const inputs = (model: NeuralRenderModel, extra: Partial<StageInputs> = {}): StageInputs => ({
  model,
  selectedIds: [],
  motion: "full",
  quality: "auto",
  ...extra,
});

function mountStage(made: Made, first: StageInputs = inputs(graph())) {
  const statuses: StageStatus[] = [];
  const modes: string[] = [];
  const onPick = vi.fn();
  const host = sizedHost();
  const stage = new StageHost(host, first, { onPick, onModeChange: (m) => modes.push(m), onStatus: (s) => statuses.push(s) }, made.factories);
  stage.mount();
  return { stage, host, statuses, modes, onPick, status: () => statuses[statuses.length - 1] };
}

const loseContext = (made: Made) => {
  const e = new Event("webglcontextlost", { cancelable: true });
  made.scenes[0].canvas.dispatchEvent(e);
  return e;
};

describe("stage: choosing the renderer", () => {
  it.each([
    { name: "WebGL", probe: { webgl: true }, mode: "webgl", notice: null, scenes: 1, canvases: 0 },
    { name: "no WebGL", probe: { webgl: false }, mode: "canvas2d", notice: NOTICE_NO_WEBGL, scenes: 0, canvases: 1 },
    { name: "a scene that cannot be built", probe: { scene: false }, mode: "canvas2d", notice: NOTICE_NO_WEBGL, scenes: 0, canvases: 1 },
    { name: "no WebGL and no 2D", probe: { webgl: false, canvas: false }, mode: "list", notice: NOTICE_NO_WEBGL, scenes: 0, canvases: 0 },
    { name: "neither renderer", probe: { scene: false, canvas: false }, mode: "list", notice: NOTICE_NO_WEBGL, scenes: 0, canvases: 0 },
  ])("$name: $mode", ({ probe, mode, notice, scenes, canvases }) => {
    const made = recordingFactories(probe);
    const { stage, modes, status } = mountStage(made);
    expect(modes).toEqual([mode]);
    expect(status()).toEqual({ mode, notice, banner: "" });
    expect(stage.mode).toBe(mode);
    expect(made.scenes.length).toBe(scenes);
    expect(made.canvases.length).toBe(canvases);
    const current = made.scenes[0] ?? made.canvases[0];
    if (current) {
      expect(current.running).toBe(true);
      expect(current.calls.slice(0, 4)).toEqual(["setModel", "setSelected", "setRegionHighlight", "setQuality:full/auto"]);
    }
    expect(stage.getStats().nodes).toBe(current ? 3 : 0);
  });
});

describe("stage: context loss", () => {
  it("drops to 2D with what the scene showed, and stays there until the context is restored", () => {
    const made = recordingFactories();
    const first = inputs(graph([pulse("p1", "ab")]), { selectedIds: ["a"], regionFocus: "knowledge", motion: "reduced" });
    const { stage, modes, status } = mountStage(made, first);
    const event = loseContext(made);
    expect(event.defaultPrevented).toBe(true);
    expect(made.scenes[0].disposed).toBe(true);
    const canvas = made.canvases[0];
    expect(canvas.model).toBe(first.model);
    expect(canvas.selected).toEqual(["a"]);
    expect(canvas.highlight).toEqual(["b", "c"]);
    expect(canvas.quality).toEqual({ motion: "reduced", quality: "auto" });
    // the pulse was drawn before the loss; it is not drawn again
    expect(canvas.ingested).toEqual([]);
    expect(modes).toEqual(["webgl", "canvas2d"]);
    expect(status()).toMatchObject({ mode: "canvas2d", notice: NOTICE_CONTEXT_LOST });
    stage.update(inputs(graph([pulse("p1", "ab"), pulse("p2", "bc")])));
    expect(canvas.ingested).toEqual(["p2"]);
    expect(made.scenes.length).toBe(1);
    // 3D-only operations and page hooks do nothing on the 2D renderer
    stage.setView("top");
    window.dispatchEvent(new CustomEvent(REVOKE_EVENT, { detail: { runKey: "r1" } }));
    window.__neuralDebug = { stress: { eventsPerSec: 10 } };
    window.dispatchEvent(new Event(DEBUG_EVENT));
    expect(status().banner).toBe("");
    expect(canvas.calls.filter((c) => c.startsWith("setView"))).toEqual([]);
  });

  it("restored, gives the lost canvas's context back and goes back to 3D with what the 2D renderer showed", () => {
    const made = recordingFactories();
    const first = inputs(graph([pulse("p1", "ab")]), { selectedIds: ["a"], regionFocus: "knowledge", motion: "reduced" });
    const { stage, modes, status } = mountStage(made, first);
    loseContext(made);
    stage.update(inputs(graph([pulse("p1", "ab"), pulse("p2", "bc")]), { selectedIds: ["b"] }));
    const lost = made.scenes[0].canvas;
    const loseRestored = vi.fn();
    const getContext = vi
      .spyOn(lost, "getContext")
      .mockImplementation(((kind: string) =>
        kind === "webgl2" ? { isContextLost: () => false, getExtension: () => ({ loseContext: loseRestored }) } : null) as typeof lost.getContext);
    lost.dispatchEvent(new Event("webglcontextrestored"));
    expect(loseRestored).toHaveBeenCalledTimes(1);
    expect(made.canvases[0].disposed).toBe(true);
    expect(made.scenes.length).toBe(2);
    const scene = made.scenes[1];
    expect(scene.running).toBe(true);
    expect(scene.model?.pulses.map((p) => p.eventId)).toEqual(["p1", "p2"]);
    expect(scene.selected).toEqual(["b"]);
    expect(scene.highlight).toEqual([]);
    expect(scene.quality).toEqual({ motion: "full", quality: "auto" });
    // what was drawn before is not drawn again; what comes now is
    expect(scene.ingested).toEqual([]);
    stage.update(inputs(graph([pulse("p2", "bc"), pulse("p3", "ab")])));
    expect(scene.ingested).toEqual(["p3"]);
    expect(modes).toEqual(["webgl", "canvas2d", "webgl"]);
    expect(status()).toEqual({ mode: "webgl", notice: null, banner: "" });
    stage.setView("top");
    expect(scene.calls).toContain("setView:top");
    // the old canvas is no longer watched; the new one is
    lost.dispatchEvent(new Event("webglcontextrestored"));
    expect(made.scenes.length).toBe(2);
    getContext.mockRestore();
    const again = new Event("webglcontextlost", { cancelable: true });
    scene.canvas.dispatchEvent(again);
    expect(again.defaultPrevented).toBe(true);
    expect(modes).toEqual(["webgl", "canvas2d", "webgl", "canvas2d"]);
  });

  it("leaves the lost canvas alone once unmounted", () => {
    const made = recordingFactories();
    const { stage } = mountStage(made);
    loseContext(made);
    stage.dispose();
    made.scenes[0].canvas.dispatchEvent(new Event("webglcontextrestored"));
    expect(made.scenes.length).toBe(1);
  });

  it("drops to the list when 2D cannot be built either", () => {
    const made = recordingFactories({ canvas: false });
    const { modes } = mountStage(made);
    loseContext(made);
    expect(modes).toEqual(["webgl", "list"]);
  });
});

describe("stage: feeding the renderer", () => {
  it("hands over each pulse once, even when the same snapshot comes twice", () => {
    const made = recordingFactories();
    const { stage } = mountStage(made, inputs(graph([pulse("p1", "ab")])));
    stage.update(inputs(graph([pulse("p1", "ab")])));
    stage.update(inputs(graph([pulse("p1", "ab"), pulse("p2", "ab")])));
    expect(made.scenes[0].ingested).toEqual(["p1", "p2"]);
  });

  it("keeps only the current snapshot's ids once it has seen 20,000", () => {
    const made = recordingFactories();
    const { stage } = mountStage(made, inputs(graph([pulse("old", "ab")])));
    const batch = (from: number) => Array.from({ length: 5000 }, (_, i) => pulse(`p${from + i}`, "ab"));
    for (let k = 0; k < 4; k++) stage.update(inputs(graph(batch(k * 5000))));
    expect(made.scenes[0].ingested.length).toBe(20001);
    // "old" was forgotten with the reset and counts as new again
    stage.update(inputs(graph([pulse("old", "ab"), pulse("p19999", "ab")])));
    expect(made.scenes[0].ingested.slice(-1)).toEqual(["old"]);
  });

  it("does not re-feed what did not change", () => {
    const made = recordingFactories();
    const first = inputs(graph(), { selectedIds: ["a"] });
    const { stage } = mountStage(made, first);
    const scene = made.scenes[0];
    const before = scene.calls.length;
    stage.update({ ...first, selectedIds: ["a"] });
    expect(scene.calls.length).toBe(before);
    stage.update({ ...first, selectedIds: ["b"], quality: "low" });
    expect(scene.calls.slice(before)).toEqual(["setSelected", "setQuality:full/low"]);
  });

  it.each([
    { name: "explicit ids", extra: { highlightIds: ["a"], regionFocus: "knowledge" as const }, highlight: ["a"] },
    { name: "a focused region", extra: { regionFocus: "knowledge" as const }, highlight: ["b", "c"] },
    { name: "nothing", extra: {}, highlight: [] },
  ])("highlights $name", ({ extra, highlight }) => {
    const made = recordingFactories();
    mountStage(made, inputs(graph(), extra));
    expect(made.scenes[0].highlight).toEqual(highlight);
  });
});

describe("stage: page events", () => {
  it("pauses while hidden or minimised and resumes only when neither", () => {
    const made = recordingFactories();
    mountStage(made);
    const scene = made.scenes[0];
    const hidden = vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(scene.running).toBe(false);
    window.dispatchEvent(new CustomEvent(MINIMIZE_EVENT, { detail: { minimized: true } }));
    hidden.mockReturnValue(false);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(scene.running).toBe(false);
    for (let i = 0; i < 5; i++) window.dispatchEvent(new CustomEvent(MINIMIZE_EVENT, { detail: { minimized: false } }));
    expect(scene.running).toBe(true);
  });

  it("does not queue the pulses of a paused time for the return", () => {
    const made = recordingFactories();
    const { stage } = mountStage(made);
    window.dispatchEvent(new CustomEvent(MINIMIZE_EVENT, { detail: { minimized: true } }));
    stage.update(inputs(graph([pulse("while-away", "ab")])));
    window.dispatchEvent(new CustomEvent(MINIMIZE_EVENT, { detail: { minimized: false } }));
    stage.update(inputs(graph([pulse("while-away", "ab"), pulse("after", "ab")])));
    expect(made.scenes[0].ingested).toEqual(["after"]);
  });

  it("clears a revoked run's pulses in the 3D renderer", () => {
    const made = recordingFactories();
    mountStage(made);
    for (const detail of [{ runKey: "r1" }, { runKey: "" }, { runKey: 5 }, null]) window.dispatchEvent(new CustomEvent(REVOKE_EVENT, { detail }));
    expect(made.scenes[0].cleared).toEqual(["r1"]);
  });

  it("releases the renderer and every listener when disposed", () => {
    const made = recordingFactories();
    const { stage, host } = mountStage(made);
    const scene = made.scenes[0];
    stage.dispose();
    expect(scene.disposed).toBe(true);
    expect(host.children.length).toBe(0);
    scene.running = true;
    vi.spyOn(document, "hidden", "get").mockReturnValue(true);
    document.dispatchEvent(new Event("visibilitychange"));
    window.dispatchEvent(new CustomEvent(REVOKE_EVENT, { detail: { runKey: "r1" } }));
    expect(scene.running).toBe(true);
    expect(scene.cleared).toEqual([]);
    expect(loseContext(made).defaultPrevented).toBe(false);
    expect(made.canvases.length).toBe(0);
  });

  it("leaves nothing alive after many mounts", () => {
    const made = recordingFactories();
    for (let i = 0; i < 30; i++) mountStage(made).stage.dispose();
    expect(made.scenes.length).toBe(30);
    expect(made.live()).toBe(0);
  });
});

describe("stage: debug hooks", () => {
  it("applies shell and decor at mount, quality and stress only on a change", () => {
    window.__neuralDebug = { shell: false, decor: false, quality: "low", stress: { eventsPerSec: 5 } };
    const made = recordingFactories();
    const { status } = mountStage(made);
    const scene = made.scenes[0];
    expect([scene.shell, scene.decor, scene.stress]).toEqual([false, false, undefined]);
    window.dispatchEvent(new Event(DEBUG_EVENT));
    expect(scene.quality).toEqual({ motion: "full", quality: "low" });
    expect(scene.stress?.eventsPerSec).toBe(5);
    expect(status().banner).toBe("⚠ 合成压力注入中：5 事件/秒（基准数据，非业务）");
    window.__neuralDebug = { stress: { eventsPerSec: 0 } };
    window.dispatchEvent(new Event(DEBUG_EVENT));
    expect(scene.stress).toBeUndefined();
    expect(status().banner).toBe("");
  });

  it.each([
    { query: "", banner: undefined },
    { query: "?stress=abc", banner: undefined },
    { query: "?stress=0&benchNodes=300", banner: undefined },
    { query: "?stress=50", banner: "⚠ 合成压力注入中：50 事件/秒（基准数据，非业务）" },
    {
      query: "?stress=200&benchNodes=3000",
      banner: "⚠ 合成压力注入中：200 事件/秒 · 合成业务拓扑 3000 节点/8192 边（请求 3000 节点/9000 边，已按渲染上限截取）（基准数据，非业务）",
    },
    {
      query: "?stress=200&benchNodes=3000&benchEdges=x",
      banner: "⚠ 合成压力注入中：200 事件/秒 · 合成业务拓扑 3000 节点/8192 边（请求 3000 节点/9000 边，已按渲染上限截取）（基准数据，非业务）",
    },
    {
      query: "?stress=1000&benchNodes=10000&benchEdges=50000",
      banner: "⚠ 合成压力注入中：1000 事件/秒 · 合成业务拓扑 4096 节点/8192 边（请求 10000 节点/50000 边，已按渲染上限截取）（基准数据，非业务）",
    },
    { query: "?stress=100&benchNodes=4096&benchEdges=8192", banner: "⚠ 合成压力注入中：100 事件/秒 · 合成业务拓扑 4096 节点/8192 边（基准数据，非业务）" },
  ])("page query $query", ({ query, banner }) => {
    window.history.replaceState({}, "", `/${query}`);
    window.__neuralDebug = { decor: false };
    const made = recordingFactories();
    const { status } = mountStage(made);
    expect(status().banner).toBe(banner ?? "");
    expect(made.scenes[0].stress !== undefined).toBe(banner !== undefined);
    if (banner) expect(window.__neuralDebug).toMatchObject({ decor: false, stress: { eventsPerSec: Number(new URLSearchParams(query).get("stress")) } });
  });

  it("ignores debug settings while the 2D renderer is current", () => {
    window.history.replaceState({}, "", "/?stress=50");
    const made = recordingFactories({ webgl: false });
    const { status } = mountStage(made);
    expect(status().banner).toBe("");
  });
});
