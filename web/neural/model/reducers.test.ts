import { afterEach, describe, expect, it, vi } from "vitest";
import { SignalDedupeWindow } from "./dedupe";
import { LOG_CAP, PULSE_CAP, applyFrame, applySignal, isCatchup } from "./reducers";
import type { LogEntry, NeuralSnapshot, SnapshotPulse } from "../../lib/neural-graph/schema";
import { deepFreeze } from "../test-support/deepFreeze";
import { edge, minimalSignal, node, signal, snapshot } from "../../lib/neural-graph/test-support/fixtures";

const pulse = (eventId: string, extra: Partial<SnapshotPulse> = {}): SnapshotPulse => ({
  eventId,
  edgeId: "e1",
  correlationId: "",
  occurredAt: "2026-01-01T00:00:00.000Z",
  kind: "execute",
  ...extra,
});
const log = (eventId: string, extra: Partial<LogEntry> = {}): LogEntry => ({
  eventId,
  occurredAt: "2026-01-01T00:00:00.000Z",
  label: eventId,
  level: "info",
  evidence: null,
  ...extra,
});

const graph = () =>
  snapshot({
    nodes: [node("a"), node("b"), node("task:R", "task")],
    edges: [edge("e1", "a", "b"), edge("e2", "a", "task:R"), edge("e3", "task:R", "b")],
    controls: {
      allowed: ["cancel"],
      targets: [
        { id: "task:R", version: "7" },
        { id: "task:S", version: "2" },
      ],
      disabledReason: null,
    },
  });

