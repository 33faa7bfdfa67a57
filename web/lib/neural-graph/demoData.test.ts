import { describe, expect, it } from "vitest";
import { DEMO_EVENTS, buildDemoViewModel, demoEnvelopes, demoSignalKind, demoTime, demoViewSignals, replayViewModel } from "./demoData";
import { isNeuralSignal } from "./schema";

const T = "2026-10-26T09:59:00.000Z";

describe("demo events", () => {
  it.each([
    [0, [0, 1, 2, 3, 4, 5]],
    [1, [6, 7, 8, 9, 10, 11]],
    [4, [24, 25, 26, 0, 1, 2]],
  ])("tick %d shows events %j", (tick, rows) => {
    const envelopes = demoEnvelopes(tick, T);
    expect(envelopes.map((e) => e.kind)).toEqual(rows.map((r) => DEMO_EVENTS[r].kind));
    expect(envelopes.map((e) => e.seq)).toEqual(rows.map((_, r) => 6 * tick + r));
    expect(envelopes.every(isNeuralSignal)).toBe(true);
  });

  it("builds signal envelopes with ids, runs, traces, attempts and evidence", () => {
    const [first, second] = demoEnvelopes(1, T);
    expect(first).toMatchObject({
      event_id: "demo-fev-1-0-plan_frozen",
      run_key: "demo:run-701",
      trace_id: "run-701",
      step_id: "plan_frozen:0",
      phase: "completed",
      status: "ok",
      ts: T,
      tenant_id: "demo-tenant",
      evidence_id: "sha256:demo-10",
      mode: "demo",
    });
    expect(second).toMatchObject({ run_key: "demo:run-702", trace_id: "run-702", attempt: 1 });
    expect("evidence_id" in second).toBe(false);
    expect(demoEnvelopes(2, T)[3]).toMatchObject({ kind: "retry", attempt: 2, phase: "started", evidence_id: "sha256:demo-23" });
  });

  it.each([
    [14, "act_failed", "failed", "failure", "e18"],
    [24, "cleanup_pending", "blocked", "blocked", "e16"],
    [4, "retrieve_completed", "ok", "retrieve", "e05"],
    [11, "capability_resolved", "ok", "plugin_compose", "e09"],
    [23, "experience_draft_saved", "ok", "retrieve", "e10"],
  ])("event %d (%s) has status %s, view kind %s, on edge %s", (index, kind, status, viewKind, edgeId) => {
    const tick = Math.floor(index / 6);
    const r = index % 6;
    expect(demoEnvelopes(tick, T)[r]).toMatchObject({ kind, status });
    expect(demoViewSignals(tick, T)[r]).toMatchObject({ kind: viewKind, edgeId, outcome: status });
    expect("reversed" in demoViewSignals(tick, T)[r]).toBe(false);
  });

  it.each([
    ["cancel_acknowledged", "failure"],
    ["cleanup_started", "tool_exec"],
    ["verify_verdict", "verify"],
    ["anything_else", "tool_exec"],
  ])("demo kind %s reads as view kind %s", (kind, viewKind) => {
    expect(demoSignalKind(kind)).toBe(viewKind);
  });
});

