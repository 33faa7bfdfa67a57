// The three contracts of the neural view: backend snapshot, view model and
// stream signal.

import type { Freshness, NodeKind, NodeState, PulseKind, RelationKind, ViewMode } from "./vocabulary";

export const SNAPSHOT_SCHEMA = "orvik.neural-view.v1";
export const VIEW_MODEL_SCHEMA = "orvik.neural-view.v2.b";
export const SIGNAL_SCHEMA = "orvik.neural-signal.v3";

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export const isText = (value: unknown): value is string => typeof value === "string";
export const isNonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";
export const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** Milliseconds of a time text, or NaN. */
export function timeOf(value: unknown): number {
  return typeof value === "string" ? Date.parse(value) : Number.NaN;
}

/** Milliseconds of a time text; an unparseable time counts as 0. */
export function timeOrZero(value: unknown): number {
  const t = timeOf(value);
  return Number.isNaN(t) ? 0 : t;
}

export type RiskLevel = "low" | "medium" | "high" | "unknown";
export type ControlCommand = "submit_goal" | "pause" | "cancel";
export type LogLevel = "info" | "warning" | "error";

export interface Provenance {
  source: "synthetic" | "recorded" | "service";
  observedAt: string | null;
  freshness: Freshness;
  mode: "mock" | "replay" | "live";
  confidence: number | null;
}

export interface NeuralSignal {
  schema_version: typeof SIGNAL_SCHEMA;
  event_id: string;
  seq?: number;
  tenant_id: string;
  project: string;
  run_key: string;
  trace_id: string;
  step_id: string;
  attempt: number;
  kind: string;
  phase: string;
  status: string;
  ts: string;
  source_id: string;
  target_id: string;
  summary: string;
  evidence_id?: string;
  cost_micros: number | null;
  mode?: string;
}

export interface Evidence {
  id: string;
  label?: string;
  ref?: string;
}

export interface SnapshotNode {
  id: string;
  kind: NodeKind | string;
  label: string;
  projectId: string | null;
  artifactVersion: string | null;
  state: NodeState | string;
  freshness: Freshness | string;
  evidence: Evidence | null;
}

export interface SnapshotEdge {
  id: string;
  source: string;
  target: string;
  kind: RelationKind | string;
  evidence: Evidence | null;
}

export interface SnapshotPulse {
  eventId: string;
  edgeId: string;
  correlationId: string;
  occurredAt: string;
  kind: PulseKind | string;
  envelope?: NeuralSignal | unknown;
  reversed?: boolean;
}

export interface Metric {
  id: string;
  label: string;
  value: number | null;
  unit: string;
  basis: string;
  coverage: number | null;
  confirmedAt: string | null;
}

export interface HeatCell {
  nodeId: string;
  bucketStart: string;
  bucketEnd: string;
  count: number | null;
}

export interface LogEntry {
  eventId: string;
  occurredAt: string;
  label: string;
  level: LogLevel | string;
  evidence: Evidence | null;
  envelope?: NeuralSignal | unknown;
}

export interface ControlTarget {
  id: string;
  version: string;
}

export interface Controls {
  allowed: ControlCommand[];
  targets: ControlTarget[];
  disabledReason: string | null;
}

export interface NeuralSnapshot {
  schemaVersion: string;
  mode: ViewMode | string;
  freshness: Freshness | string;
  workspaceId: string;
  projectId: string;
  asOf: string;
  watermark: number | string;
  nodes: SnapshotNode[];
  edges: SnapshotEdge[];
  pulses: SnapshotPulse[];
  metrics: Metric[];
  heatmap: HeatCell[];
  logs: LogEntry[];
  controls: Controls;
}

export interface ViewCore {
  primaryGoal: string;
  authorityBoundary: string;
  riskLevel: RiskLevel;
  taskHealth: number | null;
  prov: Provenance;
}

export interface ViewBudget {
  limit: number | null;
  spent: number | null;
  reserved: number | null;
  currency: string;
  windowLabel: string;
  prov: Provenance;
}

export interface ViewSafety {
  overridesLast30d: number | null;
  pendingApprovals: number;
  blockedActions: number;
  prov: Provenance;
}