describe("applySignal", () => {
  it("adds a pulse on the resolved edge and a log entry first, leaving the input untouched", () => {
    const before = deepFreeze(graph());
    const s = signal({ event_id: "x1", source_id: "b", target_id: "a", kind: "dispatch", summary: "派发" });
    const result = applySignal(before, s, false);
    expect(result.unresolved).toBe(false);
    expect(result.model.pulses).toEqual([{ ...pulse("x1", { kind: "dispatch", occurredAt: s.ts }), reversed: true, envelope: s }]);
    expect(result.model.logs[0]).toEqual({ eventId: "x1", occurredAt: s.ts, label: "派发", level: "info", evidence: null, envelope: s });
    expect(before.pulses).toEqual([]);
    expect(before.logs).toEqual([]);
    expect(result.model.nodes).toBe(before.nodes);
  });

  it("resolves against the snapshot's lists as they are at each call", () => {
    const before = graph();
    const toNew = signal({ event_id: "x2", source_id: "a", target_id: "late" });
    expect(applySignal(before, toNew, false).unresolved).toBe(true);
    before.nodes.push(node("late"));
    before.edges.push(edge("e-late", "late", "a"));
    const result = applySignal(before, toNew, false);
    expect(result.unresolved).toBe(false);
    expect(result.model.pulses.at(-1)).toMatchObject({ edgeId: "e-late", reversed: true });
  });

  it("keeps an unresolved pulse without an edge", () => {
    const result = applySignal(deepFreeze(graph()), signal({ source_id: "zzz", target_id: "yyy" }), false);
    expect(result.unresolved).toBe(true);
    expect(result.model.pulses[0].edgeId).toBe("");
  });

  it("only logs an old signal", () => {
    const before = deepFreeze(snapshot({ ...graph(), pulses: [pulse("old")] }));
    const result = applySignal(before, signal({ source_id: "a", target_id: "b" }), true);
    expect(result.model.pulses).toBe(before.pulses);
    expect(result.model.logs.map((l) => l.eventId)).toEqual(["ev-1"]);
    expect(result.unresolved).toBeUndefined();
  });

  it.each([
    ["pulse", false],
    ["log", true],
  ])("the newest %s pushes out the oldest at the cap", (_what, catchup) => {
    const before = deepFreeze(
      snapshot({
        ...graph(),
        pulses: Array.from({ length: PULSE_CAP }, (_, i) => pulse(`p${i}`)),
        logs: Array.from({ length: LOG_CAP }, (_, i) => log(`l${i}`)),
      }),
    );
    const { model } = applySignal(before, signal({ event_id: "new", source_id: "a", target_id: "b" }), catchup);
    expect(model.logs).toHaveLength(LOG_CAP);
    expect(model.logs[0].eventId).toBe("new");
    expect(model.logs[LOG_CAP - 1].eventId).toBe(`l${LOG_CAP - 2}`);
    expect(model.pulses).toHaveLength(PULSE_CAP);
    if (!catchup) {
      expect(model.pulses[0].eventId).toBe("p1");
      expect(model.pulses[PULSE_CAP - 1].eventId).toBe("new");
    }
  });

  it("takes a revoked run's task, edges, pulses, logs and control target off the snapshot", () => {
    const before = deepFreeze(
      snapshot({
        ...graph(),
        pulses: [
          pulse("p-env", { envelope: { run_key: "R" } }),
          pulse("p-corr", { correlationId: "R" }),
          pulse("p-other", { envelope: { run_key: "S" }, correlationId: "R" }),
          pulse("p-free"),
        ],
        logs: [log("l-r", { envelope: { run_key: "R" } }), log("l-s", { envelope: { run_key: "S" } }), log("l-plain")],
      }),
    );
    const s = signal({ kind: "permission_revoked", run_key: "R", event_id: "rv-1", ts: "2026-01-02T00:00:00.000Z" });
    const result = applySignal(before, s, false);
    expect(result.revokedRunKey).toBe("R");
    expect(result.revokedCleared).toEqual({ pulses: 2, logs: 1 });
    expect(result.model.nodes.map((n) => n.id)).toEqual(["a", "b"]);
    expect(result.model.edges.map((e) => e.id)).toEqual(["e1"]);
    expect(result.model.pulses.map((p) => p.eventId)).toEqual(["p-other", "p-free"]);
    expect(result.model.controls.targets).toEqual([{ id: "task:S", version: "2" }]);
    expect(result.model.controls.allowed).toEqual(["cancel"]);
    expect(result.model.logs).toEqual([
      {
        eventId: "v3-revoked:R:rv-1",
        occurredAt: s.ts,
        label: "权限已撤销：run R 数据下线（清除旧脉冲 2 条/旧日志 1 条）",
        level: "error",
        evidence: null,
      },
      log("l-s", { envelope: { run_key: "S" } }),
      log("l-plain"),
    ]);
  });

  it("treats a revocation without a run as an ordinary signal", () => {
    const result = applySignal(deepFreeze(graph()), signal({ kind: "permission_revoked", run_key: "" }), false);
    expect(result.revokedRunKey).toBeUndefined();
    expect(result.model.pulses[0].kind).toBe("error");
  });

  it("reduces a signal that carries only the guarded fields", () => {
    const result = applySignal(deepFreeze(graph()), deepFreeze(minimalSignal()), false);
    expect(result.unresolved).toBe(true);
    expect(result.model.logs[0]).toMatchObject({ label: "act_completed", level: "info", evidence: null });
    expect(result.model.pulses[0]).toMatchObject({ kind: "execute", correlationId: "", edgeId: "" });
  });

  it("does not crash on a snapshot without lists or controls", () => {
    const bare = deepFreeze({ schemaVersion: "orvik.neural-view.v1" } as unknown as NeuralSnapshot);
    const added = applySignal(bare, signal({ source_id: "a", target_id: "b", run_key: "R" }), false);
    expect(added.model.pulses).toHaveLength(1);
    expect(added.model.logs).toHaveLength(1);
    const revoked = applySignal(bare, signal({ kind: "permission_revoked", run_key: "R" }), false);
    expect(revoked.model.controls).toEqual({ allowed: [], targets: [], disabledReason: null });
    expect(revoked.model.nodes).toEqual([]);
  });
});

