// Which subtitle line of the assistant's reply is being spoken: a whole
// reply's lines run on a clock of their own (stretched to the clip when
// there is one, which then ends the speaking), a streamed reply's follow what
// its player has played.
import { NOT_SPEAKING, type SessionStatus, type SessionStore } from "./sessionState";
import { followSubtitles, rescaleSubtitles, scheduleSubtitleTimer, type SubtitleClock, type SubtitleLine } from "./subtitles";

/** What the lines of a whole reply learn of its clip. */
export interface SpokenClip {
  durationMs: number;
  done: Promise<unknown>;
}

export class ReplySubtitles {
  private timer: SubtitleClock | undefined;
  private follower: SubtitleClock | undefined;
  /** Marks the whole reply being spoken; a clip that ends after another began changes nothing. */
  private speaking: object | undefined;

  constructor(private readonly store: SessionStore) {}

  /** Speaks a whole reply's lines; `back` is the status once they, or the clip, have ended. */
  speakWhole(lines: SubtitleLine[], messageId: string, back: SessionStatus, clip: SpokenClip | undefined): void {
    this.cancelTimer();
    if (lines.length === 0) {
      this.speaking = undefined;
      this.store.set({ ...NOT_SPEAKING, status: back });
      return;
    }
    const timed = clip ? rescaleSubtitles(lines, clip.durationMs) : lines;
    const mark = {};
    this.speaking = mark;
    const end = () => {
      if (this.speaking !== mark) return;
      this.speaking = undefined;
      this.cancelTimer();
      this.store.set({ ...NOT_SPEAKING, status: back });
    };
    this.store.set({ speech: timed, speakingId: messageId, speakLine: -1, status: "speaking" });
    this.timer = scheduleSubtitleTimer(timed, {
      onLine: (index) => {
        if (this.speaking === mark) this.store.set({ speakLine: index });
      },
      onEnd: () => {
        if (!clip) end();
        else if (this.speaking === mark) this.store.set({ speakLine: -1 });
      },
    });
    if (clip) void clip.done.then(end);
  }

  /** The whole reply stops being spoken: its clock stops and its clip's end changes nothing. */
  stopWhole(): void {
    this.cancelTimer();
    this.speaking = undefined;
  }

  /** A streamed reply starts being spoken at its first line. */
  beginStreamed(lines: SubtitleLine[], messageId: string, playedMs: () => number): void {
    this.store.set({ speech: lines, speakingId: messageId, speakLine: lines.length > 0 ? 0 : -1, status: "speaking" });
    this.follow(lines, playedMs);
  }

  /** A streamed reply's lines, timed anew while it is spoken. */
  respeak(lines: SubtitleLine[], playedMs: () => number): void {
    this.store.set({ speech: lines });
    this.follow(lines, playedMs);
  }

  stopStreamed(): void {
    this.follower?.cancel();
    this.follower = undefined;
  }

  private follow(lines: SubtitleLine[], playedMs: () => number): void {
    this.follower?.cancel();
    this.follower = followSubtitles(
      lines,
      {
        onLine: (index) => this.store.set({ speakLine: index }),
        onEnd: () => this.store.set({ speakLine: -1 }),
      },
      playedMs,
    );
  }

  private cancelTimer(): void {
    this.timer?.cancel();
    this.timer = undefined;
  }
}
