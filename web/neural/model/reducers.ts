// Reducers that keep a snapshot current from stream frames. They never change
// their input: every result is a new snapshot sharing the untouched lists.

import {
  controlsOf,
  envelopeRunKey,
  isNeuralSnapshot,
  isObject,
  isText,
  isNonEmptyText,
  listOf,
  timeOf,
  type LogEntry,
  type NeuralSignal,
  type NeuralSnapshot,
  type SnapshotEdge,
  type SnapshotNode,
  type SnapshotPulse,
} from "../../lib/neural-graph/schema";
import { fixedFilter, fixedGraph, matchesRun, resolveSignalPath, signalToLog, signalToPulse } from "./signals";

export const LOG_CAP = 100;
export const PULSE_CAP = 200;
export const CATCHUP_AGE_MS = 30000;

/** An old signal (more than 30 s before now) is archived in the log, not replayed as a pulse. */
export function isCatchup(signal: NeuralSignal, nowMs: number): boolean {
  const t = timeOf(signal.ts);
  return !Number.isNaN(t) && nowMs - t > CATCHUP_AGE_MS;
}

export interface SignalResult {
  model: NeuralSnapshot;
  revokedRunKey?: string;
  revokedCleared?: { pulses: number; logs: number };
  unresolved?: boolean;
}

export interface StreamFrame {
  kind: string;
  data: unknown;
  seq?: unknown;
}

const logsOf = (s: NeuralSnapshot) => listOf<LogEntry>(s.logs);
const pulsesOf = (s: NeuralSnapshot) => listOf<SnapshotPulse>(s.pulses);

/** A new list: the entry first, then the newest of the others up to the cap. */
function pushLog(entry: LogEntry, logs: readonly LogEntry[]): LogEntry[] {
  const out = [entry];
  const keep = Math.min(logs.length, LOG_CAP - 1);
  for (let i = 0; i < keep; i++) out.push(logs[i]);
  return out;
}

/** A new list: the newest pulses up to the cap, the new one last. */
function pushPulse(pulses: readonly SnapshotPulse[], pulse: SnapshotPulse): SnapshotPulse[] {
  const out = pulses.slice(Math.max(0, pulses.length + 1 - PULSE_CAP));
  out.push(pulse);
  return out;
}

/** The snapshot without run R's task node, its edges, pulses and control target. */
function withoutRun(snapshot: NeuralSnapshot, runKey: string) {
  const task = `task:${runKey}`;
  const pulses = pulsesOf(snapshot);
  const keptPulses = pulses.filter((p) => !(isObject(p) && matchesRun(p, runKey)));
  const controls = controlsOf(snapshot.controls);
  const graph = fixedGraph(snapshot);
  const model: NeuralSnapshot = {
    ...snapshot,
    nodes: fixedFilter<SnapshotNode>(graph.nodes, (n) => !(isObject(n) && n.id === task)),
    edges: fixedFilter<SnapshotEdge>(graph.edges, (e) => !(isObject(e) && (e.source === task || e.target === task))),
    pulses: keptPulses,
    controls: { ...controls, targets: controls.targets.filter((t) => t.id !== task) },
  };
  return { model, removedPulses: pulses.length - keptPulses.length };
}

export function applySignal(snapshot: NeuralSnapshot, signal: NeuralSignal, catchup: boolean): SignalResult {
  const logs = logsOf(snapshot);
  const runKey = signal.run_key;
  if (signal.kind === "permission_revoked" && isNonEmptyText(runKey)) {
    const { model, removedPulses } = withoutRun(snapshot, runKey);
    const keptLogs = logs.filter((l) => !(isObject(l) && envelopeRunKey(l.envelope) === runKey));
    const removedLogs = logs.length - keptLogs.length;
    const entry: LogEntry = {
      eventId: `v3-revoked:${runKey}:${signal.event_id}`,
      occurredAt: signal.ts,
      label: `权限已撤销：run ${runKey} 数据下线（清除旧脉冲 ${removedPulses} 条/旧日志 ${removedLogs} 条）`,
      level: "error",
      evidence: null,
    };
    return {
      model: { ...model, logs: pushLog(entry, keptLogs) },
      revokedRunKey: runKey,
      revokedCleared: { pulses: removedPulses, logs: removedLogs },
    };
  }
  const entry = signalToLog(signal);
  entry.envelope = signal;
  const nextLogs = pushLog(entry, logs);
  // An old signal is history: it is logged but no longer drawn.
  if (catchup) return { model: { ...snapshot, logs: nextLogs } };
  const pulse = signalToPulse(signal);
  // The model keeps lists that cannot change under their index, so the next
  // signal finds it built.
  const graph: NeuralSnapshot = { ...snapshot, ...fixedGraph(snapshot) };
  const path = resolveSignalPath(signal, graph);
  if (path) {
    pulse.edgeId = path.edgeId;
    if (path.reversed) pulse.reversed = true;
  }
  return {
    model: { ...graph, logs: nextLogs, pulses: pushPulse(pulsesOf(snapshot), pulse) },
    unresolved: !path,
  };
}

const newEventId = (data: unknown): string | undefined => (isObject(data) && isText(data.eventId) ? data.eventId : undefined);

const hasEventId = (list: readonly unknown[], id: string) => list.some((e) => isObject(e) && e.eventId === id);

export function applyFrame(snapshot: NeuralSnapshot, frame: StreamFrame): NeuralSnapshot {
  const { kind, data } = frame;
  switch (kind) {
    case "snapshot":
      return isNeuralSnapshot(data) ? data : snapshot;
    case "pulse": {
      const id = newEventId(data);
      const pulses = pulsesOf(snapshot);
      if (id === undefined || hasEventId(pulses, id)) return snapshot;
      return { ...snapshot, pulses: pushPulse(pulses, data as SnapshotPulse) };
    }
    case "log": {
      const id = newEventId(data);
      const logs = logsOf(snapshot);
      if (id === undefined || hasEventId(logs, id)) return snapshot;
      return { ...snapshot, logs: pushLog(data as LogEntry, logs) };
    }
    case "permission_revoked": {
      const runKey = isObject(data) ? data.run_key : undefined;
      if (!isNonEmptyText(runKey)) return snapshot;
      const { model } = withoutRun(snapshot, runKey);
      const now = Date.now();
      const entry: LogEntry = {
        eventId: `revoked:${runKey}:${now}`,
        occurredAt: new Date(now).toISOString(),
        label: `权限已撤销：run ${runKey} 数据下线`,
        level: "error",
        evidence: null,
      };
      return { ...model, logs: pushLog(entry, logsOf(snapshot)) };
    }
    default:
      return snapshot;
  }
}
