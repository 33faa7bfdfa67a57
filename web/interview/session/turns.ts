// One turn of the interview: what the user said goes to the service as a
// streamed turn (the reply's text, voice and subtitle track as they arrive)
// or, where the stream is off or not there, as a whole turn. Either way the
// turn's outcome (cards, readiness, phase, plan) lands in the state.
import type { Rec } from "../../bridge/values";
import { contextRuns } from "../audio/audioContext";
import { toIviError } from "../../lib/interview/errors";
import { ivPostTurn } from "../../lib/interview/routes";
import { openTurnStream, type TurnStream } from "../streams/turnStream";
import type { TurnReply } from "../../lib/interview/types";
import { NOTICE_NO_SOUND, type ReplyPlayback } from "./replyPlayback";
import type { ReplySubtitles } from "./replySubtitles";
import { mergeCards, nextMessageId, NOT_SPEAKING, REQUIRED_SLOTS, type Message, type SessionBridge, type SessionState, type SessionStore } from "./sessionState";
import { parseSubtitle, rescaleSubtitles, type SubtitleLine } from "./subtitles";

export const NOTICE_TURN_FAILED = "这一轮没走完（服务端处理出错），重发一次即可。";
export const NOTICE_STREAM_CUT = "实时语音连接中断了，这条没说完——重发一次即可。";

const env = import.meta.env as Record<string, string | undefined>;

/** Streamed turns are off only when the build sets IV_STREAM to "0". */
export function isStreamedTurnEnabled(): boolean {
  return env.IV_STREAM !== "0";
}

type StreamAnswer = "completed" | "failed" | "fallback";

export interface TurnParts {
  bridge: SessionBridge;
  store: SessionStore;
  playback: ReplyPlayback;
  subtitles: ReplySubtitles;
  /** Plays a whole reply and speaks its lines along, unless `stale` says a newer step took over. */
  speakWhole(audio: string | undefined, lines: SubtitleLine[], messageId: string, stale: () => boolean): Promise<void>;
  /** What a failed turn offers: sending the text again (a turn the service no longer finds offers a new interview, SessionStore.fail). */
  sendAgain(text: string): void;
}

/** What a turn learns of the session while it runs, and tells it. */
export interface TurnWatch {
  /** A newer send, a new session, a start-over or the page's leaving took over: nothing more is shown. */
  stale(): boolean;
  /** A newer send or a start-over took the words' place: they are not sent. */
  superseded(): boolean;
  /** The service has the words. */
  delivered(): void;
}

export class Turns {
  private turn: TurnStream | undefined;

  constructor(private readonly parts: TurnParts) {}

  /** Takes one turn, streamed where it can be. */
  async take(sessionId: string, text: string, watch: TurnWatch): Promise<void> {
    if (isStreamedTurnEnabled()) {
      const answer = await this.streamed(sessionId, text, watch.stale, watch.delivered);
      if (watch.superseded() || answer !== "fallback") return;
    }
    await this.whole(sessionId, text, watch.stale);
  }

  /** The streamed turn in progress stops; its reply is not spoken on. */
  abort(): void {
    this.turn?.abort();
    this.turn = undefined;
  }

  /** A turn's outcome: plan, cards, readiness, phase and whether the interview is finished. */
  private applyOutcome(reply: TurnReply): void {
    const { store } = this.parts;
    const state = store.get();
    const patch: Partial<SessionState> = {
      cards: mergeCards(state.cards, reply.cards_updated),
      readiness: {
        ready: reply.ready,
        missing: reply.missing ?? [],
        conflicts: reply.conflicts ?? [],
        required: state.readiness?.required ?? [...REQUIRED_SLOTS],
      },
      phase: reply.phase ?? "",
      finished: reply.finished === true,
    };
    if (reply.plan) patch.plan = reply.plan;
    // a plan the turn brought is its cards'; cards it changed leave the plan behind
    if (reply.plan) patch.planFresh = true;
    else if ((reply.cards_updated ?? []).length > 0) patch.planFresh = false;
    store.set(patch);
  }

