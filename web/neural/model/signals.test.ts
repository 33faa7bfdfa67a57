import { describe, expect, it } from "vitest";
import { matchesRun, resolveNodeRef, resolveSignalPath, signalToLog, signalToPulse } from "./signals";
import { deepFreeze } from "../test-support/deepFreeze";
import { edge, node, signal, snapshot } from "../../lib/neural-graph/test-support/fixtures";

describe("signalToPulse and signalToLog", () => {
  it.each([
    ["act_failed", "failed", "", "error", "error", "act_failed"],
    ["cleanup_pending", "started", "清理待定", "execute", "warning", "清理待定"],
    ["quantum_leap", "completed", "", "retrieve", "info", "quantum_leap（未知类型/尚未适配）"],
    ["quantum_leap", "completed", "跃迁", "retrieve", "info", "跃迁（未知类型/尚未适配）"],
    ["act_started", "failed", "s", "execute", "error", "s"],
    ["act_started", "blocked", "s", "execute", "warning", "s"],
    ["error", "completed", "s", "error", "error", "s"],
    ["experience_write_failed", "completed", "s", "error", "error", "s"],
    ["verify_verdict", "completed", "s", "verify", "info", "s"],
  ])("%s in phase %s", (kind, phase, summary, pulseKind, level, label) => {
    const s = deepFreeze(signal({ kind, phase, summary }));
    expect(signalToPulse(s)).toMatchObject({ kind: pulseKind, edgeId: "", eventId: "ev-1", occurredAt: s.ts });
    expect(signalToPulse(s).envelope).toBe(s);
    expect(signalToLog(s)).toMatchObject({ level, label, eventId: "ev-1", occurredAt: s.ts, evidence: null });
  });

  it("correlates by trace id, else by run key, and keeps evidence as id and ref", () => {
    expect(signalToPulse(signal({ trace_id: "tr", run_key: "rk" })).correlationId).toBe("tr");
    expect(signalToPulse(signal({ trace_id: "", run_key: "rk" })).correlationId).toBe("rk");
    expect(signalToLog(signal({ evidence_id: "sha256:x" })).evidence).toEqual({ id: "sha256:x", ref: "sha256:x" });
    expect(signalToLog(signal({ evidence_id: "" })).evidence).toEqual({ id: "", ref: "" });
    expect(signalToLog(signal()).evidence).toBeNull();
  });
});

describe("resolveNodeRef", () => {
  const snap = deepFreeze(
    snapshot({
      nodes: [node("commander:cmdcenter", "commander"), node("tool:ocr@1.2", "tool"), node("tool:ocr@2", "tool"), node("agent-x")],
    }),
  );
  it.each([
    ["", undefined],
    ["agent-x", "agent-x"],
    ["cmdcenter", "commander:cmdcenter"],
    ["agentloop", undefined],
    ["capability:ocr", "tool:ocr@1.2"],
    ["capability:oc", undefined],
    ["tool:ocr", undefined],
    ["toString", undefined],
  ])("%j resolves to %s", (ref, expected) => {
    expect(resolveNodeRef(ref, snap)).toBe(expected);
  });
});

