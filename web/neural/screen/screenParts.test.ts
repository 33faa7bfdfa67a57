import { describe, expect, it } from "vitest";
import { normalizeSnapshot } from "../model/normalize";
import { edge, node, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import { AutoQuality } from "./autoQuality";
import { buildHeatmapGrid } from "./heatmapGrid";
import { envelopeLine } from "./NeuralRightPanel";
import { warningText } from "./DataWarnings";

const at = (minute: number) => new Date(Date.UTC(2026, 0, 1, 10, minute)).toISOString();
const cell = (nodeId: string, minute: number, count: number | null) => ({ nodeId, bucketStart: at(minute), bucketEnd: at(minute + 1), count });

describe("heatmap grid", () => {
  it("sums a region's nodes per bucket, keeps no data apart from zero, orders rows with the core first", () => {
    const model = normalizeSnapshot(
      snapshot({
        nodes: [node("k1", "knowledge"), node("k2", "knowledge"), node("t1", "tool"), node("c", "commander"), node("quiet", "skill")],
        heatmap: [cell("k1", 0, 2), cell("k2", 0, 3), cell("k1", 1, null), cell("t1", 1, 0), cell("c", 0, 9)],
      }),
    );
    const grid = buildHeatmapGrid(model);
    expect(grid.columns.map((c) => c.end)).toEqual([at(1), at(2)]);
    expect(grid.rows.map((r) => [r.region, r.cells])).toEqual([
      ["core", [9, null]],
      ["knowledge", [5, null]],
      ["tool", [null, 0]],
    ]);
  });

  it("shows the first 24 of 30 buckets and leaves the later cells out", () => {
    const model = normalizeSnapshot(snapshot({ nodes: [node("k1", "knowledge")], heatmap: Array.from({ length: 30 }, (_, i) => cell("k1", i, 1)) }));
    const grid = buildHeatmapGrid(model);
    expect(grid.columns).toHaveLength(24);
    expect(grid.rows[0].cells).toEqual(Array(24).fill(1));
    expect(grid.columns[0].label).toMatch(/^\d\d:\d\d$/);
  });

  it("labels buckets shorter than a minute with their seconds, so no two columns read alike", () => {
    const at50 = (s: number) => new Date(Date.UTC(2026, 0, 1, 9, 50) + s * 50_000).toISOString();
    const heatmap = Array.from({ length: 3 }, (_, s) => ({ nodeId: "k1", bucketStart: at50(s), bucketEnd: at50(s + 1), count: 1 }));
    const grid = buildHeatmapGrid(normalizeSnapshot(snapshot({ nodes: [node("k1", "knowledge")], heatmap })));
    const labels = grid.columns.map((c) => c.label);
    expect(new Set(labels).size).toBe(3);
    for (const label of labels) expect(label).toMatch(/^\d\d:\d\d:\d\d$/);
  });
});

describe("screen texts", () => {
  it.each([
    [["w1", "w2", "w3"], 1, "数据质量提示：w1；w2 等 3 条（已剔除：节点 1·边 0·无效脉冲 2）"],
    [["w1"], 0, "数据质量提示：w1（已剔除：节点 0·边 0·无效脉冲 0）"],
  ])("the warning bar of %j", (warnings, nodes, text) => {
    const model = { ...normalizeSnapshot(snapshot()), warnings, dropped: { nodes, edges: 0, pulses: nodes ? 2 : 0, heatCells: 0 } };
    expect(warningText(model)).toBe(text);
  });

  it("no warning bar for dropped heat cells alone", () => {
    const model = normalizeSnapshot(snapshot({ nodes: [node("a")], edges: [edge("e", "a", "a")], heatmap: [cell("gone", 0, 1)] }));
    expect(model.dropped.heatCells).toBe(1);
    expect(warningText(model)).toBeUndefined();
  });

  it.each([
    [
      { trace_id: "trace-0123456789abcdefXYZ", step_id: "s1", attempt: 2, phase: "failed", source_id: "a" },
      "trace trace-0123456789ab · step s1 · 第 2 次尝试 · 相位 failed · a → ?",
    ],
    [{ source_id: "", target_id: "b" }, "? → b"],
  ])("a log envelope's line %#", (envelope, line) => {
    expect(envelopeLine(envelope)).toBe(line);
  });
});

describe("automatic quality", () => {
  const run = (samples: (number | undefined)[]) => {
    const auto = new AutoQuality("auto");
    return samples.map((fps, i) => auto.check((i + 1) * 1000, fps));
  };

  it("drops to low after more than 5 s below 25 fps", () => {
    expect(run([24, 24, 24, 24, 24, 24, 24]).at(-1)).toBe("low");
    expect(run([24, 24, 24, 24, 24, 24]).at(-1)).toBe("auto");
  });

  it("a fast sample or none ends the low period, which starts again from the next slow one", () => {
    expect(run([24, 24, 24, 24, 30, 24, 24, 24, 24, 24, 24]).at(-1)).toBe("auto");
    expect(run([24, 24, 24, 24, undefined, 24, 24, 24, 24, 24, 24, 24]).at(-1)).toBe("low");
  });

  it("never climbs back, and a fixed quality is left alone", () => {
    expect(run([10, 10, 10, 10, 10, 10, 10, 60, 60]).at(-1)).toBe("low");
    expect(new AutoQuality("high").check(0, 1)).toBe("high");
  });
});
