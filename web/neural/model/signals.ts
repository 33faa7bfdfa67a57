// How one stream signal becomes a pulse and a log entry, and which edge of
// the snapshot it travels along.

import {
  envelopeRunKey,
  isNonEmptyText,
  isObject,
  isText,
  listOf,
  type LogEntry,
  type NeuralSignal,
  type NeuralSnapshot,
  type SnapshotEdge,
  type SnapshotNode,
  type SnapshotPulse,
} from "../../lib/neural-graph/schema";
import type { PulseKind } from "../../lib/neural-graph/vocabulary";

export const SIGNAL_PULSE_KIND: Readonly<Record<string, PulseKind>> = {
  command_received: "dispatch",
  dispatch: "dispatch",
  plan_frozen: "dispatch",
  retrieve_started: "retrieve",
  retrieve_completed: "retrieve",
  capability_resolved: "dispatch",
  act_started: "execute",
  act_completed: "execute",
  act_failed: "error",
  file_written: "execute",
  artifact_registered: "publish",
  verify_verdict: "verify",
  cancel_requested: "execute",
  cancel_acknowledged: "publish",
  experience_write_started: "retrieve",
  experience_write_completed: "publish",
  experience_write_failed: "error",
  cleanup_started: "execute",
  cleanup_completed: "publish",
  cleanup_pending: "execute",
  cleanup_failed: "error",
  permission_revoked: "error",
  error: "error",
  retry: "execute",
};

export const NODE_ALIASES: Readonly<Record<string, string>> = {
  cmdcenter: "commander:cmdcenter",
  agentloop: "agent:agentloop",
  goalverify: "verifier:goalverify",
  knowledge: "knowledge:kb",
  experience: "experience:kb",
};

const isKnownKind = (kind: string) => Object.hasOwn(SIGNAL_PULSE_KIND, kind);

export function signalToPulse(signal: NeuralSignal): SnapshotPulse {
  return {
    eventId: signal.event_id,
    edgeId: "",
    correlationId: isNonEmptyText(signal.trace_id) ? signal.trace_id : signal.run_key,
    occurredAt: signal.ts,
    kind: isKnownKind(signal.kind) ? SIGNAL_PULSE_KIND[signal.kind] : "retrieve",
    envelope: signal,
  };
}

function logLevel(signal: NeuralSignal): LogEntry["level"] {
  const { phase, kind } = signal;
  if (phase === "failed" || kind.endsWith("_failed") || kind === "error") return "error";
  if (phase === "blocked" || kind === "cleanup_pending") return "warning";
  return "info";
}

export function signalToLog(signal: NeuralSignal): LogEntry {
  const base = isNonEmptyText(signal.summary) ? signal.summary : signal.kind;
  return {
    eventId: signal.event_id,
    occurredAt: signal.ts,
    label: isKnownKind(signal.kind) ? base : `${base}（未知类型/尚未适配）`,
    level: logLevel(signal),
    evidence: isText(signal.evidence_id) ? { id: signal.evidence_id, ref: signal.evidence_id } : null,
  };
}

/** Lookup tables of one node list and one edge list. */
interface NodeIndex {
  ids: Set<string>;
  order: string[];
}

interface EdgeIndex {
  firstEdgeByPair: Map<string, SnapshotEdge>;
  usesEdgesByNode: Map<string, SnapshotEdge[]>;
}

interface GraphIndex {
  nodes: NodeIndex;
  edges: EdgeIndex;
}

// An index is kept only for a list that cannot change under it: the list and
// each of its entries frozen, so the ids, ends and kinds it was built from stay
// as they were. Any other list is read afresh on every call.
const nodeIndexCache = new WeakMap<readonly unknown[], NodeIndex>();
const edgeIndexCache = new WeakMap<readonly unknown[], EdgeIndex>();

// Frozen stays frozen, so a list once found fixed is remembered.
const fixedLists = new WeakSet<readonly unknown[]>();

function isFixedList(list: readonly unknown[]): boolean {
  if (fixedLists.has(list)) return true;
  if (!Object.isFrozen(list) || !list.every((e) => typeof e !== "object" || e === null || Object.isFrozen(e))) return false;
  fixedLists.add(list);
  return true;
}

function indexed<T>(list: readonly unknown[], cache: WeakMap<readonly unknown[], T>, build: (list: readonly unknown[]) => T): T {
  const kept = Object.isFrozen(list) ? cache.get(list) : undefined;
  if (kept) return kept;
  const index = build(list);
  if (isFixedList(list)) cache.set(list, index);
  return index;
}

const pairKey = (x: string, y: string) => (x < y ? `${x}\u0000${y}` : `${y}\u0000${x}`);

function buildNodeIndex(nodes: readonly unknown[]): NodeIndex {
  const order = nodes.flatMap((n) => (isObject(n) && isText(n.id) ? [n.id] : []));
  return { ids: new Set(order), order };
}

