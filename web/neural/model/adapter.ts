// Conversions between the backend snapshot and the view model. A snapshot
// that lacks a list reads it as empty; one that lacks controls allows nothing.

import {
  SNAPSHOT_SCHEMA,
  VIEW_MODEL_SCHEMA,
  controlsOf,
  isNeuralSignal,
  isObject,
  listOf,
  type JsonObject,
  type NeuralSnapshot,
  type NeuralViewModel,
  type Provenance,
  type SnapshotPulse,
  type ViewSignal,
} from "../../lib/neural-graph/schema";

export const PULSE_SIGNAL_KIND: Readonly<Record<string, string>> = {
  dispatch: "delegate",
  retrieve: "retrieve",
  execute: "tool_exec",
  verify: "verify",
  publish: "publish",
  error: "failure",
};

export const SIGNAL_KIND_PULSE: Readonly<Record<string, string>> = {
  delegate: "dispatch",
  retrieve: "retrieve",
  tool_exec: "execute",
  skill_invoke: "execute",
  plugin_compose: "execute",
  inference: "execute",
  verify: "verify",
  approval: "verify",
  publish: "publish",
  failure: "error",
  blocked: "error",
};

export const V2_KIND_V1: Readonly<Record<string, string>> = { model: "tool", security: "verifier" };

const lookup = (table: Readonly<Record<string, string>>, key: unknown, fallback: string) => (typeof key === "string" && Object.hasOwn(table, key) ? table[key] : fallback);

/** Entries of an outside list; a non-record entry reads as an empty record. */
const recordsOf = (value: unknown): JsonObject[] => listOf(value).map((e) => (isObject(e) ? e : {}));

// A stream changes pulses and logs, not the graph: the reducers hand on the same
// node and edge lists and the same pulse entries, so their view-model form is
// derived once per list or entry and provenance, and shared afterwards.
type DerivedCache = WeakMap<object, { observedAt: unknown; freshness: unknown; value: unknown }>;
const nodeViews: DerivedCache = new WeakMap();
const edgeViews: DerivedCache = new WeakMap();
const signalViews: DerivedCache = new WeakMap();

function memo<K extends object, T>(cache: DerivedCache, key: K, prov: Provenance, derive: (key: K) => T): T {
  const cached = cache.get(key);
  if (cached && cached.observedAt === prov.observedAt && cached.freshness === prov.freshness) return cached.value as T;
  const value = derive(key);
  cache.set(key, { observedAt: prov.observedAt, freshness: prov.freshness, value });
  return value;
}

const derivedList = <T>(cache: DerivedCache, value: unknown, prov: Provenance, derive: (entry: JsonObject) => T): T[] =>
  Array.isArray(value) ? memo(cache, value, prov, (list) => recordsOf(list).map(derive)) : [];

function viewSignal(pulse: JsonObject, prov: Provenance): ViewSignal {
  const signal: ViewSignal = {
    id: pulse.eventId as string,
    edgeId: pulse.edgeId as string,
    kind: lookup(PULSE_SIGNAL_KIND, pulse.kind, "tool_exec"),
    at: pulse.occurredAt as string,
    correlationId: pulse.correlationId as string,
    prov,
  };
  if (isNeuralSignal(pulse.envelope)) signal.envelope = pulse.envelope;
  if (pulse.reversed === true) signal.reversed = true;
  return signal;
}

export function toViewModel(snapshot: NeuralSnapshot): NeuralViewModel {
  const prov: Provenance = {
    source: "service",
    observedAt: snapshot.asOf ?? null,
    freshness: snapshot.freshness as Provenance["freshness"],
    mode: "live",
    confidence: null,
  };
  return {
    schemaVersion: VIEW_MODEL_SCHEMA,
    mode: "live",
    freshness: snapshot.freshness,
    workspaceId: snapshot.workspaceId,
    projectId: snapshot.projectId,
    asOf: snapshot.asOf,
    watermark: snapshot.watermark,
    core: {
      primaryGoal: "（服务端 V2 扩展未提供：Tessarin核目标需 A 侧扩展接口）",
      authorityBoundary: "未知（服务端 v1 无授权边界字段）",
      riskLevel: "unknown",
      taskHealth: null,
      prov,
    },
    budget: {
      limit: null,
      spent: null,
      reserved: null,
      currency: "元",
      windowLabel: "未知（服务端未提供）",
      prov,
    },
    safety: { overridesLast30d: null, pendingApprovals: 0, blockedActions: 0, prov },
    nodes: derivedList(nodeViews, snapshot.nodes, prov, (n) => ({
      id: n.id as string,
      kind: n.kind as string,
      label: n.label as string,
      projectId: n.projectId as string | null,
      artifactVersion: n.artifactVersion as string | null,
      state: n.state as string,
      evidence: n.evidence as NeuralSnapshot["nodes"][number]["evidence"],
      risk: "unknown" as const,
      prov,
    })),
    edges: derivedList(edgeViews, snapshot.edges, prov, (e) => ({
      id: e.id as string,
      source: e.source as string,
      target: e.target as string,
      kind: e.kind as string,
      evidence: e.evidence as NeuralSnapshot["edges"][number]["evidence"],
      prov,
    })),
    signals: recordsOf(snapshot.pulses).map((p) => memo(signalViews, p, prov, () => viewSignal(p, prov))),
    verifierRecords: [],
    autonomy: [],
    metrics: listOf(snapshot.metrics),
    heatmap: listOf(snapshot.heatmap),
    logs: listOf(snapshot.logs),
    controls: controlsOf(snapshot.controls),
  };
}

export function toSnapshot(view: NeuralViewModel): NeuralSnapshot {
  return {
    schemaVersion: SNAPSHOT_SCHEMA,
    mode: view.mode === "live" || view.mode === "replay" ? view.mode : "demo",
    freshness: view.freshness,
    workspaceId: view.workspaceId,
    projectId: view.projectId,
    asOf: view.asOf,
    watermark: view.watermark,
    nodes: listOf<NeuralViewModel["nodes"][number]>(view.nodes).map((n) => ({
      id: n.id,
      kind: lookup(V2_KIND_V1, n.kind, n.kind),
      label: n.label,
      projectId: n.projectId,
      artifactVersion: n.artifactVersion,
      state: n.state,
      freshness: view.freshness,
      evidence: n.evidence,
    })),
    edges: listOf<NeuralViewModel["edges"][number]>(view.edges).map((e) => ({
      id: e.id,
      source: e.source,
      target: e.target,
      kind: e.kind,
      evidence: e.evidence,
    })),
    pulses: listOf<ViewSignal>(view.signals).map((s) => {
      const pulse: SnapshotPulse = {
        eventId: s.id,
        edgeId: s.edgeId,
        correlationId: s.correlationId,
        occurredAt: s.at,
        kind: lookup(SIGNAL_KIND_PULSE, s.kind, "execute"),
      };
      if (s.envelope !== undefined) pulse.envelope = s.envelope;
      if (s.reversed === true) pulse.reversed = true;
      return pulse;
    }),
    metrics: listOf<NeuralSnapshot["metrics"][number]>(view.metrics).map((m) => ({ ...m })),
    heatmap: listOf<NeuralSnapshot["heatmap"][number]>(view.heatmap).map((c) => ({ ...c })),
    logs: listOf<NeuralSnapshot["logs"][number]>(view.logs).map((l) => ({ ...l })),
    controls: controlsOf(view.controls),
  };
}
