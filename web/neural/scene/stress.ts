// Synthetic load for benchmarks: a made-up graph of a chosen size and a
// steady stream of pulses over its edges. Nothing here is business data.

import { kindRegion, nodePosition } from "../model/layout";
import type { NeuralRenderModel, RegionStat, RenderEdge, RenderNode } from "../model/renderModel";
import { type NodeKind, type PulseKind, type RegionKey } from "../../lib/neural-graph/vocabulary";
import { EDGE_CAPACITY, NODE_CAPACITY, type StressOptions } from "../stage/renderer";

const SYNTHETIC_KINDS: readonly NodeKind[] = ["knowledge", "experience", "skill", "plugin", "component", "tool", "agent", "task", "device"];
export const STRESS_KINDS: readonly PulseKind[] = ["dispatch", "retrieve", "execute", "verify", "publish", "error"];
const MAX_PER_FRAME = 48;

export interface StressTopology {
  nodes: number;
  edges: number;
  /** The sizes asked for, when they were larger than the renderer can draw. */
  requested?: { nodes: number; edges: number };
}

const wholeOrZero = (v: number | undefined) => (v !== undefined && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);

/**
 * The synthetic graph's size, cut to what the renderer draws: a larger one
 * would only cost time to build and could not be shown.
 */
export function stressTopology(options: StressOptions = {}): StressTopology | undefined {
  const askedNodes = wholeOrZero(options.businessNodes);
  if (askedNodes <= 1) return undefined;
  const askedEdges = options.businessEdges !== undefined ? wholeOrZero(options.businessEdges) : askedNodes * 3;
  const nodes = Math.min(askedNodes, NODE_CAPACITY);
  const edges = Math.min(askedEdges, EDGE_CAPACITY);
  const cut = nodes !== askedNodes || edges !== askedEdges;
  return cut ? { nodes, edges, requested: { nodes: askedNodes, edges: askedEdges } } : { nodes, edges };
}

export function syntheticGraph(nodeCount: number, edgeCount: number): NeuralRenderModel {
  const nodes: RenderNode[] = [];
  for (let i = 0; i < nodeCount; i++) {
    const kind = SYNTHETIC_KINDS[i % SYNTHETIC_KINDS.length];
    const id = `syn-bench-n${i}`;
    nodes.push({
      id,
      kind,
      label: `合成基准 ${i}`,
      projectId: null,
      artifactVersion: null,
      state: "idle",
      freshness: "live",
      evidence: null,
      region: kindRegion(kind),
      pos: nodePosition({ id, kind }),
    });
  }
  const edges: RenderEdge[] = [];
  for (let a = 0; a < edgeCount; a++) {
    const from = (a * 7919) % nodeCount;
    const to = (a * 104729 + 17) % nodeCount;
    if (from === to) continue;
    edges.push({ id: `syn-bench-e${a}`, source: nodes[from].id, target: nodes[to].id, kind: "uses", evidence: null });
  }
  return {
    mode: "demo",
    freshness: "live",
    nodes,
    edges,
    pulses: [],
    metrics: [],
    heatmap: [],
    logs: [],
    regionStats: {} as Record<RegionKey, RegionStat>,
    warnings: [],
    dropped: { nodes: 0, edges: 0, pulses: 0, heatCells: 0 },
    schemaMismatch: false,
  };
}

/** Turns elapsed time into a number of synthetic pulses, at most 48 a frame. */
export class StressFeeder {
  rate = 0;
  injected = 0;
  private accumulator = 0;
  private edges: readonly string[] = [];
  private sequence = 0;

  start(eventsPerSec: number, edgeIds: readonly string[]): void {
    this.stop();
    if (edgeIds.length === 0) return;
    this.edges = edgeIds;
    this.rate = Math.max(1, eventsPerSec);
  }

  stop(): void {
    this.rate = 0;
    this.accumulator = 0;
    this.edges = [];
  }

  feed(dtSeconds: number, spawn: (edgeId: string, kind: PulseKind) => void): void {
    if (this.rate <= 0) return;
    this.accumulator += dtSeconds * this.rate;
    const n = Math.min(MAX_PER_FRAME, Math.floor(this.accumulator));
    this.accumulator -= n;
    for (let i = 0; i < n; i++) {
      spawn(this.edges[(this.sequence * 7919) % this.edges.length], STRESS_KINDS[this.sequence % STRESS_KINDS.length]);
      this.injected += 1;
      this.sequence += 1;
    }
  }
}