describe("applyFrame", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["a snapshot of another schema", "snapshot", { schemaVersion: "orvik.neural-view.v2" }],
    ["a pulse whose id is known", "pulse", pulse("p0")],
    ["a pulse without a text id", "pulse", { ...pulse("x"), eventId: 5 }],
    ["a log whose id is known", "log", log("l0")],
    ["a log that is no record", "log", "l9"],
    ["a revocation without a run", "permission_revoked", { run_key: "" }],
    ["a heartbeat", "heartbeat", {}],
    ["an error frame", "error", { message: "x" }],
    ["an unknown frame", "page_info", { next_since: "3" }],
  ])("leaves the snapshot as it is for %s", (_name, kind, data) => {
    const before = deepFreeze(snapshot({ ...graph(), pulses: [pulse("p0")], logs: [log("l0")] }));
    expect(applyFrame(before, { kind, data, seq: "1" })).toBe(before);
  });

  it("replaces the snapshot with a valid snapshot frame", () => {
    const next = deepFreeze(snapshot({ watermark: 9 }));
    expect(applyFrame(deepFreeze(graph()), { kind: "snapshot", data: next })).toBe(next);
  });

  it("appends pulse and log frames within their caps", () => {
    const before = deepFreeze(
      snapshot({
        pulses: Array.from({ length: PULSE_CAP }, (_, i) => pulse(`p${i}`)),
        logs: Array.from({ length: LOG_CAP }, (_, i) => log(`l${i}`)),
      }),
    );
    const withPulse = applyFrame(before, { kind: "pulse", data: pulse("p-new") });
    expect(withPulse.pulses).toHaveLength(PULSE_CAP);
    expect([withPulse.pulses[0].eventId, withPulse.pulses[PULSE_CAP - 1].eventId]).toEqual(["p1", "p-new"]);
    const withLog = applyFrame(before, { kind: "log", data: log("l-new") });
    expect(withLog.logs).toHaveLength(LOG_CAP);
    expect([withLog.logs[0].eventId, withLog.logs[LOG_CAP - 1].eventId]).toEqual(["l-new", `l${LOG_CAP - 2}`]);
  });

  it("takes a revoked run off the snapshot but keeps its log entries", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-03-04T05:06:07.089Z"));
    const before = deepFreeze(
      snapshot({
        ...graph(),
        pulses: [pulse("p-r", { correlationId: "R" }), pulse("p-x")],
        logs: [log("l-r", { envelope: { run_key: "R" } })],
      }),
    );
    const after = applyFrame(before, { kind: "permission_revoked", data: { run_key: "R" } });
    expect(after.nodes.map((n) => n.id)).toEqual(["a", "b"]);
    expect(after.edges.map((e) => e.id)).toEqual(["e1"]);
    expect(after.pulses.map((p) => p.eventId)).toEqual(["p-x"]);
    expect(after.controls.targets.map((t) => t.id)).toEqual(["task:S"]);
    expect(after.logs).toEqual([
      {
        eventId: `revoked:R:${Date.parse("2026-03-04T05:06:07.089Z")}`,
        occurredAt: "2026-03-04T05:06:07.089Z",
        label: "权限已撤销：run R 数据下线",
        level: "error",
        evidence: null,
      },
      log("l-r", { envelope: { run_key: "R" } }),
    ]);
  });
});

describe("isCatchup", () => {
  const now = Date.parse("2026-01-01T00:01:00.000Z");
  it.each([
    ["2026-01-01T00:00:29.999Z", true],
    ["2026-01-01T00:00:30.000Z", false],
    ["2026-01-01T00:00:59.000Z", false],
    ["2026-01-01T00:02:00.000Z", false],
    ["not a time", false],
  ])("a signal at %s is old: %s", (ts, old) => {
    expect(isCatchup(signal({ ts }), now)).toBe(old);
  });
});

describe("SignalDedupeWindow", () => {
  it("admits an id once and forgets the oldest beyond its capacity", () => {
    const window = new SignalDedupeWindow();
    expect([window.admit("first"), window.admit("first")]).toEqual([true, false]);
    for (let i = 0; i < 1999; i++) window.admit(`other-${i}`);
    expect(window.admit("first")).toBe(false);
    window.admit("other-1999");
    expect(window.admit("first")).toBe(true);
    expect(window.admit("other-1999")).toBe(false);
  });

  it("starts afresh after clear and honours a custom capacity", () => {
    const window = new SignalDedupeWindow(2);
    window.admit("a");
    window.admit("b");
    window.admit("c");
    expect(window.admit("a")).toBe(true);
    window.clear();
    expect(window.admit("c")).toBe(true);
  });
});
