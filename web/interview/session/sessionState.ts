// What one interview shows, and the store its parts (session, turns,
// playback, subtitles) write it through: every change reaches every listener.
import type { NativeBridge } from "../../bridge/nativeBridge";
import { toIviError, type IviErrorKind } from "../../lib/interview/errors";
import type { Card, Plan, Readiness } from "../../lib/interview/types";
import type { SubtitleLine } from "./subtitles";

export type SessionStatus = "idle" | "listening" | "thinking" | "speaking";
export type ErrorScope = "start" | "send" | "card" | "plan" | "export" | "save";

/** The retry of a failed save (scope "save"), which asks for a folder again; its message names it. */
export const SAVE_RETRY_LABEL = "重新保存";

export interface Message {
  id: string;
  role: "assistant" | "user";
  text: string;
  emotion?: string;
  subtitle?: SubtitleLine[];
}

export interface SessionError {
  kind: IviErrorKind;
  message: string;
  scope: ErrorScope;
  retry: () => void;
  /** The service no longer holds the interview: only a new one goes on, and `retry` opens it. */
  gone?: true;
}

/** An interview kept from an earlier start of the console, offered back; `answered` is how many answers it holds, when the service said. */
export interface Resumable {
  sessionId: string;
  answered: number | null;
}

export interface SessionState {
  status: SessionStatus;
  sessionId: string | null;
  phase: string;
  finished: boolean;
  messages: Message[];
  cards: Card[];
  readiness: Readiness | null;
  plan: Plan | null;
  /** the plan is the one of the cards as they are: no answer or card edit came after it */
  planFresh: boolean;
  error: SessionError | null;
  notice: string | null;
  busyPlan: boolean;
  busyExport: boolean;
  busyKickoff: boolean;
  speech: SubtitleLine[] | null;
  speakLine: number;
  speakingId: string | null;
  voiceId: string | null;
  /** the language the service's speech recognition hears (BCP 47), when it says */
  recognitionLanguage: string | null;
  /** the interview is being read back from the service: what is shown is not it yet */
  readingBack: boolean;
  resumable: Resumable | null;
}

export type SessionBridge = Pick<NativeBridge, "interview_api" | "interview_turn_stream" | "interview_turn_stream_abort">;

export const REQUIRED_SLOTS: readonly string[] = ["goal", "actors", "scenario", "scope", "constraints", "acceptance"];

export const INITIAL: SessionState = {
  status: "idle",
  sessionId: null,
  phase: "",
  finished: false,
  messages: [],
  cards: [],
  readiness: null,
  plan: null,
  planFresh: false,
  error: null,
  notice: null,
  busyPlan: false,
  busyExport: false,
  busyKickoff: false,
  speech: null,
  speakLine: -1,
  speakingId: null,
  voiceId: null,
  recognitionLanguage: null,
  readingBack: false,
  resumable: null,
};

export const NOT_SPEAKING = { speech: null, speakLine: -1, speakingId: null } as const;

let messageCounter = 0;

/** "a-" or "u-" and the next value of one counter for the whole page. */
export function nextMessageId(role: Message["role"]): string {
  messageCounter += 1;
  return `${role === "assistant" ? "a" : "u"}-${messageCounter}`;
}

/** Updated cards replace their slot's card in place; a new slot's card is appended. */
export function mergeCards(cards: readonly Card[], updated: readonly Card[] | undefined): Card[] {
  const out = [...cards];
  for (const card of updated ?? []) {
    const at = out.findIndex((c) => c.slot === card.slot);
    if (at >= 0) out[at] = card;
    else out.push(card);
  }
  return out;
}

export class SessionStore {
  private state: SessionState = INITIAL;
  private readonly listeners = new Set<() => void>();

  /** `startAfresh` is what a gone interview offers: a new one in its place. */
  constructor(private readonly startAfresh: () => void = () => undefined) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly get = (): SessionState => this.state;

  set(patch: Partial<SessionState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  /** The state a new interview begins from: nothing of the one before but the chosen voice, and `patch`. */
  reset(patch: Partial<SessionState> = {}): void {
    this.state = { ...INITIAL, voiceId: this.state.voiceId };
    this.set(patch);
  }

  /**
   * A failed step as the state shows it; a failed send listens again, a failed start is idle.
   * A step of an open interview that the service does not find finds the interview gone: nothing
   * done again can bring it back.
   */
  fail(scope: ErrorScope, err: unknown, retry: () => void): void {
    const e = toIviError(err);
    if (e.kind === "not_found" && this.state.sessionId !== null) return this.lose(scope, e.detail);
    const patch: Partial<SessionState> = { error: { kind: e.kind, message: `${e.kind}: ${e.detail}`, scope, retry } };
    if (scope === "send") patch.status = "listening";
    if (scope === "start") patch.status = "idle";
    this.set(patch);
  }

  /**
   * The service no longer holds the interview: forgotten here too, its cards and plan with it, so
   * nothing of it is offered as if it could still be acted on; what was said stays on screen until
   * a new one opens.
   */
  lose(scope: ErrorScope, detail: string): void {
    const error: SessionError = { kind: "not_found", message: detail, scope, retry: this.startAfresh, gone: true };
    this.reset({ messages: this.state.messages, error });
  }
}
