import { describe, expect, it } from "vitest";
import { nodePosition } from "./layout";
import { computeRegionStats, normalizeNode, normalizeSnapshot } from "./normalize";
import { deepFreeze } from "../test-support/deepFreeze";
import { edge, node, snapshot } from "../../lib/neural-graph/test-support/fixtures";

const normalize = (parts: Parameters<typeof snapshot>[0]) => normalizeSnapshot(deepFreeze(snapshot(parts)));

describe("normalizeNode", () => {
  it.each([
    [{ id: "n1", kind: "agent", label: "甲", state: "running" }, { kind: "agent", label: "甲", state: "running" }, []],
    [
      { id: "n2", kind: "robot", label: "乙", state: "dancing" },
      { kind: "task", label: "乙", state: "unknown" },
      ["节点「乙」类型 robot 未识别，已按未知类型降级显示", "节点「乙」状态 dancing 未识别，按未知处理"],
    ],
    [{ id: 7, kind: 3 }, { id: "7", kind: "task", label: "7", state: "unknown" }, ["节点「7」类型 3 未识别，已按未知类型降级显示"]],
    [{ kind: "agent" }, { id: "", label: "未命名" }, ["存在缺失 ID 的节点，已丢弃"]],
    [null, { id: "", kind: "task", label: "未命名" }, ["存在缺失 ID 的节点，已丢弃"]],
    [{ id: "n3" }, { kind: "task", state: "unknown", freshness: "unknown", projectId: null }, []],
  ])("%j", (raw, expected, warnings) => {
    const out: string[] = [];
    expect(normalizeNode(deepFreeze(raw), out)).toMatchObject(expected);
    expect(out).toEqual(warnings);
  });

  it("keeps evidence with a text id and labels it with the id when it has no label", () => {
    const warnings: string[] = [];
    const cases = [
      [
        { id: "ev-1", label: "凭证" },
        { id: "ev-1", label: "凭证" },
      ],
      [{ id: "ev-2" }, { id: "ev-2", label: "ev-2" }],
      [{ id: 5 }, null],
      ["ev-3", null],
    ] as const;
    for (const [evidence, expected] of cases) {
      expect(normalizeNode({ id: "n", evidence }, warnings).evidence).toEqual(expected);
    }
  });
});

