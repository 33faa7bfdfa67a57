// What the two realtime companions share: their frame listener, their
// playback that starts a fresh run after one has played out or was stopped,
// and the text of a microphone that would not start.
import { findDeskhost } from "../../bridge/deskhost";
import { getAudioContext } from "../../lib/interview/audioContext";
import { tapFrames, type FrameTap, type StreamFrame } from "../../lib/interview/frames";
import { PcmStreamPlayer } from "../../lib/interview/pcmStreamPlayer";

/**
 * The stream's frames; outside the desktop shell no frame can come, and the
 * start command's own refusal says why.
 */
export function tapCompanionFrames(eventName: string, onFrame: (frame: StreamFrame) => void): FrameTap {
  if (findDeskhost()) return tapFrames(eventName, onFrame);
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
