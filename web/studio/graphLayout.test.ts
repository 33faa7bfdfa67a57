// Where the graph puts bricks and what it marks on them.
import { describe, expect, it } from "vitest";
import { buildFixtureCatalog } from "../lib/capabilities/capabilityFixture";
import { analyzeCatalog } from "../lib/capabilities/catalogGraph";
import { edgePath, GRAPH_HEIGHT, layoutGraph, nodeFlag, nodeName, type NodeMark } from "./graphLayout";

describe("layoutGraph over the demo catalog", () => {
  const graph = analyzeCatalog(buildFixtureCatalog());
  const layout = layoutGraph(graph);

  it("puts each layer on its row, sorted by kind then id, and sizes the picture to the widest row", () => {
    const row = (y: number) => [...layout.positions].filter(([, p]) => p.y === y).map(([id, p]) => [id, p.x]);
    expect(row(136)).toEqual([
      ["comp-collector", 60],
      ["comp-identity", 290],
      ["comp-member", 520],
      ["comp-rag", 750],
    ]);
    expect(row(232).map(([id]) => id)).toEqual([
      "exp-sse",
      "kb-ops",
      "plug-fetch",
      "plug-loop-a",
      "plug-loop-b",
      "plug-ocr",
      "plug-pay",
      "skill-loop",
      "skill-review",
      "skill-scrape",
    ]);
    expect(row(328).map(([id]) => id)).toEqual(["agent-scout", "model-ds", "model-local", "tool-cli", "tool-runner", "verifier-goal"]);
    expect(layout.width).toBe(60 + (60 + 9 * 230) + 230);
    expect(GRAPH_HEIGHT).toBe(444);
  });

  it("flags the bricks every issue names", () => {
    expect([...layout.flagged].sort()).toEqual(["comp-collector", "comp-member", "plug-fetch", "plug-loop-a", "plug-loop-b", "plug-member-center", "skill-loop"]);
    expect(layout.issuesOf.get("plug-loop-a")?.map((i) => i.kind)).toEqual(["circular"]);
    expect(layout.issuesOf.get("comp-member")?.map((i) => i.kind)).toEqual(["missing"]);
  });

  it("draws an edge from the middle of its source box to just above its target box", () => {
    expect(edgePath({ x: 60, y: 136 }, { x: 290, y: 232 })).toBe("M 146 152 C 146 182, 376 202, 376 226");
  });
});

describe("nodeFlag", () => {
  it.each<[NodeMark[], string]>([
    [["missing", "conflict", "unverified", "cycle"], "⟳"],
    [["missing", "conflict", "unverified"], "✕"],
    [["conflict", "unverified"], "≠"],
    [["unverified"], "?"],
    [[], ""],
  ])("%j → %j", (marks, flag) => {
    expect(nodeFlag(marks)).toBe(flag);
  });
});

describe("nodeName", () => {
  it.each<[string, string]>([
    // Latin letters are narrower than Han characters: a short mixed name shows whole
    ["本地 qwen2.5:7b", "本地 qwen2.5:7b"],
    ["GoalVerifier 独立验收", "GoalVerifier 独立验收"],
    ["检索增强组件", "检索增强组件"],
    // what does not fit the box is cut with an ellipsis, never in the middle of nowhere
    ["一二三四五六七八九十十一十二十三", "一二三四五六七八九十十…"],
    ["plugin-with-a-rather-long-latin-name", "plugin-with-a-rathe…"],
  ])("%j → %j", (name, shown) => {
    expect(nodeName(name)).toBe(shown);
  });
});
