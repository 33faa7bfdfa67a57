// What the voice channels need of the interview client: streaming recognition,
// microphone capture and streamed playback. The page hands in the client's own
// functions; tests hand in fakes.

export interface AsrStreamHandlers {
  onReady?: () => void;
  onPartial?: (text: string) => void;
  onAudio?: (b64: string) => void;
  onFinal?: (text: string) => void;
  onError?: (message: string) => void;
  onEnded?: () => void;
}

export interface AsrStreamOptions {
  channel?: "asr" | "seeduplex";
  persona?: Record<string, unknown>;
}

export interface AsrStream {
  readonly handle: number;
  /** 16 kHz float samples */
  pushFrame(samples: Float32Array): void;
  /** resolves to the recognised text */
  stop(): Promise<string>;
  close(): void;
}

export interface StreamPlayer {
  /** PCM16 mono at `rate`, base64 */
  pushPcmBase64(b64: string, rate: number): void;
  cancel(): void;
  /** milliseconds played since the first buffer */
  playedMs(): number;
  /** true once the run has played out or was cancelled; it then plays nothing more */
  settled(): boolean;
}

export interface MicCapture {
  stop(): void;
}

export interface CallClient {
  openAsrStream(handlers: AsrStreamHandlers, options?: AsrStreamOptions): Promise<AsrStream>;
  /** PCM16 chunks at 16 kHz, base64 */
  startMicCapture(onChunk: (b64: string) => void): Promise<MicCapture>;
  createPlayer(): StreamPlayer;
  streamingAsrEnabled(): boolean;
}

const MIC_REFUSED = /notallowed|denied/i;

/** The text a companion fails with when its microphone does not start. */
export function micFailureText(err: unknown): string {
  const message = err instanceof Error ? err.message : String(err);
  return MIC_REFUSED.test(message) || MIC_REFUSED.test((err as { name?: string })?.name ?? "")
    ? "麦克风没打开或被拒绝——检查系统麦克风权限后重试。"
    : message;
}
