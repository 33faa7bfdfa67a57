// What the two realtime companions share: their frame listener, their
// playback that starts a fresh run after one has played out or was stopped,
// and the text of a microphone that would not start.
import { findDeskhost } from "../../bridge/deskhost";
import { getAudioContext } from "../audio/audioContext";
import { tapFrames, type FrameTap, type StreamFrame } from "../streams/frames";
import type { StreamKind } from "../../lib/streams/streams";
import type { MicCapture } from "../audio/micCapture";
import { PcmStreamPlayer } from "../audio/pcmStreamPlayer";

/**
 * The stream's frames; outside the desktop shell no frame can come, and the
 * start command's own refusal says why.
 */
export function tapCompanionFrames(kind: StreamKind<number>, onFrame: (frame: StreamFrame) => void): FrameTap {
  if (findDeskhost()) return tapFrames(kind, onFrame);
  return { known: () => undefined, stop: () => undefined };
}

export interface Playback {
  /** queues PCM16 audio at `rate` on the current run, or a fresh one */
  push(b64: string, rate: number): void;
  /** stops the current run; the milliseconds it had played */
  cancel(): number;
}

export function createPlayback(makePlayer: () => PcmStreamPlayer = () => new PcmStreamPlayer(getAudioContext())): Playback {
  let player: PcmStreamPlayer | null = null;
  return {
    push(b64, rate) {
      if (!player || player.ended) player = makePlayer();
      player.pushPcmBase64(b64, rate);
    },
    cancel() {
      const played = player && !player.ended ? player.playedMs : 0;
      player?.cancel();
      return Math.max(0, played);
    },
  };
}

const MIC_REFUSED = /NotAllowed|denied/i;

export function micStartError(err: unknown): Error {
  const message = err instanceof Error ? `${err.name}: ${err.message}` : String(err);
  return new Error(MIC_REFUSED.test(message) ? "麦克风没打开或被拒绝——检查系统麦克风权限后重试。" : err instanceof Error ? err.message : String(err));
}

/**
 * A companion's life: running until the service ends it (the page is told
 * once) or the page stops it (nothing is told); either releases the
 * microphone, the playback and the listener, each once.
 */
export class CompanionLife {
  private ended = false;
  private stopped = false;
  private mic: MicCapture | null = null;

  constructor(
    private readonly playback: Playback,
    private readonly tap: () => FrameTap,
    private readonly onEnded?: () => void,
  ) {}

  get running(): boolean {
    return !this.ended && !this.stopped;
  }

  /** The service's end; `release` frees what only this companion holds. */
  end(release?: () => void): void {
    if (!this.running) return;
    this.ended = true;
    this.releaseAll(release);
    this.onEnded?.();
  }

  stop(release: () => void): void {
    if (!this.running) return;
    this.stopped = true;
    this.releaseAll(release);
  }

  /** Starts the microphone; when it will not start, `release` runs and the start fails with the microphone's text. */
  async startMic(start: () => Promise<MicCapture>, release: () => void): Promise<void> {
    try {
      this.mic = await start();
    } catch (err) {
      this.ended = true;
      this.releaseAll(release);
      throw micStartError(err);
    }
    // the service may have ended the session while the microphone started
    if (!this.running) this.mic.stop();
  }

  private releaseAll(release?: () => void): void {
    this.mic?.stop();
    release?.();
    this.playback.cancel();
    this.tap().stop();
  }
}