  private async whole(sessionId: string, text: string, stale: () => boolean): Promise<void> {
    const { bridge, store } = this.parts;
    let reply: TurnReply;
    try {
      reply = await ivPostTurn(bridge, sessionId, text, "text", store.get().voiceId ?? undefined);
    } catch (err) {
      if (stale()) return;
      const e = toIviError(err);
      if (e.kind === "conflict") {
        store.set({ status: "listening", error: { kind: e.kind, message: e.detail, scope: "send", retry: () => this.parts.sendAgain(text) } });
      } else {
        store.fail("send", e, () => this.parts.sendAgain(text));
      }
      return;
    }
    if (stale()) return;
    this.applyOutcome(reply);
    const lines = parseSubtitle(reply.subtitle);
    const message: Message = { id: nextMessageId("assistant"), role: "assistant", text: reply.reply ?? "", emotion: reply.emotion, subtitle: lines };
    store.set({ messages: [...store.get().messages, message] });
    await this.parts.speakWhole(reply.audio_base64, lines, message.id, stale);
  }

  private async streamed(sessionId: string, text: string, stale: () => boolean, delivered: () => void): Promise<StreamAnswer> {
    const { bridge, store, playback, subtitles } = this.parts;
    const player = playback.openStream();
    if (!player) return "fallback";
    // what is scheduled on a context that never runs never ends
    const sounding = contextRuns(player.ctx);
    const playedMs = () => player.playedMs;
    let messageId: string | undefined;
    let lines: SubtitleLine[] = [];
    let speaking = false;
    let httpStatus = 0;

    const replaceMessage = (patch: Partial<Message>) => {
      store.set({ messages: store.get().messages.map((m) => (m.id === messageId ? { ...m, ...patch } : m)) });
    };
    const upsertMessage = (patch: Partial<Message>) => {
      if (messageId) return replaceMessage(patch);
      messageId = nextMessageId("assistant");
      store.set({ messages: [...store.get().messages, { id: messageId, role: "assistant", text: "", ...patch }] });
    };
    const beginSpeaking = () => {
      if (speaking || !messageId) return;
      speaking = true;
      subtitles.beginStreamed(lines, messageId, playedMs);
    };
    const respeak = (speech: SubtitleLine[]) => {
      lines = speech;
      if (speaking) subtitles.respeak(speech, playedMs);
    };

    let turn: TurnStream;
    try {
      const voiceId = store.get().voiceId;
      turn = await openTurnStream(
        bridge,
        { session_id: sessionId, text, modality: "text", ...(voiceId ? { voice_id: voiceId } : {}), synth: true },
        {
          onReplyDelta: (delta, soFar) => {
            if (stale()) return;
            if (!messageId) upsertMessage({ text: soFar || delta });
            else replaceMessage({ text: soFar || `${store.get().messages.find((m) => m.id === messageId)?.text ?? ""}${delta}` });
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
            if (typeof data.degrade === "string" && data.degrade !== "") store.set({ notice: `语音通道降级为字幕（${data.degrade}）。` });
          },
          onError: (status) => {
            httpStatus = status;
          },
        },
      );
    } catch {
      player.cancel();
      playback.release(player);
      return "fallback";
    }
    delivered();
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
      if (playback.release(player)) subtitles.stopStreamed();
      if (stale()) return;
      store.set({ ...NOT_SPEAKING, status: store.get().status === "idle" ? "idle" : "listening" });
    };
    const cancelAndEnd = () => {
      player.cancel();
      endStreamed();
    };
    if ((outcome === "done" || outcome === "disconnected") && speaking) {
      if (!(await sounding)) {
        if (stale()) return "completed";
        cancelAndEnd();
        store.set({ notice: NOTICE_NO_SOUND });
        return "completed";
      }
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
      store.set({ notice: NOTICE_TURN_FAILED });
      return "failed";
    }
    cancelAndEnd();
    store.set({ notice: NOTICE_STREAM_CUT });
    return "failed";
  }
}
