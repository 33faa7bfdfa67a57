// One requirements interview: its session, turns, spoken replies with their
// subtitle lines, cards, readiness and plan. Every step that awaits compares
// the generation it began with, so a reply that arrives after a newer send, a
// new session or a start-over is dropped.
import type { NativeBridge } from "../bridge/nativeBridge";
import type { Rec } from "../bridge/values";
import { outcomeNote, saveDownload } from "../lib/download/saveDownload";
import { getAudioContext, playClipBase64, type ClipPlayback } from "../lib/interview/audioContext";
import { toIviError, type IviErrorKind } from "../lib/interview/errors";
import { PcmStreamPlayer } from "../lib/interview/pcmStreamPlayer";
import {
  ivCreateSession,
  ivDeleteSession,
  ivExportPlan,
  ivInterrupt,
  ivKickoff,
  ivPatchCard,
  ivPostTurn,
  ivRequestPlan,
} from "../lib/interview/routes";
import { openTurnStream, type TurnStream } from "../lib/interview/turnStream";
import type { Card, CardPatch, Plan, PlanBlocked, Readiness, TurnReply } from "../lib/interview/types";
import {
  followSubtitles,
  parseSubtitle,
  rescaleSubtitles,
  scheduleSubtitleTimer,
  type SubtitleClock,
  type SubtitleLine,
} from "./subtitles";

export type SessionStatus = "idle" | "listening" | "thinking" | "speaking";
export type ErrorScope = "start" | "send" | "card" | "plan" | "export";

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
  error: SessionError | null;
  notice: string | null;
  busyPlan: boolean;
  busyExport: boolean;
  busyKickoff: boolean;
  speech: SubtitleLine[] | null;
  speakLine: number;
  speakingId: string | null;
  voiceId: string | null;
}

export type SessionBridge = Pick<NativeBridge, "interview_api" | "interview_turn_stream" | "interview_turn_stream_abort">;

export const REQUIRED_SLOTS: readonly string[] = ["goal", "actors", "scenario", "scope", "constraints", "acceptance"];

export const AVATAR_STORAGE_KEY = "iv_avatar_id";

export const NOTICE_NO_SOUND = "声音暂时放不出来，先用文字继续（不影响整理）。";
export const NOTICE_TURN_FAILED = "这一轮没走完（服务端处理出错），重发一次即可。";
export const NOTICE_STREAM_CUT = "实时语音连接中断了，这条没说完——重发一次即可。";

const env = import.meta.env as Record<string, string | undefined>;

/** Streamed turns are off only when the build sets IV_STREAM to "0". */
export function isStreamedTurnEnabled(): boolean {
  return env.IV_STREAM !== "0";
}

let messageCounter = 0;

/** "a-" or "u-" and the next value of one counter for the whole page. */
export function nextMessageId(role: Message["role"]): string {
  messageCounter += 1;
  return `${role === "assistant" ? "a" : "u"}-${messageCounter}`;
}

const INITIAL: SessionState = {
  status: "idle",
  sessionId: null,
  phase: "",
  finished: false,
  messages: [],
  cards: [],
  readiness: null,
  plan: null,
  error: null,
  notice: null,
  busyPlan: false,
  busyExport: false,
  busyKickoff: false,
  speech: null,
  speakLine: -1,
  speakingId: null,
  voiceId: null,
};

const NOT_SPEAKING = { speech: null, speakLine: -1, speakingId: null } as const;