function buildEdgeIndex(edges: readonly unknown[]): EdgeIndex {
  const firstEdgeByPair = new Map<string, SnapshotEdge>();
  const usesEdgesByNode = new Map<string, SnapshotEdge[]>();
  for (const edge of edges) {
    if (!isObject(edge) || !isText(edge.source) || !isText(edge.target)) continue;
    const e = edge as unknown as SnapshotEdge;
    const key = pairKey(e.source, e.target);
    if (!firstEdgeByPair.has(key)) firstEdgeByPair.set(key, e);
    if (e.kind !== "uses") continue;
    for (const end of e.source === e.target ? [e.source] : [e.source, e.target]) {
      const list = usesEdgesByNode.get(end);
      if (list) list.push(e);
      else usesEdgesByNode.set(end, [e]);
    }
  }
  return { firstEdgeByPair, usesEdgesByNode };
}

const nodeIndex = (nodes: readonly unknown[]) => indexed(nodes, nodeIndexCache, buildNodeIndex);
const edgeIndex = (edges: readonly unknown[]) => indexed(edges, edgeIndexCache, buildEdgeIndex);

function graphIndex(snapshot: NeuralSnapshot): GraphIndex {
  return { nodes: nodeIndex(listOf(snapshot.nodes)), edges: edgeIndex(listOf(snapshot.edges)) };
}

function fixedCopy<T>(list: readonly T[]): readonly T[] {
  const copy = Object.freeze(list.map((entry) => (isObject(entry) ? (Object.freeze({ ...entry }) as T) : entry)));
  fixedLists.add(copy);
  return copy;
}

/** A new frozen list of the entries of a fixed list that `keep` keeps. */
export function fixedFilter<T>(list: readonly T[], keep: (entry: T) => boolean): T[] {
  const out = Object.freeze(list.filter(keep));
  if (isFixedList(list)) fixedLists.add(out);
  return out as T[];
}

/**
 * The snapshot's node and edge lists in a form whose lookups are kept between
 * calls: the lists themselves when they and their entries are frozen, else
 * frozen copies, which a reducer keeps in the snapshot it returns so that the
 * signals after it find the index built.
 */
export function fixedGraph(snapshot: NeuralSnapshot): { nodes: SnapshotNode[]; edges: SnapshotEdge[] } {
  const nodes = listOf<SnapshotNode>(snapshot.nodes);
  const edges = listOf<SnapshotEdge>(snapshot.edges);
  return {
    nodes: (isFixedList(nodes) ? nodes : fixedCopy(nodes)) as SnapshotNode[],
    edges: (isFixedList(edges) ? edges : fixedCopy(edges)) as SnapshotEdge[],
  };
}

function resolveIn(ref: unknown, nodes: NodeIndex): string | undefined {
  if (!isNonEmptyText(ref)) return undefined;
  if (nodes.ids.has(ref)) return ref;
  const alias = Object.hasOwn(NODE_ALIASES, ref) ? NODE_ALIASES[ref] : undefined;
  if (alias !== undefined && nodes.ids.has(alias)) return alias;
  if (ref.startsWith("capability:")) {
    const prefix = `tool:${ref.slice("capability:".length)}@`;
    return nodes.order.find((id) => id.startsWith(prefix));
  }
  return undefined;
}

export function resolveNodeRef(ref: string, snapshot: NeuralSnapshot): string | undefined {
  return resolveIn(ref, nodeIndex(listOf(snapshot.nodes)));
}

export interface SignalPath {
  edgeId: string;
  reversed: boolean;
}

function join(x: string | undefined, y: string | undefined, edges: EdgeIndex): SignalPath | undefined {
  if (x === undefined || y === undefined) return undefined;
  const edge = edges.firstEdgeByPair.get(pairKey(x, y));
  return edge ? { edgeId: edge.id, reversed: edge.source === y } : undefined;
}

export function resolveSignalPath(signal: NeuralSignal, snapshot: NeuralSnapshot): SignalPath | undefined {
  const { nodes, edges } = graphIndex(snapshot);
  const a = resolveIn(signal.source_id, nodes);
  const b = resolveIn(signal.target_id, nodes);
  const direct = join(a, b, edges);
  if (direct) return direct;
  const task = `task:${signal.run_key}`;
  if (!isNonEmptyText(signal.run_key) || !nodes.ids.has(task)) return undefined;
  const viaTask = join(a ?? b, task, edges);
  if (viaTask) return viaTask;
  const uses = edges.usesEdgesByNode.get(task) ?? [];
  if (uses.length !== 1) return undefined;
  return { edgeId: uses[0].id, reversed: uses[0].target === task };
}

export function matchesRun(pulse: Pick<SnapshotPulse, "envelope" | "correlationId">, runKey: string): boolean {
  const fromEnvelope = envelopeRunKey(pulse.envelope);
  if (fromEnvelope !== undefined) return fromEnvelope === runKey;
  const correlation = pulse.correlationId;
  if (correlation === runKey) return true;
  return runKey.startsWith("agentloop:") && correlation === runKey.slice("agentloop:".length);
}
