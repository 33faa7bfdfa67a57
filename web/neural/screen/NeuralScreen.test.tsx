// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toViewModel } from "../model/adapter";
import { buildDemoViewModel } from "../../lib/neural-graph/demoData";
import type { NeuralSnapshot, NeuralViewModel } from "../../lib/neural-graph/schema";
import { edge, node, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import { NeuralViewV2 } from "../container/NeuralViewV2";
import type { Motion, NeuralPerfSample } from "../stage/renderer";
import { recordingFactories, type Made } from "../test-support/fakeRenderers";
import { withTestRoot } from "../test-support/reactRoot";

const view = withTestRoot();
const q = (selector: string) => view.container.querySelector(selector) as HTMLElement | null;
const all = (selector: string) => [...view.container.querySelectorAll<HTMLElement>(selector)];
const root = () => q('[data-testid="neural-view"]')!;

interface Shown {
  made: Made;
  onSelect: ReturnType<typeof vi.fn>;
  onEvidence: ReturnType<typeof vi.fn>;
  rerender(selected: string[]): void;
}

function show(data: NeuralViewModel, { motion = "full" as Motion, selected = [] as string[] } = {}): Shown {
  const made = recordingFactories();
  const onSelect = vi.fn();
  const onEvidence = vi.fn();
  const source = { start: (l: { onSnapshot(v: NeuralViewModel): void }) => l.onSnapshot(data), stop: () => undefined };
  const render = (ids: string[]) =>
    view.render(
      <NeuralViewV2
        source={source}
        selectedIds={ids}
        motion={motion}
        quality="auto"
        onSelect={onSelect}
        onEvidence={onEvidence}
        onCommandIntent={vi.fn()}
        stageFactories={made.factories}
      />,
    );
  render(selected);
  return { made, onSelect, onEvidence, rerender: render };
}

const live = (parts: Partial<NeuralSnapshot> = {}) => toViewModel(snapshot(parts));
const demo = () => buildDemoViewModel(0, "2026-10-26T10:00:00.000Z");
const sample = (fps: number, paced = false): NeuralPerfSample => ({
  fps,
  drawCalls: 8,
  triangles: 900,
  renderFrame: 1,
  livePulses: 0,
  seenEvents: 0,
  consumed: 0,
  droppedUnresolved: 0,
  stressInjected: 0,
  queueHighWater: 0,
  paced,
  at: 0,
});

let reducedMotion = false;

beforeEach(() => {
  reducedMotion = false;
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: reducedMotion && query.includes("reduce"), addEventListener() {}, removeEventListener() {} }));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("neural screen: header", () => {
  it("demo data shows the demo-stream badge in place of a freshness badge, and the demo banner", () => {
    show(demo());
    expect(q('[data-testid="mode-banner"]')?.textContent).toBe("◈ 演示数据 演示数据 · 不触发真实执行");
    expect(q(".orvn-demo-stream")?.textContent).toBe("◈ 演示流运行中（连接状态仅在实时模式呈现）");
    expect(q(".orvn-brand .orvn-fresh-live")).toBeNull();
    expect([root().dataset.mode, root().dataset.freshness]).toEqual(["demo", "live"]);
  });

  it("a replay reads its label once, with a glyph the installed fonts have", () => {
    show({ ...live(), mode: "replay" });
    const banner = q('[data-testid="mode-banner"]')?.textContent ?? "";
    expect(banner).toBe("↺ 历史回放 控制已禁用");
    expect(banner.split("历史回放")).toHaveLength(2);
  });

  it("live data shows its freshness and workspace; a stage without WebGL shows the fall-back badge", () => {
    show(live({ workspaceId: "ws-prod" }));
    expect(q('[data-testid="mode-banner"]')?.textContent).toBe("◉ 实时模式 实时 · ws-prod");
    expect(q(".orvn-brand .orvn-fresh-live")?.textContent).toBe("◉实时");
    expect(q('[data-testid="fallback-badge"]')).toBeNull();
    view.render(<div />);
    const made = recordingFactories({ webgl: false });
    const source = { start: (l: { onSnapshot(v: NeuralViewModel): void }) => l.onSnapshot(live()), stop: () => undefined };
    view.render(
      <NeuralViewV2
        source={source}
        selectedIds={[]}
        motion="full"
        quality="auto"
        onSelect={vi.fn()}
        onEvidence={vi.fn()}
        onCommandIntent={vi.fn()}
        stageFactories={made.factories}
      />,
    );
    expect(q('[data-testid="fallback-badge"]')?.textContent).toBe("已降级：2D 渲染");
  });

  it("metric cards: value and unit, unknown as 未知 with unknown coverage", () => {
    show(demo());
    const cards = all(".orvn-metric");
    expect(cards[0].textContent).toBe("执行中任务2项覆盖 100%");
    expect(cards[4].className).toBe("orvn-metric orvn-metric-unknown");
    expect(cards[4].textContent).toBe("真实模型调用未知覆盖度未知");
    expect(cards[4].title).toBe("真实模型调用｜口径：Live 接口未接通，未知｜尚未确认");
  });

  it.each([
    [false, "full", "orvn-motion-full"],
    [true, "full", "orvn-motion-reduced"],
    [true, "off", "orvn-motion-off"],
  ])("reduced motion %s with motion %s gives %s", (reduced, motion, cls) => {
    reducedMotion = reduced;
    show(demo(), { motion: motion as Motion });
    expect(root().classList.contains(cls)).toBe(true);
  });

  it("drops to low quality after more than 5 s below 25 fps, with the perf line", () => {
    vi.useFakeTimers();
    const { made } = show(demo());
    const scene = made.scenes[0];
    act(() => scene.callbacks.onPerf!(sample(24)));
    expect(q('[data-testid="perf-hud"]')?.textContent).toBe("24 FPS · 8 draw · 900 tri");
    act(() => void vi.advanceTimersByTime(6000));
    expect(root().classList.contains("orvn-quality-auto")).toBe(true);
    act(() => void vi.advanceTimersByTime(1000));
    expect(root().classList.contains("orvn-quality-low")).toBe(true);
    expect(scene.quality).toEqual({ motion: "full", quality: "low" });
  });

  it("keeps its quality while the stage draws few frames on purpose, nothing moving fast", () => {
    vi.useFakeTimers();
    const { made } = show(demo());
    const scene = made.scenes[0];
    act(() => scene.callbacks.onPerf!(sample(12, true)));
    act(() => void vi.advanceTimersByTime(10000));
    expect(root().classList.contains("orvn-quality-auto")).toBe(true);
    expect(scene.quality).toEqual({ motion: "full", quality: "auto" });
  });
});