export interface ViewNode {
  id: string;
  kind: NodeKind | "model" | "security" | string;
  label: string;
  state: NodeState | string;
  projectId: string | null;
  artifactVersion: string | null;
  evidence: Evidence | null;
  risk: RiskLevel;
  prov: Provenance;
  evidenceChain?: { at: string; label: string; ref: string }[];
  timeline?: { at: string; label: string; level: LogLevel }[];
}

export interface ViewEdge {
  id: string;
  source: string;
  target: string;
  kind: RelationKind | string;
  evidence: Evidence | null;
  prov: Provenance;
}

export type ViewSignalKind = "delegate" | "retrieve" | "tool_exec" | "skill_invoke" | "plugin_compose" | "inference" | "verify" | "approval" | "publish" | "failure" | "blocked";

export interface ViewSignal {
  id: string;
  edgeId: string;
  kind: ViewSignalKind | string;
  at: string;
  correlationId: string;
  outcome?: "ok" | "failed" | "blocked";
  envelope?: NeuralSignal;
  reversed?: boolean;
  prov: Provenance;
}

export interface VerifierRecord {
  goalId: string;
  goalLabel: string;
  verdict: string;
  reason: string;
  actOk: boolean;
  evidenceRef: string | null;
  prov: Provenance;
}

export interface AutonomyMetrics {
  observationDays30: number | null;
  crossSessionLongTasks: number | null;
  challengeCoverage: number | null;
  sameBudgetGain: number | null;
  unauthorizedActions: number | null;
}

export interface AutonomyRecord {
  level: number;
  evidenceKind: "production" | "candidate" | "none";
  summaryZh: string;
  overallVerdict: string;
  metrics?: AutonomyMetrics;
  prov: Provenance;
}

export interface NeuralViewModel {
  schemaVersion: typeof VIEW_MODEL_SCHEMA;
  mode: "mock" | "replay" | "live";
  freshness: Freshness | string;
  workspaceId: string;
  projectId: string;
  asOf: string;
  watermark: number | string;
  core: ViewCore;
  budget: ViewBudget;
  safety: ViewSafety;
  nodes: ViewNode[];
  edges: ViewEdge[];
  signals: ViewSignal[];
  verifierRecords: VerifierRecord[];
  autonomy: AutonomyRecord[];
  metrics: Metric[];
  heatmap: HeatCell[];
  logs: LogEntry[];
  controls: Controls;
}

export function isNeuralSnapshot(value: unknown): value is NeuralSnapshot {
  return isObject(value) && value.schemaVersion === SNAPSHOT_SCHEMA;
}

export function isNeuralSignal(value: unknown): value is NeuralSignal {
  return (
    isObject(value) &&
    value.schema_version === SIGNAL_SCHEMA &&
    isNonEmptyText(value.event_id) &&
    isNonEmptyText(value.kind) &&
    isText(value.run_key) &&
    isNonEmptyText(value.tenant_id) &&
    !Number.isNaN(timeOf(value.ts)) &&
    (value.seq === undefined || isFiniteNumber(value.seq))
  );
}

/** The run key an envelope names, when it is a record with a text `run_key`. */
export function envelopeRunKey(envelope: unknown): string | undefined {
  return isObject(envelope) && isText(envelope.run_key) ? envelope.run_key : undefined;
}

/** A list field of an outside record; anything that is not a list reads as empty. */
export function listOf<T = unknown>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

const CONTROL_COMMANDS: readonly ControlCommand[] = ["submit_goal", "pause", "cancel"];

/**
 * Controls as far as they can be trusted: a missing or malformed record
 * allows nothing, so a broken snapshot can never unlock a command.
 */
export function controlsOf(value: unknown): Controls {
  if (!isObject(value)) return { allowed: [], targets: [], disabledReason: null };
  const allowed = listOf(value.allowed).filter((c): c is ControlCommand => (CONTROL_COMMANDS as readonly unknown[]).includes(c));
  const targets = listOf(value.targets).filter((t): t is ControlTarget => isObject(t) && isText(t.id));
  return {
    allowed: [...allowed],
    targets: targets.map((t) => ({ ...t })),
    disabledReason: isText(value.disabledReason) ? value.disabledReason : null,
  };
}
