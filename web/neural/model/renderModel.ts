// The render model the screen draws: the snapshot normalised, each node
// placed on the shell.

import type { HeatCell, LogEntry, LogLevel, Metric, SnapshotEdge, SnapshotNode, SnapshotPulse } from "../../lib/neural-graph/schema";
import type { Freshness, NodeKind, NodeState, PulseKind, RegionKey, RelationKind, ViewMode } from "../../lib/neural-graph/vocabulary";
import type { NodePosition } from "./layout";

export interface RenderNode extends SnapshotNode {
  kind: NodeKind;
  state: NodeState;
  freshness: Freshness;
  region: RegionKey;
  pos: NodePosition;
}

export interface RenderEdge extends SnapshotEdge {
  kind: RelationKind;
}

export interface RenderPulse extends SnapshotPulse {
  kind: PulseKind;
}

export interface RenderLog extends LogEntry {
  level: LogLevel;
}

export interface RegionStat {
  total: number;
  active: number;
  unknown: number;
}

export interface DroppedCounts {
  nodes: number;
  edges: number;
  pulses: number;
  heatCells: number;
}

export interface NeuralRenderModel {
  mode: ViewMode;
  freshness: Freshness;
  nodes: RenderNode[];
  edges: RenderEdge[];
  pulses: RenderPulse[];
  metrics: Metric[];
  heatmap: HeatCell[];
  logs: RenderLog[];
  regionStats: Record<RegionKey, RegionStat>;
  warnings: string[];
  dropped: DroppedCounts;
  schemaMismatch: boolean;
}

export interface PulseGroup {
  edgeId: string;
  kind: string;
  eventIds: string[];
  aggregateCount: number;
  lastOccurredAt: string;
  runKey: string | null;
}
