import { describe, expect, it } from "vitest";
import { toSnapshot, toViewModel } from "./adapter";
import { buildDemoViewModel, replayViewModel } from "../../lib/neural-graph/demoData";
import { normalizeSnapshot } from "./normalize";
import { deepFreeze } from "../test-support/deepFreeze";
import { edge, node, signal, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import type { NeuralSnapshot } from "../../lib/neural-graph/schema";

describe("toSnapshot", () => {
  const view = deepFreeze(buildDemoViewModel(0, "2026-10-26T10:00:00.000Z"));
  const snap = toSnapshot(view);

  it("turns a mock view model into a demo snapshot with v1 node kinds and one freshness", () => {
    expect(snap.schemaVersion).toBe("orvik.neural-view.v1");
    expect(snap.mode).toBe("demo");
    const kinds = new Map(snap.nodes.map((n) => [n.id, n.kind]));
    expect(kinds.get("model-01")).toBe("tool");
    expect(kinds.get("sec-01")).toBe("verifier");
    expect(kinds.get("agent-build")).toBe("agent");
    expect(new Set(snap.nodes.map((n) => n.freshness))).toEqual(new Set(["live"]));
    expect(Object.keys(snap.nodes[0]).sort()).toEqual(["artifactVersion", "evidence", "freshness", "id", "kind", "label", "projectId", "state"].sort());
    expect(snap.edges.every((e) => !("prov" in e))).toBe(true);
  });

  it.each([
    ["live", "live"],
    ["replay", "replay"],
    ["mock", "demo"],
  ] as const)("maps view mode %s to snapshot mode %s", (mode, expected) => {
    expect(toSnapshot({ ...view, mode }).mode).toBe(expected);
  });

  it("maps signals to pulses by the signal-to-pulse table", () => {
    const kinds = ["delegate", "plugin_compose", "inference", "approval", "blocked", "failure", "mystery", "publish"];
    const signals = kinds.map((kind, i) => ({ ...view.signals[0], id: `s${i}`, kind, reversed: i === 0 }));
    const pulses = toSnapshot({ ...view, signals }).pulses;
    expect(pulses.map((p) => p.kind)).toEqual(["dispatch", "execute", "execute", "verify", "error", "error", "execute", "publish"]);
    expect(pulses[0].reversed).toBe(true);
    expect("reversed" in pulses[1]).toBe(false);
  });

  it("normalises into a render model without warnings or drops", () => {
    const model = normalizeSnapshot(snap);
    expect(model.warnings).toEqual([]);
    expect(model.dropped).toEqual({ nodes: 0, edges: 0, pulses: 0, heatCells: 0 });
    expect(model.nodes).toHaveLength(19);
    expect(model.edges).toHaveLength(20);
    expect(model.pulses.length).toBeGreaterThan(0);
  });

  it("turns every demo tick and the replay into snapshots that normalise without warnings or drops", () => {
    for (let tick = 0; tick < 7; tick++) {
      const model = normalizeSnapshot(toSnapshot(buildDemoViewModel(tick, "2026-10-26T09:59:00.000Z")));
      expect(model.warnings).toEqual([]);
      expect(model.dropped).toEqual({ nodes: 0, edges: 0, pulses: 0, heatCells: 0 });
    }
    expect(toSnapshot(replayViewModel()).mode).toBe("replay");
  });
});

describe("toViewModel", () => {
  const valid = signal({ event_id: "ok" });
  const base = snapshot({
    nodes: [node("a"), node("b")],
    edges: [edge("e1", "a", "b")],
    pulses: [
      { eventId: "p1", edgeId: "e1", correlationId: "r", occurredAt: "2026-01-01T00:00:00Z", kind: "verify", envelope: valid },
      { eventId: "p2", edgeId: "e1", correlationId: "r", occurredAt: "2026-01-01T00:00:00Z", kind: "error", envelope: { kind: "x" }, reversed: true },
      { eventId: "p3", edgeId: "e1", correlationId: "r", occurredAt: "2026-01-01T00:00:00Z", kind: "weird", reversed: false },
    ],
  });

  it("keeps a valid envelope and drops one that is not a signal", () => {
    const view = toViewModel(deepFreeze(base));
    expect(view.signals.map((s) => [s.id, s.kind, s.envelope?.event_id, s.reversed])).toEqual([
      ["p1", "verify", "ok", undefined],
      ["p2", "failure", undefined, true],
      ["p3", "tool_exec", undefined, undefined],
    ]);
    expect(view.mode).toBe("live");
    expect(view.nodes[0]).toMatchObject({ risk: "unknown", prov: { source: "service", mode: "live" } });
    expect("freshness" in view.nodes[0]).toBe(false);
    expect(view.core.riskLevel).toBe("unknown");
    expect(view.controls.allowed).toEqual(["submit_goal", "pause", "cancel"]);
  });

  it("survives a snapshot without lists and fails closed without controls", () => {
    const bare = deepFreeze({ schemaVersion: "orvik.neural-view.v1", asOf: "t" } as unknown as NeuralSnapshot);
    const view = toViewModel(bare);
    expect(view).toMatchObject({ nodes: [], edges: [], signals: [], metrics: [], heatmap: [], logs: [] });
    expect(view.controls).toEqual({ allowed: [], targets: [], disabledReason: null });
    expect(toSnapshot(view).controls.allowed).toEqual([]);
  });

  it.each([
    ["a list", []],
    ["an allowed text", { allowed: "cancel", targets: [] }],
    ["unknown commands", { allowed: ["launch", "cancel"], targets: [null, { id: "task:r", version: "3" }] }],
  ])("reads controls given as %s without unlocking anything extra", (_name, controls) => {
    const view = toViewModel(deepFreeze(snapshot({ controls: controls as never })));
    expect(view.controls.allowed.every((c) => c === "cancel")).toBe(true);
    expect(view.controls.targets.every((t) => typeof t.id === "string")).toBe(true);
  });

  it("stamps shared lists and pulses with the provenance of each snapshot", () => {
    const first = deepFreeze(snapshot({ ...base, asOf: "2026-01-01T00:00:00.000Z", freshness: "live" }));
    const later = deepFreeze({ ...first, asOf: "2026-01-01T00:05:00.000Z" });
    const stale = deepFreeze({ ...later, freshness: "stale" });
    const views = [first, later, stale, first].map(toViewModel);
    expect(views.map((v) => v.nodes[0].prov.observedAt)).toEqual([first.asOf, later.asOf, later.asOf, first.asOf]);
    expect(views.map((v) => v.edges[0].prov.freshness)).toEqual(["live", "live", "stale", "live"]);
    expect(views.map((v) => v.signals[1].prov.freshness)).toEqual(["live", "live", "stale", "live"]);
    expect(views.map((v) => v.signals.map((s) => s.id))).toEqual(Array(4).fill(["p1", "p2", "p3"]));
  });

  it("round-trips the graph through toSnapshot", () => {
    const back = toSnapshot(toViewModel(deepFreeze(base)));
    expect(back.nodes.map((n) => n.id)).toEqual(["a", "b"]);
    expect(back.pulses.map((p) => [p.eventId, p.kind])).toEqual([
      ["p1", "verify"],
      ["p2", "error"],
      ["p3", "execute"],
    ]);
  });
});
