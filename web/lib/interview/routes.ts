// One typed call per interview route, over the bridge's `interview_api` on the
// desktop and over fetch to the page's own origin in the browser preview.
import type { NativeBridge } from "../../bridge/nativeBridge";
import { IviError, type IviErrorKind } from "./errors";
import { IV_API_PREFIX, ROAD } from "./road";
import type { Card, CardPatch, Plan, PlanBlocked, Readiness, SessionReply, SessionSnapshot, TurnReply, VoicesReply } from "./types";

export type RequestBridge = Pick<NativeBridge, "interview_api">;
export type HttpMethod = "GET" | "POST" | "PATCH" | "DELETE";

const KIND_OF_STATUS: Readonly<Record<number, IviErrorKind>> = {
  401: "denied",
  403: "denied",
  404: "not_found",
  409: "conflict",
  429: "rate_limited",
};

/** A refused browser-preview reply: its text, or "HTTP {status}" when there is none. */
export async function replyError(reply: Response, kindOf: (status: number) => IviErrorKind): Promise<IviError> {
  let detail = "";
  try {
    detail = await reply.text();
  } catch {
    detail = "";
  }
  return new IviError(kindOf(reply.status), detail === "" ? `HTTP ${reply.status}` : detail);
}

async function fetchRoute(method: HttpMethod, path: string, body?: object): Promise<unknown> {
  const init: RequestInit = { method };
  if (body !== undefined) {
    init.headers = { "Content-Type": "application/json" };
    init.body = JSON.stringify(body);
  }
  const reply = await fetch(IV_API_PREFIX + path, init);
  if (!reply.ok) throw await replyError(reply, (s) => KIND_OF_STATUS[s] ?? "runtime");
  if (reply.status === 204) return {};
  return reply.json();
}

/** The one request function; desktop failures pass on unchanged (callers use toIviError). */
export function interviewRequest(bridge: RequestBridge, method: HttpMethod, path: string, body?: object): Promise<unknown> {
  if (ROAD === "fetch") return fetchRoute(method, path, body);
  return bridge.interview_api(body === undefined ? { method, path } : { method, path, body });
}

const session = (id: string) => `/${encodeURIComponent(id)}`;

export function ivCreateSession(bridge: RequestBridge, assistantName?: string): Promise<SessionReply> {
  const body = assistantName ? { assistant_name: assistantName } : undefined;
  return interviewRequest(bridge, "POST", "/session", body) as Promise<SessionReply>;
}

/** The open interview as the service holds it: what was said, the cards, the readiness and the plan. */
export function ivGetSession(bridge: RequestBridge, sessionId: string): Promise<SessionSnapshot> {
  return interviewRequest(bridge, "GET", session(sessionId)) as Promise<SessionSnapshot>;
}

export function ivPostTurn(bridge: RequestBridge, sessionId: string, text: string, modality = "text", voiceId?: string): Promise<TurnReply> {
  const body: Record<string, unknown> = { session_id: sessionId, text, modality };
  if (voiceId) body.voice_id = voiceId;
  return interviewRequest(bridge, "POST", "/turn", body) as Promise<TurnReply>;
}

export function ivListVoices(bridge: RequestBridge): Promise<VoicesReply> {
  return interviewRequest(bridge, "GET", "/voices") as Promise<VoicesReply>;
}

export function ivPreviewVoice(bridge: RequestBridge, voiceId: string): Promise<{ audio_base64?: string }> {
  return interviewRequest(bridge, "POST", "/voices/preview", { voice_id: voiceId }) as Promise<{ audio_base64?: string }>;
}

export function ivVerifyVoice(bridge: RequestBridge, voiceId: string): Promise<{ ok?: boolean; message?: string }> {
  return interviewRequest(bridge, "POST", "/voices/verify", { voice_id: voiceId }) as Promise<{ ok?: boolean; message?: string }>;
}

export function ivVoiceRoster(bridge: RequestBridge): Promise<{ count?: number }> {
  return interviewRequest(bridge, "GET", "/voices/roster") as Promise<{ count?: number }>;
}

export function ivPatchCard(bridge: RequestBridge, sessionId: string, slot: string, patch: CardPatch): Promise<{ card?: Card; readiness?: Readiness }> {
  const body: Record<string, unknown> = { statement: patch.statement, status: patch.status, expected_revision: patch.expected_revision };
  if (patch.priority !== undefined) body.priority = patch.priority;
  if (patch.acceptance_criteria !== undefined) body.acceptance_criteria = patch.acceptance_criteria;
  return interviewRequest(bridge, "PATCH", `${session(sessionId)}/cards/${slot}`, body) as Promise<{ card?: Card; readiness?: Readiness }>;
}

export function ivRequestPlan(bridge: RequestBridge, sessionId: string): Promise<Plan | PlanBlocked> {
  return interviewRequest(bridge, "POST", `${session(sessionId)}/plan`) as Promise<Plan | PlanBlocked>;
}

export function ivExportPlan(bridge: RequestBridge, sessionId: string): Promise<{ markdown?: string; path?: string }> {
  return interviewRequest(bridge, "POST", `${session(sessionId)}/export`) as Promise<{ markdown?: string; path?: string }>;
}

/** Starts the interview's plan as a task-board project; the reply names it. */
export function ivKickoff(bridge: RequestBridge, sessionId: string): Promise<{ project?: { id?: unknown } }> {
  return interviewRequest(bridge, "POST", `${session(sessionId)}/kickoff`) as Promise<{ project?: { id?: unknown } }>;
}

export async function ivDeleteSession(bridge: RequestBridge, sessionId: string): Promise<void> {
  await interviewRequest(bridge, "DELETE", session(sessionId));
}

export async function ivInterrupt(bridge: RequestBridge, sessionId: string, playedMs?: number): Promise<void> {
  const played = typeof playedMs === "number" && Number.isFinite(playedMs) && playedMs >= 0 ? { played_ms: Math.round(playedMs) } : {};
  await interviewRequest(bridge, "POST", `${session(sessionId)}/interrupt`, played);
}
