// Reading a run the way every run card does: the version a cancel must name,
// the cancel itself, and the status texts after a refresh and after a cancel.
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { RunDetailReply, TaskCancelReply } from "../../bridge/replies";
import { isPlainObject, shown, type Rec } from "../../bridge/values";

/** The version of the run's control target in a snapshot, as the cancel names it. */
export function targetVersion(snapshot: unknown, runKey: string): string | undefined {
  const controls = isPlainObject(snapshot) && isPlainObject(snapshot.controls) ? snapshot.controls : undefined;
  const targets = controls && Array.isArray(controls.targets) ? controls.targets : [];
  const target = targets.find((t) => isPlainObject(t) && t.id === `task:${runKey}`);
  const version = isPlainObject(target) ? target.version : undefined;
  if (typeof version === "number" && Number.isFinite(version)) return String(version);
  return typeof version === "string" && version.trim() !== "" ? version : undefined;
}

/** A run card's place: the run and the origin and tenant it was submitted under. */
export interface RunPlace {
  runKey: string;
  origin: string;
  tenant: string;
}

/** Cancels the run with the version the latest snapshot holds for it; no version there fails before any cancel is sent. */
export async function cancelWithSnapshotVersion(bridge: NativeBridge, run: RunPlace): Promise<TaskCancelReply> {
  const snapshot = await bridge.neural_get_snapshot({ baseUrl: run.origin, tenantId: run.tenant });
  const expectedVersion = targetVersion(snapshot, run.runKey);
  if (expectedVersion === undefined) throw new Error(`快照 controls 中无 ${run.runKey} 的版本（任务可能已终态/撤权出流）`);
  return bridge.task_cancel({ baseUrl: run.origin, tenantId: run.tenant, runKey: run.runKey, expectedVersion });
}

export function cancelStatus(reply: TaskCancelReply): string {
  const r: Rec = isPlainObject(reply) ? (reply as Rec) : {};
  return `cancel_requested→${shown(r.status) || "?"} ${shown(r.reason)}`.trim();
}

export function detailStatus(detail: RunDetailReply): string {
  const r: Rec = isPlainObject(detail) ? (detail as Rec) : {};
  const verdict = isPlainObject(r.verdict) ? r.verdict.verdict : undefined;
  return shown(r.status) + (verdict === undefined || verdict === null ? "" : `·GoalVerifier:${shown(verdict)}`);
}
