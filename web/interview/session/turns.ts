// One turn of the interview: what the user said goes to the service as a
// streamed turn (the reply's text, voice and subtitle track as they arrive)
// or, where the stream is off or not there, as a whole turn. Either way the
// turn's outcome (cards, readiness, phase, plan) lands in the state.
import { toIviError } from "../../lib/interview/errors";
import { ivPostTurn } from "../../lib/interview/routes";
import type { TurnReply } from "../../lib/interview/types";
import { openTurnStream, type TurnStream } from "../streams/turnStream";
import type { ReplyPlayback } from "./replyPlayback";
import type { ReplySubtitles } from "./replySubtitles";
import { nextMessageId, type Message, type SessionBridge, type SessionStore } from "./sessionState";
import { StreamedReply, type StreamAnswer } from "./streamedReply";
import { parseSubtitle, type SubtitleLine } from "./subtitles";
import { applyTurnOutcome } from "./turnOutcome";

const env = import.meta.env as Record<string, string | undefined>;

/** Streamed turns are off only when the build sets IV_STREAM to "0". */
export function isStreamedTurnEnabled(): boolean {
  return env.IV_STREAM !== "0";
}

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
    applyTurnOutcome(store, reply);
    const lines = parseSubtitle(reply.subtitle);
    const message: Message = { id: nextMessageId("assistant"), role: "assistant", text: reply.reply ?? "", emotion: reply.emotion, subtitle: lines };
    store.set({ messages: [...store.get().messages, message] });
    await this.parts.speakWhole(reply.audio_base64, lines, message.id, stale);
  }

  private async streamed(sessionId: string, text: string, stale: () => boolean, delivered: () => void): Promise<StreamAnswer> {
    const { bridge, store, playback } = this.parts;
    const player = playback.openStream();
    if (!player) return "fallback";
    const reply = new StreamedReply(player, this.parts, stale);
    let turn: TurnStream;
    try {
      const voiceId = store.get().voiceId;
      const body = { session_id: sessionId, text, modality: "text", ...(voiceId ? { voice_id: voiceId } : {}), synth: true };
      turn = await openTurnStream(bridge, body, reply.handlers());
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
    return reply.end(outcome);
  }
}
