// Reading runs: run keys a user typed, the version a cancel must name, and
// the status texts of the run card.
import type { RunDetailReply, TaskCancelReply } from "../bridge/replies";
import { isPlainObject, type Rec } from "../bridge/values";
import { shown } from "./shapes";


export const RUN_KEY_REFUSED = "run_key 非法（含 / ? # 或仅由点组成）——未发出请求";

/**
 * A typed run key names one run, never a path: one with "/", "?" or "#", or
 * made only of dots, is refused before it reaches any call.
 */
export function checkRunKey(key: string): string | undefined {
  return /[/?#]/.test(key) || /^\.+$/.test(key) ? RUN_KEY_REFUSED : undefined;
}

/** The version of the run's control target in a snapshot, as the cancel names it. */
export function targetVersion(snapshot: unknown, runKey: string): string | undefined {
  const controls = isPlainObject(snapshot) && isPlainObject(snapshot.controls) ? snapshot.controls : undefined;
  const targets = controls && Array.isArray(controls.targets) ? controls.targets : [];
  const target = targets.find((t) => isPlainObject(t) && t.id === `task:${runKey}`);
  const version = isPlainObject(target) ? target.version : undefined;
  if (typeof version === "number" && Number.isFinite(version)) return String(version);
  return typeof version === "string" && version.trim() !== "" ? version : undefined;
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
