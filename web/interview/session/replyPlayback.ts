// What sounds of the assistant's replies: a whole reply's clip and a streamed
// reply's player, at most one of each. A newer one cuts the one before off.
import { getAudioContext, playClipBase64, wakeAudioContext, type ClipPlayback } from "../audio/audioContext";
import { PcmStreamPlayer } from "../audio/pcmStreamPlayer";

export const NOTICE_NO_SOUND = "声音暂时放不出来，先用文字继续（不影响整理）。";

export class ReplyPlayback {
  private clip: ClipPlayback | undefined;
  private player: PcmStreamPlayer | undefined;

  /** Called from the person's own step (a click, a key), so that what she says next can sound. */
  wake(): void {
    wakeAudioContext();
  }

  /** A whole reply's audio playing, not yet held; nothing for a reply without audio or audio that cannot sound. */
  async playClip(audio: string | undefined): Promise<ClipPlayback | undefined> {
    return audio ? playClipBase64(audio) : undefined;
  }

  /** The clip now sounding; the one before stops. */
  holdClip(clip: ClipPlayback | undefined): void {
    this.clip?.cancel();
    this.clip = clip;
  }

  stopClip(): void {
    this.clip?.cancel();
    this.clip = undefined;
  }

  /** A player for the next streamed reply, now the current one; none where the page has no audio output. */
  openStream(): PcmStreamPlayer | undefined {
    let player: PcmStreamPlayer;
    try {
      player = new PcmStreamPlayer(getAudioContext());
    } catch {
      return undefined;
    }
    this.player = player;
    return player;
  }

  /** Whether `player` was still the current one; it is not any more. */
  release(player: PcmStreamPlayer): boolean {
    if (this.player !== player) return false;
    this.player = undefined;
    return true;
  }

  stopStream(): void {
    this.player?.cancel();
    this.player = undefined;
  }

  /** How much of the streamed reply has sounded, for an interruption to tell the service. */
  get streamedMs(): number | undefined {
    return this.player?.playedMs;
  }
}
