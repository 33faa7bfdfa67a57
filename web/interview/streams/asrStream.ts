import { FRAMES } from "../../bridge/generated/contract";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { Rec } from "../../bridge/values";
import { STREAMS } from "../../lib/streams/streams";
import { tapFrames, textField } from "./frames";
import { createPcmChunker, floatToPcm16, MIN_CHUNK_SAMPLES, pcm16ToBase64 } from "../audio/pcm";

export interface AsrHandlers {
  onReady?(): void;
  onPartial?(text: string): void;
  onAudio?(b64: string): void;
  onFinal?(text: string): void;
  onError?(message: string): void;
  onEnded?(): void;
}

export interface AsrOptions {
  channel?: "asr" | "seeduplex";
  persona?: Rec;
}

export interface AsrStreamSession {
  handle: number;
  /** 32-bit float samples at 16 kHz; nothing once the session is closed. */
  pushFrame(samples: Float32Array): void;
  /** Resolves with the final text, or the latest partial one when the stream ends otherwise. */
  stop(): Promise<string>;
  close(): void;
}

export type AsrBridge = Pick<NativeBridge, "iv_asr_stream_start" | "iv_asr_stream_audio" | "iv_asr_stream_stop" | "iv_asr_stream_close">;

const env = import.meta.env as Record<string, string | undefined>;

/** Streaming recognition is off only when the build sets IV_ASR_STREAM to "0". */
export function isStreamingAsrEnabled(): boolean {
  return env.IV_ASR_STREAM !== "0";
}

export async function openAsrStream(bridge: AsrBridge, handlers: AsrHandlers = {}, options: AsrOptions = {}): Promise<AsrStreamSession> {
  let closed = false;
  let latest = "";
  let waiter: ((text: string) => void) | undefined;
  const release = (text: string) => {
    const w = waiter;
    waiter = undefined;
    w?.(text);
  };
  const tap = tapFrames(STREAMS.speechRecognition, ({ event, data }) => {
    switch (event) {
      case FRAMES.asr.ready:
      case FRAMES.asr.started:
        handlers.onReady?.();
        break;
      case FRAMES.asr.partial:
        latest = textField(data, "text");
        handlers.onPartial?.(latest);
        break;
      case FRAMES.asr.audio:
        handlers.onAudio?.(textField(data, "b64"));
        break;
      case FRAMES.asr.final: {
        const text = textField(data, "text");
        handlers.onFinal?.(text);
        release(text);
        break;
      }
      case FRAMES.asr.error:
        handlers.onError?.(textField(data, "message", "流式识别错误"));
        release(latest);
        break;
      case FRAMES.asr.disconnected:
        if (closed) break;
        closed = true;
        release(latest);
        handlers.onEnded?.();
        break;
    }
  });

  const start: Rec = {};
  if (options.channel !== undefined) start.channel = options.channel;
  if (options.persona !== undefined) start.persona = options.persona;
  let handle: number;
  try {
    handle = (await bridge.iv_asr_stream_start(start)) as number;
  } catch (err) {
    tap.stop();
    throw err;
  }
  const chunker = createPcmChunker(MIN_CHUNK_SAMPLES);
  const send = (chunk: Int16Array) => bridge.iv_asr_stream_audio({ handle, pcm_base64: pcm16ToBase64(chunk) });
  tap.known(handle);

  return {
    handle,
    pushFrame(samples) {
      if (closed) return;
      const chunk = chunker.push(floatToPcm16(samples));
      if (chunk) void send(chunk).catch(() => undefined);
    },
    async stop() {
      if (closed) return latest;
      const rest = chunker.flush();
      if (rest) await send(rest).catch(() => undefined);
      if (closed) return latest;
      const result = new Promise<string>((resolve) => {
        waiter = resolve;
      });
      try {
        await bridge.iv_asr_stream_stop({ handle });
      } catch (err) {
        release(latest);
        throw err;
      }
      return result;
    },
    close() {
      if (closed) {
        tap.stop();
        return;
      }
      closed = true;
      void bridge.iv_asr_stream_close({ handle }).catch(() => undefined);
      release(latest);
      tap.stop();
    },
  };
}
