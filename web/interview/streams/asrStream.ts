import { FRAMES } from "../../bridge/generated/contract";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { Rec } from "../../bridge/values";
import { STREAMS } from "../../lib/streams/streams";
import { tapFrames, textField, type StreamFrame } from "./frames";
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

/** What the stream heard: the latest partial text, a stop's waiter for the final one, and whether the stream ended. */
class Heard {
  closed = false;
  latest = "";
  private waiter: ((text: string) => void) | undefined;

  /** The text a stop waits for, once the stop is asked. */
  wait(): Promise<string> {
    return new Promise<string>((resolve) => {
      this.waiter = resolve;
    });
  }

  /** A waiting stop answers with `text`. */
  release(text: string): void {
    const w = this.waiter;
    this.waiter = undefined;
    w?.(text);
  }
}

/** What each recognition frame does to what was heard and to the handlers. */
function readFrames(heard: Heard, handlers: AsrHandlers): (frame: StreamFrame) => void {
  return ({ event, data }) => {
    switch (event) {
      case FRAMES.asr.ready:
      case FRAMES.asr.started:
        handlers.onReady?.();
        break;
      case FRAMES.asr.partial:
        heard.latest = textField(data, "text");
        handlers.onPartial?.(heard.latest);
        break;
      case FRAMES.asr.audio:
        handlers.onAudio?.(textField(data, "b64"));
        break;
      case FRAMES.asr.final: {
        const text = textField(data, "text");
        handlers.onFinal?.(text);
        heard.release(text);
        break;
      }
      case FRAMES.asr.error:
        handlers.onError?.(textField(data, "message", "流式识别错误"));
        heard.release(heard.latest);
        break;
      case FRAMES.asr.disconnected:
        if (heard.closed) break;
        heard.closed = true;
        heard.release(heard.latest);
        handlers.onEnded?.();
        break;
    }
  };
}

/** The started stream as its user drives it: audio in chunks, a stop that waits for the final text, a close. */
function asrSession(bridge: AsrBridge, handle: number, heard: Heard, tap: { stop(): void }): AsrStreamSession {
  const chunker = createPcmChunker(MIN_CHUNK_SAMPLES);
  const send = (chunk: Int16Array) => bridge.iv_asr_stream_audio({ handle, pcm_base64: pcm16ToBase64(chunk) });
  return {
    handle,
    pushFrame(samples) {
      if (heard.closed) return;
      const chunk = chunker.push(floatToPcm16(samples));
      if (chunk) void send(chunk).catch(() => undefined);
    },
    async stop() {
      if (heard.closed) return heard.latest;
      const rest = chunker.flush();
      if (rest) await send(rest).catch(() => undefined);
      if (heard.closed) return heard.latest;
      const result = heard.wait();
      try {
        await bridge.iv_asr_stream_stop({ handle });
      } catch (err) {
        heard.release(heard.latest);
        throw err;
      }
      return result;
    },
    close() {
      if (heard.closed) {
        tap.stop();
        return;
      }
      heard.closed = true;
      void bridge.iv_asr_stream_close({ handle }).catch(() => undefined);
      heard.release(heard.latest);
      tap.stop();
    },
  };
}

export async function openAsrStream(bridge: AsrBridge, handlers: AsrHandlers = {}, options: AsrOptions = {}): Promise<AsrStreamSession> {
  const heard = new Heard();
  const tap = tapFrames(STREAMS.speechRecognition, readFrames(heard, handlers));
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
  const session = asrSession(bridge, handle, heard, tap);
  tap.known(handle);
  return session;
}