describe("neural screen: panels", () => {
  it("lists six nodes of a region and counts the rest; an empty region says so", () => {
    show(live({ nodes: Array.from({ length: 7 }, (_, i) => node(`k${i}`, "knowledge", { state: "running" })) }));
    const knowledge = all(".orvn-region")[0];
    expect(knowledge.querySelector(".orvn-region-head")?.textContent).toBe("知识库7 项资产活跃 7");
    expect(knowledge.querySelectorAll(".orvn-node-row")).toHaveLength(6);
    expect(knowledge.querySelector(".orvn-node-more")?.textContent).toBe("另有 1 项，点击场景或在搜索中查看");
    expect(all(".orvn-region")[1].querySelector(".orvn-node-empty")?.textContent).toBe("未接入 · 数据来源未知");
  });

  it("the team lists its kinds; its evidence button looks the evidence up without picking the row", () => {
    const { onSelect, onEvidence } = show(
      live({ nodes: [node("agent:a", "agent", { evidence: { id: "ev-9", label: "运行记录" } }), node("tool:t", "tool"), node("human:h", "human")] }),
    );
    act(() => all(".orvn-tab")[1].click());
    expect(all(".orvn-team-row").map((r) => r.querySelector(".orvn-node-row-label")?.textContent)).toEqual(["agent:a", "human:h"]);
    const evidence = q(".orvn-team-row .orvn-ev-btn")!;
    expect(evidence.title).toBe("查看证据：运行记录");
    act(() => evidence.click());
    expect(onEvidence).toHaveBeenCalledWith("ev-9");
    expect(onSelect).not.toHaveBeenCalled();
    act(() => all(".orvn-team-row")[1].dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(onSelect).toHaveBeenCalledWith("node", "human:h");
  });

  it("heat cells of one region and bucket add up; no data and zero look apart", () => {
    const b = (m: number) => new Date(Date.UTC(2026, 0, 1, 9, m)).toISOString();
    show(
      live({
        nodes: [node("k1", "knowledge"), node("k2", "knowledge")],
        heatmap: [
          { nodeId: "k1", bucketStart: b(0), bucketEnd: b(5), count: 2 },
          { nodeId: "k2", bucketStart: b(0), bucketEnd: b(5), count: 3 },
          { nodeId: "k1", bucketStart: b(5), bucketEnd: b(10), count: null },
          { nodeId: "k1", bucketStart: b(10), bucketEnd: b(15), count: 0 },
        ],
      }),
    );
    const cells = all('[data-testid="heatmap"] tbody .orvn-heat-cell');
    expect(cells.map((c) => [c.className, c.textContent, c.getAttribute("aria-label")])).toEqual([
      ["orvn-heat-cell lv3", "5", "5 条事件"],
      ["orvn-heat-cell nodata", "", "无数据"],
      ["orvn-heat-cell lv0", "", "0 条事件"],
    ]);
    expect(cells[1].title).toBe("该时间窗未观测（无数据 ≠ 0）");
  });

  it("the report log, newest first, with the envelope line and the level word", () => {
    const s = live({
      logs: [
        { eventId: "l1", occurredAt: "2026-01-01T00:00:01Z", label: "旧", level: "info", evidence: null },
        {
          eventId: "l2",
          occurredAt: "2026-01-01T00:00:09Z",
          label: "新",
          level: "error",
          evidence: { id: "ev-l2", label: "证据 2" },
          envelope: { trace_id: "t1", step_id: "s1", attempt: 2, phase: "failed", source_id: "a" },
        },
      ],
    });
    const { onEvidence } = show(s);
    const logs = all('[data-testid="logs"] .orvn-log');
    expect(logs.map((l) => [l.className, l.querySelector(".orvn-log-label")?.textContent])).toEqual([
      ["orvn-log orvn-log-error", "新"],
      ["orvn-log orvn-log-info", "旧"],
    ]);
    expect(q('[data-testid="log-env-l2"]')?.textContent).toBe("trace t1 · step s1 · 第 2 次尝试 · 相位 failed · a → ?");
    expect(logs[0].querySelector(".orvn-log-level")?.textContent).toBe("错误");
    act(() => (logs[0].querySelector(".orvn-ev-btn") as HTMLElement).click());
    expect(onEvidence).toHaveBeenCalledWith("ev-l2");
  });
});

describe("neural screen: picks, drawer and aggregation", () => {
  const graph = () =>
    live({
      nodes: [node("agent:a", "agent", { label: "甲" }), node("tool:t", "tool", { label: "乙" }), node("knowledge:k", "knowledge", { label: "丙" })],
      edges: [edge("e1", "agent:a", "tool:t"), edge("e2", "knowledge:k", "agent:a", "retrieves")],
      pulses: Array.from({ length: 8 }, (_, i) => ({
        eventId: `p${i}`,
        edgeId: "e1",
        correlationId: "R",
        occurredAt: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
        kind: "execute",
      })),
    });

  it("a pick selects, opens the drawer on the node, lists its relations and picks an edge from there", () => {
    const { onSelect, rerender } = show(graph());
    act(() =>
      all(".orvn-region-list .orvn-node-row")
        .find((r) => r.textContent?.startsWith("甲"))!
        .click(),
    );
    expect(onSelect).toHaveBeenCalledWith("node", "agent:a");
    const drawer = q('[data-testid="detail-drawer"]')!;
    expect(drawer.querySelector("h3")?.textContent).toBe("智能体");
    expect(drawer.querySelector(".orvn-drawer-title")?.textContent).toBe("甲");
    expect([...drawer.querySelectorAll("h4")].map((h) => h.textContent)).toContain("相关关系（2）");
    expect([...drawer.querySelectorAll("button.orvn-rel-row")].map((r) => r.textContent)).toEqual(["→ 使用 乙", "← 检索 丙"]);
    rerender(["agent:a"]);
    act(() => (drawer.querySelector("button.orvn-rel-row") as HTMLElement).click());
    expect(onSelect).toHaveBeenLastCalledWith("edge", "e1");
    rerender(["e1"]);
    const edgeDrawer = q('[data-testid="detail-drawer"]')!;
    expect(edgeDrawer.querySelector("h3")?.textContent).toBe("关系 · 使用");
    expect(edgeDrawer.querySelector(".orvn-drawer-title")?.textContent).toBe("甲 → 乙");
    expect([...edgeDrawer.querySelectorAll(".orvn-drawer-related .orvn-mono")].map((e) => e.textContent)).toEqual(["p7", "p6", "p5", "p4", "p3", "p2"]);
  });

  it("an edge without pulses says there were no events", () => {
    show(graph(), { selected: ["e2"] });
    expect(q('[data-testid="detail-drawer"]')?.textContent).toContain("该边近期无事件（无事件不产生业务闪电）");
  });

  it("Escape lets go of the region focus first, then closes the drawer", () => {
    show(graph(), { selected: ["agent:a"] });
    act(() => all(".orvn-legend-item")[0].click());
    expect(q(".orvn-stage-region-tag")).not.toBeNull();
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect([q(".orvn-stage-region-tag"), q('[data-testid="detail-drawer"]') !== null]).toEqual([null, true]);
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(q('[data-testid="detail-drawer"]')).toBeNull();
  });

  it("three pulses of one run on one edge within 120 ms make one note, which lists their ids", () => {
    const t = (ms: number) => new Date(Date.UTC(2026, 0, 1) + ms).toISOString();
    show(
      live({
        nodes: [node("agent:a"), node("tool:t", "tool")],
        edges: [edge("e1", "agent:a", "tool:t")],
        pulses: [0, 100, 200].map((ms, i) => ({ eventId: `b${i}`, edgeId: "e1", correlationId: "run-77", occurredAt: t(ms), kind: "execute" })),
      }),
    );
    const toggle = q('[data-testid="agg-toggle"]')!;
    expect(toggle.textContent).toBe("⚡ 本次聚合 3 条事件（活动·run run-77）▸");
    expect(toggle.title).toBe("展开该组全部原始事件 ID（run run-77）");
    act(() => toggle.click());
    expect(q('[data-testid="agg-ids"]')?.textContent).toBe("b0b1b2");
    act(() => toggle.click());
    expect(q('[data-testid="agg-ids"]')).toBeNull();
  });

  it("the risk filter highlights the view model's high-risk nodes on the stage", () => {
    const data = demo();
    const { made } = show(data);
    act(() => q('[data-testid="risk-filter"]')!.click());
    expect(made.scenes[0].highlight).toEqual(["task-702"]);
    expect(q('[data-testid="risk-filter"]')?.getAttribute("aria-pressed")).toBe("true");
  });
});