describe("buildDemoViewModel", () => {
  it.each([
    [0, "medium", 4.2, 0],
    [1, "low", 5.2, 1],
    [2, "low", 6.2, 2],
    [5, "medium", 6.2, 1],
  ])("tick %d: risk %s, spent %d, blocked %d", (tick, risk, spent, blocked) => {
    const view = buildDemoViewModel(tick, T);
    expect(view.core.riskLevel).toBe(risk);
    expect(view.budget.spent).toBeCloseTo(spent, 12);
    expect(view.safety.blockedActions).toBe(blocked);
    expect(view.metrics.find((m) => m.id === "m-blocked")?.value).toBe(blocked);
    expect(view.watermark).toBe(`w-syn-${tick}`);
    expect(view.controls.targets).toEqual([{ id: "task-701", version: `v-syn-${tick}` }]);
  });

  it("has the fixed team of 19 nodes and 20 edges, all marked synthetic", () => {
    const view = buildDemoViewModel(0, T);
    expect(view).toMatchObject({ schemaVersion: "orvik.neural-view.v2.b", mode: "mock", asOf: T });
    expect(view.nodes).toHaveLength(19);
    expect(view.edges).toHaveLength(20);
    expect(view.edges.every((e) => e.kind === "uses")).toBe(true);
    const ids = new Set(view.nodes.map((n) => n.id));
    expect(view.edges.every((e) => ids.has(e.source) && ids.has(e.target))).toBe(true);
    expect(view.nodes.find((n) => n.id === "core-01")).toMatchObject({ projectId: null, risk: "low" });
    expect(view.nodes.find((n) => n.id === "task-702")).toMatchObject({ risk: "high", state: "blocked", projectId: "proj-alpha" });
    expect(view.nodes.find((n) => n.id === "core-01")?.evidenceChain?.[0]).toEqual({ at: T, label: "运行快照（合成）", ref: "syn-core-snapshot" });
    expect(view.nodes.find((n) => n.id === "plug-302")?.timeline?.[1]).toEqual({ at: demoTime(-180), label: "等待人工决策恢复", level: "warning" });
    const provs = [view.core.prov, view.budget.prov, view.safety.prov, ...view.nodes.map((n) => n.prov), ...view.signals.map((s) => s.prov)];
    expect(provs.every((p) => p.source === "synthetic" && p.confidence === 0.4 && p.observedAt === T)).toBe(true);
  });

  it.each([
    [0, 3, 0, null],
    [1, 0, 0, 1],
    [0, 0, 0, 0],
    [7, 11, 7, null],
    [7, 11, 2, 2],
    [2, 5, 1, 8],
  ])("heat cell of node %d, bucket %d at tick %d is %s", (i, s, tick, count) => {
    const cell = buildDemoViewModel(tick, T).heatmap[i * 12 + s];
    expect(cell.count).toBe(count);
    expect(cell.bucketStart).toBe(demoTime(-600 + 50 * s));
    expect(cell.bucketEnd).toBe(demoTime(-550 + 50 * s));
  });

  it("logs the first three signals and three scripted entries", () => {
    const logs = buildDemoViewModel(1, T).logs;
    expect(logs.map((l) => [l.eventId, l.level, l.occurredAt])).toEqual([
      ["demo-fev-1-0-plan_frozen", "info", T],
      ["demo-fev-1-1-plan_frozen", "info", T],
      ["demo-fev-1-2-dispatch", "info", T],
      ["syn-log-1-1", "warning", T],
      ["syn-log-1-2", "info", demoTime(-30)],
      ["syn-log-1-3", "error", demoTime(-80)],
    ]);
    expect(logs[0]).toMatchObject({
      label: "[演示] 计划冻结：能力版本与判据钉版",
      evidence: { id: "sha256:demo-10", label: "演示证据（plan_frozen）" },
    });
    expect(logs[0].envelope).toMatchObject({ event_id: "demo-fev-1-0-plan_frozen" });
    expect(logs[1].evidence).toBeNull();
    expect(logs[3]).toMatchObject({ label: "高危操作等待人工审批（任务-702）", evidence: { id: "syn-t702", label: "审批队列（合成）" } });
    expect(buildDemoViewModel(2, T).logs[2]).toMatchObject({ eventId: "demo-fev-2-2-act_failed", level: "error" });
    expect(buildDemoViewModel(4, T).logs[0]).toMatchObject({ eventId: "demo-fev-4-0-cleanup_pending", level: "warning" });
  });
});

describe("replayViewModel", () => {
  it.each([
    [0, 0, "2026-10-26T10:00:00.000Z"],
    [1, 0, "2026-10-26T09:59:59.000Z"],
    [2, 1, "2026-10-26T09:59:58.000Z"],
    [13, 6, "2026-10-26T09:59:47.000Z"],
    [14, 0, "2026-10-26T09:59:46.000Z"],
  ])("cursor %d is variant %d stamped %s", (cursor, variant, stamp) => {
    const view = replayViewModel(cursor);
    expect(view.mode).toBe("replay");
    expect(view.asOf).toBe(stamp);
    expect(view.watermark).toBe(`w-syn-${variant}`);
  });

  it("allows no control command and marks nodes as recorded", () => {
    const view = replayViewModel();
    expect(view.controls).toEqual({ allowed: [], targets: [], disabledReason: "回放模式：不允许发送真实控制命令" });
    expect(view.nodes.every((n) => n.prov.mode === "replay" && n.prov.source === "recorded" && n.prov.freshness === "live")).toBe(true);
    expect(view.core.prov).toMatchObject({ mode: "mock", source: "synthetic" });
  });
});
