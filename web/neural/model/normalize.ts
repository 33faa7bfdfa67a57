// Turns a snapshot from any source into the render model: every entry is
// checked, repaired or dropped, and every repair is reported.

import { kindRegion, nodePosition } from "./layout";
import {
  SNAPSHOT_SCHEMA,
  isFiniteNumber,
  isNonEmptyText,
  isObject,
  isText,
  listOf,
  timeOrZero,
  type Evidence,
  type HeatCell,
  type JsonObject,
  type Metric,
} from "../../lib/neural-graph/schema";
import type { DroppedCounts, NeuralRenderModel, RegionStat, RenderEdge, RenderLog, RenderNode, RenderPulse } from "./renderModel";
import { FRESHNESS_STATES, NODE_KINDS, NODE_STATES, PULSE_KINDS, REGION_KEYS, RELATION_KINDS, VIEW_MODES, isOneOf, type RegionKey } from "../../lib/neural-graph/vocabulary";

type NormalNode = Omit<RenderNode, "region" | "pos">;

const asText = (value: unknown) => (value == null ? "" : String(value));
const textOr = <T>(value: unknown, fallback: T) => (isText(value) ? value : fallback);
const present = (value: unknown) => value !== undefined && value !== null;

export function normalizeEvidence(raw: unknown): Evidence | null {
  if (!isObject(raw) || !isText(raw.id)) return null;
  return { id: raw.id, label: present(raw.label) ? String(raw.label) : raw.id };
}

export function normalizeNode(raw: unknown, warnings: string[]): NormalNode {
  const node: JsonObject = isObject(raw) ? raw : {};
  const id = asText(node.id);
  const label = isText(node.label) ? node.label : id !== "" ? id : "未命名";
  if (id === "") warnings.push("存在缺失 ID 的节点，已丢弃");
  const kind = isOneOf(NODE_KINDS, node.kind) ? node.kind : "task";
  if (present(node.kind) && kind !== node.kind) {
    warnings.push(`节点「${label}」类型 ${String(node.kind)} 未识别，已按未知类型降级显示`);
  }
  const state = isOneOf(NODE_STATES, node.state) ? node.state : "unknown";
  if (present(node.state) && state !== node.state) {
    warnings.push(`节点「${label}」状态 ${String(node.state)} 未识别，按未知处理`);
  }
  return {
    id,
    kind,
    label,
    projectId: textOr(node.projectId, null),
    artifactVersion: textOr(node.artifactVersion, null),
    state,
    freshness: isOneOf(FRESHNESS_STATES, node.freshness) ? node.freshness : "unknown",
    evidence: normalizeEvidence(node.evidence),
  };
}

const ACTIVE_STATES: readonly string[] = ["running", "queued", "waiting"];

export function computeRegionStats(nodes: readonly { region: RegionKey; state: string }[]) {
  const stats = Object.fromEntries(REGION_KEYS.map((key) => [key, { total: 0, active: 0, unknown: 0 }])) as Record<RegionKey, RegionStat>;
  for (const node of nodes) {
    const stat = stats[node.region];
    stat.total += 1;
    if (ACTIVE_STATES.includes(node.state)) stat.active += 1;
    if (node.state === "unknown") stat.unknown += 1;
  }
  return stats;
}

/** Sorts by time; an unparseable time counts as 0 and ties keep their order. */
function byTime<T>(items: readonly T[], timeField: (item: T) => unknown, newestFirst: boolean): T[] {
  const keyed = items.map((item) => ({ item, t: timeOrZero(timeField(item)) }));
  keyed.sort((a, b) => (newestFirst ? b.t - a.t : a.t - b.t));
  return keyed.map((k) => k.item);
}

function normalizeNodes(raw: unknown, warnings: string[], dropped: DroppedCounts): RenderNode[] {
  const kept: RenderNode[] = [];
  const seen = new Set<string>();
  for (const entry of listOf(raw)) {
    const node = normalizeNode(entry, warnings);
    if (node.id === "") {
      dropped.nodes += 1;
    } else if (seen.has(node.id)) {
      dropped.nodes += 1;
      warnings.push(`节点 ID「${node.id}」重复，仅保留首个`);
    } else {
      seen.add(node.id);
      kept.push({ ...node, region: kindRegion(node.kind), pos: nodePosition(node) });
    }
  }
  return kept;
}

function normalizeEdges(raw: unknown, nodeIds: ReadonlySet<string>, warnings: string[], dropped: DroppedCounts): RenderEdge[] {
  const kept: RenderEdge[] = [];
  const seen = new Set<string>();
  for (const edge of listOf(raw)) {
    if (!isObject(edge) || !isNonEmptyText(edge.id)) {
      dropped.edges += 1;
      continue;
    }
    const { id, source, target } = edge;
    if (seen.has(id)) {
      dropped.edges += 1;
      warnings.push(`边 ID「${id}」重复，仅保留首个`);
      continue;
    }
    // A dangling edge still claims its id: a later edge of that id is a repeat.
    seen.add(id);
    if (!isText(source) || !isText(target) || !nodeIds.has(source) || !nodeIds.has(target)) {
      dropped.edges += 1;
      warnings.push(`边「${id}」端点不在节点表中（${asText(source)}→${asText(target)}），已剔除`);
      continue;
    }
    kept.push({
      id,
      source,
      target,
      kind: isOneOf(RELATION_KINDS, edge.kind) ? edge.kind : "belongs_to",
      evidence: normalizeEvidence(edge.evidence),
    });
  }
  return kept;
}

