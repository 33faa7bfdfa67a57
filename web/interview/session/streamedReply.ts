// A streamed turn's reply as it arrives: its message in the transcript, its
// subtitle lines spoken along the audio pushed to the player, and how the
// turn's end leaves it (played out, cut off, or failed with a notice).
import type { Rec } from "../../bridge/values";
import type { TurnReply } from "../../lib/interview/types";
import { contextRuns } from "../audio/audioContext";
import type { PcmStreamPlayer } from "../audio/pcmStreamPlayer";
import type { TurnHandlers, TurnOutcome } from "../streams/turnStream";
import { NOTICE_NO_SOUND, type ReplyPlayback } from "./replyPlayback";
import type { ReplySubtitles } from "./replySubtitles";
import { nextMessageId, NOT_SPEAKING, type Message, type SessionStore } from "./sessionState";
import { parseSubtitle, rescaleSubtitles, type SubtitleLine } from "./subtitles";
import { applyTurnOutcome } from "./turnOutcome";

export const NOTICE_TURN_FAILED = "这一轮没走完（服务端处理出错），重发一次即可。";
export const NOTICE_STREAM_CUT = "实时语音连接中断了，这条没说完——重发一次即可。";

/** How a streamed turn ended: the whole turn is taken instead only on "fallback". */
export type StreamAnswer = "completed" | "failed" | "fallback";

export interface ReplyParts {
  store: SessionStore;
  playback: ReplyPlayback;
  subtitles: ReplySubtitles;
}

export class StreamedReply {
  private messageId: string | undefined;
  private lines: SubtitleLine[] = [];
  private speaking = false;
  private httpStatus = 0;
  // what is scheduled on a context that never runs never ends
  private readonly sounding: Promise<boolean>;
  private readonly playedMs = () => this.player.playedMs;

  constructor(
    private readonly player: PcmStreamPlayer,
    private readonly parts: ReplyParts,
    private readonly stale: () => boolean,
  ) {
    this.sounding = contextRuns(player.ctx);
  }

  /** What the turn's frames do to the reply, none once a newer step took over. */
  handlers(): TurnHandlers {
    const { store } = this.parts;
    return {
      onReplyDelta: (delta, soFar) => {
        if (this.stale()) return;
        if (!this.messageId) this.upsertMessage({ text: soFar || delta });
        else this.replaceMessage({ text: soFar || `${store.get().messages.find((m) => m.id === this.messageId)?.text ?? ""}${delta}` });
      },
      onReply: (reply, info) => {
        if (!this.stale()) this.upsertMessage({ text: reply, emotion: info.emotion });
      },
      onSentence: () => {
        if (!this.stale()) this.beginSpeaking();
      },
      onAudioChunk: (chunk) => {
        if (this.stale()) return;
        this.beginSpeaking();
        void this.player.pushBase64(chunk);
      },
      onTrack: (track) => {
        if (this.stale()) return;
        const parsed = parseSubtitle(track.subtitle);
        if (parsed.length === 0) return;
        const scheduled = this.player.scheduledMs;
        this.respeak(this.speaking && scheduled > 0 ? rescaleSubtitles(parsed, scheduled) : parsed);
      },
      onDone: (data: Rec) => this.done(data),
      onError: (status) => {
        this.httpStatus = status;
      },
    };
  }

  /** The turn settled: the reply plays out, or is cut off, with a notice where the turn failed. */
  async end(outcome: TurnOutcome): Promise<StreamAnswer> {
    const { store } = this.parts;
    if ((outcome === "done" || outcome === "disconnected") && this.speaking) {
      if (!(await this.sounding)) {
        if (this.stale()) return "completed";
        this.cancelAndEnd();
        store.set({ notice: NOTICE_NO_SOUND });
        return "completed";
      }
      // the player stays current while it plays on, so a send or a stop can still cut it off
      void this.player.done.then((end) => {
        if (end === "completed") this.endStreamed();
      });
      void this.player.finish();
      return "completed";
    }
    this.cancelAndEnd();
    if (outcome === "done" || outcome === "interrupted") return "completed";
    if (outcome === "error" && this.httpStatus === 404) return "fallback";
    store.set({ notice: outcome === "error" ? NOTICE_TURN_FAILED : NOTICE_STREAM_CUT });
    return "failed";
  }

  private done(data: Rec): void {
    if (this.stale()) return;
    const { store } = this.parts;
    const duration = typeof data.duration_ms === "number" ? data.duration_ms : 0;
    const scheduled = this.player.scheduledMs;
    if (duration > 0 && scheduled > 0 && this.lines.length > 0 && Math.abs(duration - scheduled) / scheduled > 0.08) {
      this.respeak(rescaleSubtitles(this.lines, duration));
    }
    // the streamed turn carries the same outcome as a whole one
    applyTurnOutcome(store, data as TurnReply);
    if (typeof data.degrade === "string" && data.degrade !== "") store.set({ notice: `语音通道降级为字幕（${data.degrade}）。` });
  }

  private replaceMessage(patch: Partial<Message>): void {
    const { store } = this.parts;
    store.set({ messages: store.get().messages.map((m) => (m.id === this.messageId ? { ...m, ...patch } : m)) });
  }

  private upsertMessage(patch: Partial<Message>): void {
    if (this.messageId) return this.replaceMessage(patch);
    const { store } = this.parts;
    this.messageId = nextMessageId("assistant");
    store.set({ messages: [...store.get().messages, { id: this.messageId, role: "assistant", text: "", ...patch }] });
  }

  private beginSpeaking(): void {
    if (this.speaking || !this.messageId) return;
    this.speaking = true;
    this.parts.subtitles.beginStreamed(this.lines, this.messageId, this.playedMs);
  }

  private respeak(speech: SubtitleLine[]): void {
    this.lines = speech;
    if (this.speaking) this.parts.subtitles.respeak(speech, this.playedMs);
  }

  private endStreamed(): void {
    const { store, playback, subtitles } = this.parts;
    if (playback.release(this.player)) subtitles.stopStreamed();
    if (this.stale()) return;
    store.set({ ...NOT_SPEAKING, status: store.get().status === "idle" ? "idle" : "listening" });
  }

  private cancelAndEnd(): void {
    this.player.cancel();
    this.endStreamed();
  }
}