/** The required slots, and how many of them are no longer missing; before any readiness none are done. */
export function requiredProgress(readiness: Readiness | null): { done: number; total: number } {
  const required = readiness?.required ?? REQUIRED_SLOTS;
  const missing = readiness?.missing ?? required;
  return { done: required.filter((slot) => !missing.includes(slot)).length, total: required.length };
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

type StreamAnswer = "completed" | "failed" | "fallback";

export class InterviewSession {
  private state: SessionState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private generation = 0;
  private subtitleTimer: SubtitleClock | undefined;
  private clip: ClipPlayback | undefined;
  /** Marks the speaking in progress; a clip that ends after another began changes nothing. */
  private speaking: object | undefined;
  private follower: SubtitleClock | undefined;
  private player: PcmStreamPlayer | undefined;
  private turn: TurnStream | undefined;
  /** The name of the persona on the stage, which the interviewer introduces itself by. */
  private assistantName: string | undefined;

  constructor(private readonly bridge: SessionBridge) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): SessionState => this.state;

  private set(patch: Partial<SessionState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private staleTest(): () => boolean {
    const mine = this.generation;
    return () => this.generation !== mine;
  }

  private reportError(scope: ErrorScope, err: unknown, retry: () => void): void {
    const e = toIviError(err);
    const patch: Partial<SessionState> = { error: { kind: e.kind, message: `${e.kind}: ${e.detail}`, scope, retry } };
    if (scope === "send") patch.status = "listening";
    if (scope === "start") patch.status = "idle";
    this.set(patch);
  }

  readonly setVoiceId = (voiceId: string | null): void => this.set({ voiceId: voiceId || null });
  readonly setAssistantName = (name: string): void => {
    this.assistantName = name || undefined;
  };
  readonly dismissNotice = (): void => this.set({ notice: null });
  readonly dismissError = (): void => this.set({ error: null });

  // --- speaking a whole reply ---

  private speakReply(lines: SubtitleLine[], messageId: string, back: SessionStatus, clip: ClipPlayback | undefined): void {
    this.subtitleTimer?.cancel();
    this.subtitleTimer = undefined;
    this.clip?.cancel();
    this.clip = clip;
    if (lines.length === 0) {
      this.speaking = undefined;
      this.set({ ...NOT_SPEAKING, status: back });
      return;
    }
    const timed = clip ? rescaleSubtitles(lines, clip.durationMs) : lines;
    const mark = {};
    this.speaking = mark;
    const end = () => {
      if (this.speaking !== mark) return;
      this.speaking = undefined;
      this.subtitleTimer?.cancel();
      this.subtitleTimer = undefined;
      this.set({ ...NOT_SPEAKING, status: back });
    };
    this.set({ speech: timed, speakingId: messageId, speakLine: -1, status: "speaking" });
    this.subtitleTimer = scheduleSubtitleTimer(timed, {
      onLine: (index) => {
        if (this.speaking === mark) this.set({ speakLine: index });
      },
      onEnd: () => {
        if (!clip) end();
        else if (this.speaking === mark) this.set({ speakLine: -1 });
      },
    });
    if (clip) void clip.done.then(end);
  }

  private async playReplyAudio(audio: string | undefined): Promise<ClipPlayback | undefined> {
    if (!audio) return undefined;
    const clip = await playClipBase64(audio);
    if (!clip) this.set({ notice: NOTICE_NO_SOUND });
    return clip;
  }

  private cancelWholeSpeaking(): void {
    this.subtitleTimer?.cancel();
    this.subtitleTimer = undefined;
    this.clip?.cancel();
    this.clip = undefined;
    this.speaking = undefined;
  }

  private cancelStreamedSpeaking(): void {
    this.follower?.cancel();
    this.follower = undefined;
    this.player?.cancel();
    this.player = undefined;
    this.turn?.abort();
    this.turn = undefined;
  }

  // --- actions ---

  readonly start = async (): Promise<void> => {
    if (this.state.sessionId) return;
    this.generation += 1;
    const stale = this.staleTest();
    this.set({ error: null, notice: null, status: "thinking" });
    try {
      const reply = await ivCreateSession(this.bridge, this.assistantName);
      if (stale()) return;
      const lines = parseSubtitle(reply.subtitle);
      const message: Message = {
        id: nextMessageId("assistant"),
        role: "assistant",
        text: reply.reply ?? "",
        emotion: reply.emotion,
        subtitle: lines,
      };
      this.set({ sessionId: reply.session_id ?? null, phase: reply.phase ?? "", messages: [message] });
      const clip = await this.playReplyAudio(reply.audio_base64);
      if (stale()) {
        clip?.cancel();
        return;
      }
      this.speakReply(lines, message.id, "listening", clip);
    } catch (err) {
      if (!stale()) this.reportError("start", err, () => void this.start());
    }
  };

  readonly send = async (text: string): Promise<void> => {
    const said = text.trim();
    const sessionId = this.state.sessionId;
    if (!said || !sessionId) return;
    const busy = this.state.status === "speaking" || this.state.status === "thinking";
    const played = this.player?.playedMs;
    this.cancelWholeSpeaking();
    this.cancelStreamedSpeaking();
    // the new turn waits for the interruption: sent side by side, an interruption
    // that reached the service second would cut off the new turn instead of the old one
    const interrupted = busy ? ivInterrupt(this.bridge, sessionId, played).catch(() => undefined) : undefined;
    this.generation += 1;
    const stale = this.staleTest();
    const user: Message = { id: nextMessageId("user"), role: "user", text: said };
    this.set({ error: null, notice: null, messages: [...this.state.messages, user], ...NOT_SPEAKING, status: "thinking" });
    await interrupted;
    if (stale()) return;
    if (isStreamedTurnEnabled()) {
      const answer = await this.streamTurn(sessionId, said, stale);
      if (stale() || answer !== "fallback") return;
    }
    await this.postTurnWhole(sessionId, said, stale);
  };

  /** A turn's outcome: plan, cards, readiness, phase and whether the interview is finished. */
  private applyOutcome(reply: TurnReply): void {
    const patch: Partial<SessionState> = {
      cards: mergeCards(this.state.cards, reply.cards_updated),
      readiness: {
        ready: reply.ready,
        missing: reply.missing ?? [],
        conflicts: reply.conflicts ?? [],
        required: this.state.readiness?.required ?? [...REQUIRED_SLOTS],
      },
      phase: reply.phase ?? "",
      finished: reply.finished === true,
    };
    if (reply.plan) patch.plan = reply.plan;
    this.set(patch);
  }

  private async postTurnWhole(sessionId: string, text: string, stale: () => boolean): Promise<void> {
    let reply: TurnReply;
    try {
      reply = await ivPostTurn(this.bridge, sessionId, text, "text", this.state.voiceId ?? undefined);
    } catch (err) {
      if (stale()) return;
      const e = toIviError(err);
      if (e.kind === "conflict") {
        this.set({ status: "listening", error: { kind: e.kind, message: e.detail, scope: "send", retry: () => void this.send(text) } });
      } else if (e.kind === "not_found") {
        const retry = () => {
          this.dismissError();
          void this.start();
        };
        this.set({ sessionId: null, status: "idle", finished: false, error: { kind: e.kind, message: e.detail, scope: "send", retry } });
      } else {
        this.reportError("send", e, () => void this.send(text));
      }
      return;
    }
    if (stale()) return;
    this.applyOutcome(reply);
    const lines = parseSubtitle(reply.subtitle);
    const message: Message = { id: nextMessageId("assistant"), role: "assistant", text: reply.reply ?? "", emotion: reply.emotion, subtitle: lines };
    this.set({ messages: [...this.state.messages, message] });
    const clip = await this.playReplyAudio(reply.audio_base64);
    if (stale()) {
      clip?.cancel();
      return;
    }
    this.speakReply(lines, message.id, "listening", clip);
  }

  private async streamTurn(sessionId: string, text: string, stale: () => boolean): Promise<StreamAnswer> {
    let player: PcmStreamPlayer;
    try {
      player = new PcmStreamPlayer(getAudioContext());
    } catch {
      return "fallback";
    }
    this.player = player;
    let messageId: string | undefined;
    let lines: SubtitleLine[] = [];
    let speaking = false;
    let httpStatus = 0;

    const replaceMessage = (patch: Partial<Message>) => {
      this.set({ messages: this.state.messages.map((m) => (m.id === messageId ? { ...m, ...patch } : m)) });
    };
    const upsertMessage = (patch: Partial<Message>) => {
      if (messageId) return replaceMessage(patch);
      messageId = nextMessageId("assistant");
      this.set({ messages: [...this.state.messages, { id: messageId, role: "assistant", text: "", ...patch }] });
    };
    const follow = (speech: SubtitleLine[]) => {
      this.follower?.cancel();
      this.follower = followSubtitles(
        speech,
        {
          onLine: (index) => this.set({ speakLine: index }),
          onEnd: () => this.set({ speakLine: -1 }),
        },
        () => player.playedMs,
      );
    };
    const beginSpeaking = () => {
      if (speaking || !messageId) return;
      speaking = true;
      this.set({ speech: lines, speakingId: messageId, speakLine: lines.length > 0 ? 0 : -1, status: "speaking" });
      follow(lines);
    };
    const respeak = (speech: SubtitleLine[]) => {
      lines = speech;
      if (!speaking) return;
      this.set({ speech });
      follow(speech);
    };

    let turn: TurnStream;
    try {
      turn = await openTurnStream(
        this.bridge,
        { session_id: sessionId, text, modality: "text", ...(this.state.voiceId ? { voice_id: this.state.voiceId } : {}), synth: true },
        {
          onReplyDelta: (delta, soFar) => {
            if (stale()) return;
            if (!messageId) upsertMessage({ text: soFar || delta });
            else replaceMessage({ text: soFar || `${this.state.messages.find((m) => m.id === messageId)?.text ?? ""}${delta}` });
          },
          onReply: (reply, info) => {
            if (!stale()) upsertMessage({ text: reply, emotion: info.emotion });
          },
          onSentence: () => {
            if (!stale()) beginSpeaking();
          },
          onAudioChunk: (chunk) => {
            if (stale()) return;
            beginSpeaking();
            void player.pushBase64(chunk);
          },
          onTrack: (track) => {
            if (stale()) return;
            const parsed = parseSubtitle(track.subtitle);
            if (parsed.length === 0) return;
            const scheduled = player.scheduledMs;
            respeak(speaking && scheduled > 0 ? rescaleSubtitles(parsed, scheduled) : parsed);
          },
          onDone: (data: Rec) => {
            if (stale()) return;
            const duration = typeof data.duration_ms === "number" ? data.duration_ms : 0;
            const scheduled = player.scheduledMs;
            if (duration > 0 && scheduled > 0 && lines.length > 0 && Math.abs(duration - scheduled) / scheduled > 0.08) {
              respeak(rescaleSubtitles(lines, duration));
            }
            // the streamed turn carries the same outcome as a whole one
            this.applyOutcome(data as TurnReply);
            if (typeof data.degrade === "string" && data.degrade !== "") this.set({ notice: `语音通道降级为字幕（${data.degrade}）。` });
          },
          onError: (status) => {
            httpStatus = status;
          },
        },
      );
    } catch {
      player.cancel();
      if (this.player === player) this.player = undefined;
      return "fallback";
    }
    if (stale()) {
      // opened after a newer send, a new session or a start-over took over
      turn.abort();
      player.cancel();
      return "completed";
    }
    this.turn = turn;
    const outcome = await turn.settled;
    if (stale()) return "completed";
    if (this.turn === turn) this.turn = undefined;

    const endStreamed = () => {
      if (this.player === player) {
        this.player = undefined;
        this.follower?.cancel();
        this.follower = undefined;
      }
      if (stale()) return;
      this.set({ ...NOT_SPEAKING, status: this.state.status === "idle" ? "idle" : "listening" });
    };
    const cancelAndEnd = () => {
      player.cancel();
      endStreamed();
    };
    if ((outcome === "done" || outcome === "disconnected") && speaking) {
      // the player stays current while it plays on, so a send or a stop can still cut it off
      void player.done.then((end) => {
        if (end === "completed") endStreamed();
      });
      void player.finish();
      return "completed";
    }
    if (outcome === "done" || outcome === "interrupted") {
      cancelAndEnd();
      return "completed";
    }
    if (outcome === "error") {
      cancelAndEnd();
      if (httpStatus === 404) return "fallback";
      this.set({ notice: NOTICE_TURN_FAILED });
      return "failed";
    }
    cancelAndEnd();
    this.set({ notice: NOTICE_STREAM_CUT });
    return "failed";
  }

  readonly patchCard = async (slot: string, patch: CardPatch): Promise<void> => {
    const sessionId = this.state.sessionId;
    if (!sessionId) return;
    const before = this.state.cards;
    try {
      const reply = await ivPatchCard(this.bridge, sessionId, slot, patch);
      const patchState: Partial<SessionState> = { error: null };
      if (reply.card) patchState.cards = mergeCards(this.state.cards, [reply.card]);
      if (reply.readiness) patchState.readiness = reply.readiness;
      this.set(patchState);
    } catch (err) {
      const e = toIviError(err);
      this.set({ cards: before, error: { kind: e.kind, message: e.detail, scope: "card", retry: () => void this.patchCard(slot, patch) } });
    }
  };

  readonly generatePlan = async (): Promise<void> => {
    const sessionId = this.state.sessionId;
    if (!sessionId) return;
    this.set({ busyPlan: true, error: null });
    try {
      const reply = await ivRequestPlan(this.bridge, sessionId);
      if (typeof reply === "object" && reply !== null && "blocked" in reply) {
        const blocked = reply as PlanBlocked;
        const missing = blocked.missing ?? [];
        const conflicts = blocked.conflicts ?? [];
        const message =
          `方案还差几块拼图：${missing.length > 0 ? missing.join("、") : "无"}` + (conflicts.length > 0 ? `；矛盾：${conflicts.join("、")}` : "");
        this.set({ error: { kind: "invalid", message, scope: "plan", retry: () => void this.generatePlan() } });
      } else {
        this.set({ plan: reply as Plan });
      }
    } catch (err) {
      this.reportError("plan", err, () => void this.generatePlan());
    } finally {
      this.set({ busyPlan: false });
    }
  };

  readonly kickoff = async (): Promise<string | undefined> => {
    const sessionId = this.state.sessionId;
    if (!sessionId || !this.state.plan) return undefined;
    this.set({ busyKickoff: true, error: null });
    try {
      const reply = await ivKickoff(this.bridge, sessionId);
      const id = reply?.project?.id;
      return typeof id === "string" && id !== "" ? id : undefined;
    } catch (err) {
      this.reportError("plan", err, () => void this.kickoff());
      return undefined;
    } finally {
      this.set({ busyKickoff: false });
    }
  };

  readonly exportPlan = async (): Promise<void> => {
    const sessionId = this.state.sessionId;
    const plan = this.state.plan;
    if (!sessionId || !plan) return;
    this.set({ busyExport: true, error: null });
    try {
      const reply = await ivExportPlan(this.bridge, sessionId);
      const file = new Blob([reply.markdown ?? ""], { type: "text/markdown;charset=utf-8" });
      const outcome = await saveDownload(file, `需求实施方案-v${plan.version ?? 1}.md`);
      const exported = `方案已导出（服务端留档 ${reply.path ?? ""}）`;
      // the desktop says where the file went, or that no file was made
      if (outcome.result === "saved") this.set({ notice: `${exported}——${outcomeNote(outcome)}` });
      else this.set({ notice: outcomeNote(outcome) ?? exported });
    } catch (err) {
      this.reportError("export", err, () => void this.exportPlan());
    } finally {
      this.set({ busyExport: false });
    }
  };

  readonly stopSpeaking = (): void => {
    const played = this.player?.playedMs;
    this.cancelWholeSpeaking();
    this.cancelStreamedSpeaking();
    const sessionId = this.state.sessionId;
    this.set({ ...NOT_SPEAKING, ...(sessionId ? { status: "listening" as const } : {}) });
    if (sessionId) void ivInterrupt(this.bridge, sessionId, played).catch(() => undefined);
  };

  readonly startNew = (): void => {
    this.generation += 1;
    const sessionId = this.state.sessionId;
    this.subtitleTimer?.cancel();
    this.subtitleTimer = undefined;
    this.speaking = undefined;
    this.cancelStreamedSpeaking();
    this.state = { ...INITIAL, voiceId: this.state.voiceId };
    this.set({});
    if (sessionId) void ivDeleteSession(this.bridge, sessionId).catch(() => undefined);
  };

  /** The page went away: nothing it started keeps running or sounding. */
  dispose(): void {
    this.generation += 1;
    this.cancelWholeSpeaking();
    this.cancelStreamedSpeaking();
  }
}