describe("resolveSignalPath", () => {
  const nodes = [node("a"), node("b"), node("c"), node("task:r1", "task"), node("task:r2", "task"), node("task:r3", "task")];
  const edges = [
    edge("ab", "a", "b"),
    edge("ab-later", "b", "a"),
    edge("c-r1", "task:r1", "c", "depends_on"),
    edge("only-uses", "b", "task:r2"),
    edge("uses-1", "task:r3", "a"),
    edge("uses-2", "c", "task:r3"),
  ];
  const snap = deepFreeze(snapshot({ nodes, edges }));

  it.each([
    ["an edge drawn from source to target", { source_id: "a", target_id: "b" }, { edgeId: "ab", reversed: false }],
    ["an edge drawn from target to source", { source_id: "b", target_id: "a" }, { edgeId: "ab", reversed: true }],
    ["the source joined to the run task", { source_id: "c", target_id: "zzz", run_key: "r1" }, { edgeId: "c-r1", reversed: true }],
    ["the target joined when the source is unknown", { source_id: "zzz", target_id: "c", run_key: "r1" }, { edgeId: "c-r1", reversed: true }],
    ["the run task's only uses edge", { source_id: "zzz", target_id: "yyy", run_key: "r2" }, { edgeId: "only-uses", reversed: true }],
    ["the only uses edge when the source does not join the task", { source_id: "a", target_id: "c", run_key: "r2" }, { edgeId: "only-uses", reversed: true }],
    ["nothing when the run task has two uses edges", { source_id: "zzz", target_id: "yyy", run_key: "r3" }, undefined],
    ["nothing without a run", { source_id: "a", target_id: "c", run_key: "" }, undefined],
    ["nothing for a run without a task node", { source_id: "a", target_id: "c", run_key: "r9" }, undefined],
  ])("%s", (_name, parts, expected) => {
    expect(resolveSignalPath(signal(parts), snap)).toEqual(expected);
  });

  it("takes the first joining edge even among thousands", () => {
    const many = Array.from({ length: 3000 }, (_, i) => edge(`x${i}`, `n${i}`, `n${i + 1}`));
    const big = deepFreeze(
      snapshot({
        nodes: Array.from({ length: 3001 }, (_, i) => node(`n${i}`)),
        edges: [...many, edge("dup", "n2000", "n1999")],
      }),
    );
    expect(resolveSignalPath(signal({ source_id: "n2000", target_id: "n1999" }), big)).toEqual({
      edgeId: "x1999",
      reversed: true,
    });
  });
});

describe("lookups over lists changed in place", () => {
  // Lists the caller owns and edits between calls: every answer reads them as they are now.
  it("follow a node pushed, replaced or renamed", () => {
    const snap = snapshot({ nodes: [node("a")], edges: [] });
    expect(resolveNodeRef("b", snap)).toBeUndefined();
    snap.nodes.push(node("b"));
    expect(resolveNodeRef("b", snap)).toBe("b");
    snap.nodes[0] = node("commander:cmdcenter");
    expect(resolveNodeRef("a", snap)).toBeUndefined();
    expect(resolveNodeRef("cmdcenter", snap)).toBe("commander:cmdcenter");
    const frozenList = snapshot({ nodes: Object.freeze([node("x")]) as never });
    expect(resolveNodeRef("y", frozenList)).toBeUndefined();
    frozenList.nodes[0].id = "y";
    expect(resolveNodeRef("y", frozenList)).toBe("y");
  });

  it("follow an edge pushed or redrawn", () => {
    const snap = snapshot({ nodes: [node("a"), node("b"), node("c")], edges: [edge("ab", "a", "b")] });
    const bc = signal({ source_id: "b", target_id: "c" });
    expect(resolveSignalPath(bc, snap)).toBeUndefined();
    snap.edges.push(edge("cb", "c", "b"));
    expect(resolveSignalPath(bc, snap)).toEqual({ edgeId: "cb", reversed: true });
    snap.edges[1].source = "b";
    snap.edges[1].target = "c";
    expect(resolveSignalPath(bc, snap)).toEqual({ edgeId: "cb", reversed: false });
    expect(resolveSignalPath(signal({ source_id: "a", target_id: "b" }), snap)).toEqual({ edgeId: "ab", reversed: false });
  });
});

describe("matchesRun", () => {
  it.each([
    [{ envelope: { run_key: "r1" }, correlationId: "other" }, "r1", true],
    [{ envelope: { run_key: "r2" }, correlationId: "r1" }, "r1", false],
    [{ envelope: { run_key: 5 }, correlationId: "r1" }, "r1", true],
    [{ correlationId: "r1" }, "r1", true],
    [{ correlationId: "42" }, "agentloop:42", true],
    [{ correlationId: "42" }, "other:42", false],
    [{ correlationId: "" }, "r1", false],
  ])("%j against %s", (pulse, runKey, expected) => {
    expect(matchesRun(pulse as never, runKey)).toBe(expected);
  });
});
