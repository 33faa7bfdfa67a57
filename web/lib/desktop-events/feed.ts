// The desktop event feed: the fixed sample of desktop executor events the
// native side serves, parsed, and the views derived from it. The feed is a
// replay sample; it never describes the task the user has just submitted.
import { errorText } from "../../bridge/errors";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { isPlainObject, isText } from "../../bridge/values";
import { isDesktopEventKind, type DesktopEventKind, type PlanVerdict } from "./kinds";

export interface DesktopEvent {
  event_id: string;
  kind: DesktopEventKind;
  plan_id: string;
  action_id: string;
  severity: string;
  payload: Record<string, unknown>;
  ts: string;
  source: string;
}

export interface PendingApproval {
  planId: string;
  reason: string;
  requestedAt: string;
}

export interface PlanVerdictState {
  verdict: PlanVerdict;
  done: boolean;
}

export interface FeedLoad {
  events: DesktopEvent[];
  /** The load failure's text; empty when the feed came. */
  error: string;
}

const textOf = (v: unknown) => (isText(v) ? v : "");

/** One event per JSON line; malformed lines and unknown kinds are dropped, the rest keep their order. */
export function parseDesktopEvents(text: string): DesktopEvent[] {
  const events: DesktopEvent[] = [];
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (line === "") continue;
    let record: unknown;
    try {
      record = JSON.parse(line);
    } catch {
      continue;
    }
    if (!isPlainObject(record) || textOf(record.event_id) === "" || !isDesktopEventKind(record.kind)) continue;
    // the views read these as texts and the payload as an object, whatever a line holds
    events.push({
      event_id: record.event_id as string,
      kind: record.kind,
      plan_id: textOf(record.plan_id),
      action_id: textOf(record.action_id),
      severity: textOf(record.severity),
      payload: isPlainObject(record.payload) ? record.payload : {},
      ts: textOf(record.ts),
      source: textOf(record.source),
    });
  }
  return events;
}

/** The feed's text: the `jsonl` of a wrapped reply, else the whole reply as JSON text. */
function feedText(reply: unknown): string {
  if (Array.isArray(reply) && isPlainObject(reply[0]) && typeof reply[0].jsonl === "string") return reply[0].jsonl;
  return JSON.stringify(reply) ?? "";
}

export async function loadDesktopEvents(bridge: Pick<NativeBridge, "desktop_events_stream">): Promise<FeedLoad> {
  try {
    return { events: parseDesktopEvents(feedText(await bridge.desktop_events_stream({ source: "fixture" }))), error: "" };
  } catch (err) {
    return { events: [], error: errorText(err) };
  }
}

/** The first open request of each plan whose approval was neither granted nor denied. */
export function pendingApprovals(events: readonly DesktopEvent[]): PendingApproval[] {
  const settled = new Set(events.filter((e) => e.kind === "approval_granted" || e.kind === "approval_denied").map((e) => e.plan_id));
  const pending: PendingApproval[] = [];
  for (const e of events) {
    if (e.kind !== "approval_requested" || settled.has(e.plan_id) || pending.some((p) => p.planId === e.plan_id)) continue;
    const reason = e.payload.reason;
    pending.push({
      planId: e.plan_id,
      reason: reason === undefined || reason === null || reason === "" ? "待批原因未提供" : String(reason),
      requestedAt: e.ts,
    });
  }
  return pending;
}

/**
 * Each plan's verdict, in the order plans first got one: a pass or a failure
 * overwrites what came before, an unknown only fills a plan without a verdict.
 */
export function verdictsByPlan(events: readonly DesktopEvent[]): Map<string, PlanVerdictState> {
  const verdicts = new Map<string, PlanVerdictState>();
  for (const e of events) {
    if (e.kind === "verification_passed") verdicts.set(e.plan_id, { verdict: "verified", done: true });
    else if (e.kind === "verification_failed") verdicts.set(e.plan_id, { verdict: "rejected", done: false });
    else if (e.kind === "verification_unknown" && !verdicts.has(e.plan_id)) verdicts.set(e.plan_id, { verdict: "unknown", done: false });
  }
  return verdicts;
}
