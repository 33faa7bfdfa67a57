// A large deterministic graph and a signal stream over it, for benchmarks.

import { SIGNAL_PULSE_KIND } from "../model/signals";
import type { NeuralSignal, NeuralSnapshot } from "../../lib/neural-graph/schema";
import { edge, node, signal, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import { NODE_KINDS } from "../../lib/neural-graph/vocabulary";

function lcg(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

export function largeSnapshot(nodeCount: number, edgeCount: number): NeuralSnapshot {
  const next = lcg(7);
  const nodes = Array.from({ length: nodeCount }, (_, i) =>
    i % 8 === 0 ? node(`task:run-${i}`, "task") : node(`${NODE_KINDS[i % NODE_KINDS.length]}:${i}`, NODE_KINDS[i % NODE_KINDS.length]),
  );
  const edges = Array.from({ length: edgeCount }, (_, i) => {
    const a = Math.floor(next() * nodeCount);
    const b = (a + 1 + Math.floor(next() * (nodeCount - 1))) % nodeCount;
    return edge(`edge-${i}`, nodes[a].id, nodes[b].id);
  });
  return snapshot({ nodes, edges });
}

/** Mostly signals along real edges, some routed by their run, a few unresolved or revoking. */
export function signalStream(snap: NeuralSnapshot, count: number): NeuralSignal[] {
  const next = lcg(11);
  const kinds = [...Object.keys(SIGNAL_PULSE_KIND).filter((k) => k !== "permission_revoked"), "unmapped_kind"];
  const tasks = snap.nodes.filter((n) => n.id.startsWith("task:")).map((n) => n.id.slice(5));
  return Array.from({ length: count }, (_, i) => {
    const e = snap.edges[Math.floor(next() * snap.edges.length)];
    const runKey = tasks[Math.floor(next() * tasks.length)];
    const roll = next();
    const base = {
      event_id: `bench-${i}`,
      seq: i,
      run_key: runKey,
      trace_id: `trace-${i % 97}`,
      kind: kinds[i % kinds.length],
      summary: `signal ${i}`,
      ts: new Date(Date.UTC(2026, 0, 1) + i * 10).toISOString(),
    };
    if (roll < 0.0005) return signal({ ...base, kind: "permission_revoked" });
    if (roll < 0.85) return signal({ ...base, source_id: e.source, target_id: e.target });
    if (roll < 0.95) return signal({ ...base, source_id: e.source, target_id: "unknown-ref" });
    return signal({ ...base, source_id: "nowhere", target_id: "unknown-ref", run_key: "" });
  });
}
