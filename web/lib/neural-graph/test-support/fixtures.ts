// Small hand-built snapshots and signals for the neural tests.

import { SIGNAL_SCHEMA, SNAPSHOT_SCHEMA, type NeuralSignal, type NeuralSnapshot } from "../schema";

export function snapshot(parts: Partial<NeuralSnapshot> = {}): NeuralSnapshot {
  return {
    schemaVersion: SNAPSHOT_SCHEMA,
    mode: "live",
    freshness: "live",
    workspaceId: "ws-1",
    projectId: "p-1",
    asOf: "2026-01-01T00:00:00.000Z",
    watermark: 1,
    nodes: [],
    edges: [],
    pulses: [],
    metrics: [],
    heatmap: [],
    logs: [],
    controls: { allowed: ["submit_goal", "pause", "cancel"], targets: [], disabledReason: null },
    ...parts,
  };
}

export const node = (id: string, kind = "agent", extra: Record<string, unknown> = {}) => ({
  id,
  kind,
  label: id,
  projectId: null,
  artifactVersion: null,
  state: "idle",
  freshness: "live",
  evidence: null,
  ...extra,
});

export const edge = (id: string, source: string, target: string, kind = "uses") => ({
  id,
  source,
  target,
  kind,
  evidence: null,
});

export function signal(parts: Partial<NeuralSignal> = {}): NeuralSignal {
  return {
    schema_version: SIGNAL_SCHEMA,
    event_id: "ev-1",
    tenant_id: "t-1",
    project: "p-1",
    run_key: "",
    trace_id: "",
    step_id: "s-1",
    attempt: 1,
    kind: "act_started",
    phase: "started",
    status: "ok",
    ts: "2026-01-01T00:00:01.000Z",
    source_id: "",
    target_id: "",
    summary: "",
    cost_micros: null,
    ...parts,
  };
}

/** A signal with only the fields the signal guard requires. */
export const minimalSignal = (parts: Record<string, unknown> = {}) =>
  ({
    schema_version: SIGNAL_SCHEMA,
    event_id: "m1",
    kind: "act_completed",
    run_key: "",
    tenant_id: "t",
    ts: "2026-01-01T00:00:00Z",
    ...parts,
  }) as unknown as NeuralSignal;