function normalizePulses(raw: unknown, edgeIds: ReadonlySet<string>, warnings: string[], dropped: DroppedCounts): RenderPulse[] {
  const kept: RenderPulse[] = [];
  const seen = new Set<string>();
  const entries = listOf(raw).map((p) => (isObject(p) ? p : {}));
  for (const pulse of byTime(entries, (p) => p.occurredAt, false)) {
    const { eventId, edgeId } = pulse;
    if (!isNonEmptyText(eventId) || seen.has(eventId)) {
      dropped.pulses += 1;
      continue;
    }
    const hasEnvelope = present(pulse.envelope);
    // A signal whose path was not resolved: its log entry carries it.
    if (!isNonEmptyText(edgeId) && hasEnvelope) continue;
    if (!isText(edgeId) || !edgeIds.has(edgeId)) {
      dropped.pulses += 1;
      warnings.push(`事件「${eventId}」指向不存在的边，已丢弃（业务闪电只对应真实边）`);
      continue;
    }
    seen.add(eventId);
    const out: RenderPulse = {
      eventId,
      edgeId,
      correlationId: textOr(pulse.correlationId, ""),
      occurredAt: textOr(pulse.occurredAt, ""),
      kind: isOneOf(PULSE_KINDS, pulse.kind) ? pulse.kind : "execute",
    };
    if (hasEnvelope) out.envelope = pulse.envelope;
    if (pulse.reversed === true) out.reversed = true;
    kept.push(out);
  }
  return kept;
}

function normalizeMetrics(raw: unknown): Metric[] {
  return listOf(raw)
    .filter((m): m is JsonObject => isObject(m) && isText(m.id))
    .map((m) => ({
      id: m.id as string,
      label: textOr(m.label, m.id as string),
      value: isFiniteNumber(m.value) ? m.value : null,
      unit: textOr(m.unit, ""),
      basis: textOr(m.basis, ""),
      coverage: isFiniteNumber(m.coverage) ? Math.min(1, Math.max(0, m.coverage)) : null,
      confirmedAt: textOr(m.confirmedAt, null),
    }));
}

function normalizeHeatmap(raw: unknown, nodeIds: ReadonlySet<string>, dropped: DroppedCounts): HeatCell[] {
  const kept: HeatCell[] = [];
  for (const cell of listOf(raw)) {
    if (!isObject(cell) || !isText(cell.nodeId) || !nodeIds.has(cell.nodeId)) {
      dropped.heatCells += 1;
      continue;
    }
    kept.push({
      nodeId: cell.nodeId,
      bucketStart: textOr(cell.bucketStart, ""),
      bucketEnd: textOr(cell.bucketEnd, ""),
      count: isFiniteNumber(cell.count) ? cell.count : null,
    });
  }
  return kept;
}

function normalizeLogs(raw: unknown): RenderLog[] {
  const kept: RenderLog[] = [];
  const seen = new Set<string>();
  for (const log of listOf(raw)) {
    if (!isObject(log) || !isText(log.eventId) || seen.has(log.eventId)) continue;
    seen.add(log.eventId);
    const out: RenderLog = {
      eventId: log.eventId,
      occurredAt: textOr(log.occurredAt, ""),
      label: textOr(log.label, log.eventId),
      level: log.level === "warning" || log.level === "error" ? log.level : "info",
      evidence: normalizeEvidence(log.evidence),
    };
    if (present(log.envelope)) out.envelope = log.envelope;
    kept.push(out);
  }
  return byTime(kept, (l) => l.occurredAt, true);
}

export function normalizeSnapshot(snapshot: unknown): NeuralRenderModel {
  const raw: JsonObject = isObject(snapshot) ? snapshot : {};
  const warnings: string[] = [];
  const dropped: DroppedCounts = { nodes: 0, edges: 0, pulses: 0, heatCells: 0 };
  const schemaMismatch = raw.schemaVersion !== SNAPSHOT_SCHEMA;
  if (schemaMismatch) {
    warnings.push(`快照版本 ${String(raw.schemaVersion)} 与合同 ${SNAPSHOT_SCHEMA} 不一致，按降级模式渲染`);
  }
  const nodes = normalizeNodes(raw.nodes, warnings, dropped);
  const nodeIds = new Set(nodes.map((n) => n.id));
  const edges = normalizeEdges(raw.edges, nodeIds, warnings, dropped);
  const pulses = normalizePulses(raw.pulses, new Set(edges.map((e) => e.id)), warnings, dropped);
  return {
    mode: isOneOf(VIEW_MODES, raw.mode) ? raw.mode : "demo",
    freshness: isOneOf(FRESHNESS_STATES, raw.freshness) ? raw.freshness : "unknown",
    nodes,
    edges,
    pulses,
    metrics: normalizeMetrics(raw.metrics),
    heatmap: normalizeHeatmap(raw.heatmap, nodeIds, dropped),
    logs: normalizeLogs(raw.logs),
    regionStats: computeRegionStats(nodes),
    warnings,
    dropped,
    schemaMismatch,
  };
}