describe("normalizeSnapshot", () => {
  it("draws a snapshot of another schema all the same, version warning first", () => {
    const model = normalize({ schemaVersion: "orvik.neural-view.v9", nodes: [node("a", "robot")] });
    expect(model.schemaMismatch).toBe(true);
    expect(model.warnings[0]).toBe("快照版本 orvik.neural-view.v9 与合同 orvik.neural-view.v1 不一致，按降级模式渲染");
    expect(model.nodes).toHaveLength(1);
    const missing = normalizeSnapshot({});
    expect(missing.warnings[0]).toBe("快照版本 undefined 与合同 orvik.neural-view.v1 不一致，按降级模式渲染");
    expect(normalize({}).schemaMismatch).toBe(false);
  });

  it("places kept nodes and drops repeated or id-less ones", () => {
    const model = normalize({
      nodes: [node("a"), node("a", "task"), { kind: "agent" } as never, node("b", "robot", { state: "zzz" })],
    });
    expect(model.nodes.map((n) => [n.id, n.kind, n.region, n.state])).toEqual([
      ["a", "agent", "agent", "idle"],
      ["b", "task", "task", "unknown"],
    ]);
    expect(model.nodes[0].pos).toEqual(nodePosition({ id: "a", kind: "agent" }));
    expect(model.dropped.nodes).toBe(2);
    expect(model.warnings).toEqual([
      "节点 ID「a」重复，仅保留首个",
      "存在缺失 ID 的节点，已丢弃",
      "节点「b」类型 robot 未识别，已按未知类型降级显示",
      "节点「b」状态 zzz 未识别，按未知处理",
    ]);
  });

  it("drops edges without id, repeated or dangling, and repairs unknown kinds", () => {
    const model = normalize({
      nodes: [node("a"), node("c")],
      edges: [
        edge("e1", "a", "c", "teleports"),
        edge("e1", "c", "a"),
        edge("e2", "a", "b"),
        { source: "a", target: "c" } as never,
        "junk" as never,
        edge("e3", "c", "a", "verifies"),
        edge("e2", "a", "c"),
      ],
    });
    expect(model.edges.map((e) => [e.id, e.kind])).toEqual([
      ["e1", "belongs_to"],
      ["e3", "verifies"],
    ]);
    expect(model.dropped.edges).toBe(5);
    expect(model.warnings).toEqual(["边 ID「e1」重复，仅保留首个", "边「e2」端点不在节点表中（a→b），已剔除", "边 ID「e2」重复，仅保留首个"]);
  });

  it("sorts pulses by time and keeps only those on kept edges", () => {
    const envelope = { run_key: "r" };
    const pulse = (eventId: unknown, edgeId: unknown, occurredAt: string, extra = {}) => ({
      eventId,
      edgeId,
      correlationId: "r",
      occurredAt,
      kind: "dispatch",
      ...extra,
    });
    const model = normalize({
      nodes: [node("a"), node("b")],
      edges: [edge("e1", "a", "b")],
      pulses: [
        pulse("p3", "e1", "2026-01-01T00:00:03Z", { kind: "sing", reversed: true }),
        pulse("p1", "e1", "2026-01-01T00:00:01Z"),
        pulse("p0", "e1", "not a time"),
        pulse("p1", "e1", "2026-01-01T00:00:02Z"),
        pulse("", "e1", "2026-01-01T00:00:02Z"),
        pulse("p4", "", "2026-01-01T00:00:04Z", { envelope }),
        pulse("p5", "", "2026-01-01T00:00:05Z"),
        pulse("p6", "e9", "2026-01-01T00:00:06Z", { envelope }),
      ] as never,
    });
    expect(model.pulses.map((p) => [p.eventId, p.kind, p.reversed ?? false])).toEqual([
      ["p0", "dispatch", false],
      ["p1", "dispatch", false],
      ["p3", "execute", true],
    ]);
    expect(model.dropped.pulses).toBe(4);
    expect(model.warnings).toEqual(["事件「p5」指向不存在的边，已丢弃（业务闪电只对应真实边）", "事件「p6」指向不存在的边，已丢弃（业务闪电只对应真实边）"]);
  });

  it("cleans metrics, heat cells and logs", () => {
    const metric = (id: unknown, coverage: unknown, value: unknown = 1) => ({ id, label: "m", value, unit: "项", basis: "b", coverage, confirmedAt: null });
    const model = normalize({
      nodes: [node("a")],
      metrics: [metric("m1", 1.7), metric("m2", -0.2), metric("m3", "x", "7"), metric(4, 0.5)] as never,
      heatmap: [
        { nodeId: "a", bucketStart: "s", bucketEnd: "e", count: "5" },
        { nodeId: "a", bucketStart: "s", bucketEnd: "e", count: 0 },
        { nodeId: "ghost", bucketStart: "s", bucketEnd: "e", count: 1 },
      ] as never,
      logs: [
        { eventId: "l1", occurredAt: "2026-01-01T00:00:01Z", label: "first", level: "warning", evidence: null },
        { eventId: "l2", occurredAt: "2026-01-01T00:00:03Z", level: "fatal", evidence: { id: "ev" } },
        { eventId: "l1", occurredAt: "2026-01-01T00:00:09Z", label: "again", level: "info", evidence: null },
        { occurredAt: "2026-01-01T00:00:09Z", label: "no id" },
      ] as never,
    });
    expect(model.metrics.map((m) => [m.id, m.coverage, m.value])).toEqual([
      ["m1", 1, 1],
      ["m2", 0, 1],
      ["m3", null, null],
    ]);
    expect(model.heatmap.map((c) => c.count)).toEqual([null, 0]);
    expect(model.dropped.heatCells).toBe(1);
    expect(model.logs.map((l) => [l.eventId, l.label, l.level])).toEqual([
      ["l2", "l2", "info"],
      ["l1", "first", "warning"],
    ]);
    expect(model.logs[0].evidence).toEqual({ id: "ev", label: "ev" });
  });

  it("reads missing or malformed lists as empty", () => {
    const model = normalizeSnapshot(deepFreeze({ schemaVersion: "orvik.neural-view.v1", nodes: "oops", edges: null }));
    expect(model).toMatchObject({ mode: "demo", freshness: "unknown", nodes: [], edges: [], pulses: [], logs: [] });
    expect(model.dropped).toEqual({ nodes: 0, edges: 0, pulses: 0, heatCells: 0 });
  });

  it("takes mode and freshness only from their vocabularies", () => {
    expect(normalize({ mode: "replay", freshness: "stale" })).toMatchObject({ mode: "replay", freshness: "stale" });
    expect(normalize({ mode: "mock", freshness: "fresh" })).toMatchObject({ mode: "demo", freshness: "unknown" });
  });
});

describe("computeRegionStats", () => {
  it("counts total, active and unknown nodes per region", () => {
    const stats = computeRegionStats([
      { region: "agent", state: "running" },
      { region: "agent", state: "queued" },
      { region: "agent", state: "waiting" },
      { region: "agent", state: "idle" },
      { region: "task", state: "unknown" },
      { region: "task", state: "failed" },
    ]);
    expect(stats.agent).toEqual({ total: 4, active: 3, unknown: 0 });
    expect(stats.task).toEqual({ total: 2, active: 0, unknown: 1 });
    expect(stats.core).toEqual({ total: 0, active: 0, unknown: 0 });
    expect(Object.keys(stats)).toHaveLength(9);
  });
});
