import { releaseWhenPageGoes } from "../whenPageGoes";
import { audioContextType } from "./audioContext";
import { createPcmChunker, floatToPcm16, MIN_CHUNK_SAMPLES, pcm16ToBase64, rms } from "./pcm";

export interface MicCapture {
  stop(): void;
}

/** Below this loudness the first buffers count as silence. */
export const SILENCE_RMS = 0.005;
const FIRST_BUFFER_WAIT_MS = 2000;
const POLL_MS = 100;

export const MIC_BLOCKED_TEXT = "麦克风采集未能启动（浏览器安全策略拦了音频）——请点击页面任意位置后重新接通";
export const MIC_SILENT_TEXT = "麦克风在采集但没有声音——检查系统麦克风开关与音量（Windows 设置→隐私→麦克风），或换个麦克风设备后重新接通";

export const MICROPHONE_MISSING_TEXT = "没有找到可用的麦克风——直接打字也完全可以";

/** No microphone is there, whatever the browser called the refusal. */
export class MicrophoneMissing extends Error {
  override readonly name = "NotFoundError";

  constructor() {
    super(MICROPHONE_MISSING_TEXT);
  }
}

/**
 * Whether a refused request means that there is no microphone. WebKit
 * answers a request that no device meets with an OverconstrainedError that
 * names no constraint, also when there is no device at all; the request asks
 * for nothing a present microphone lacks, so then none is there.
 */
async function missingMicrophone(err: unknown): Promise<boolean> {
  const { name, constraint } = (typeof err === "object" && err !== null ? err : {}) as { name?: unknown; constraint?: unknown };
  if (name === "NotFoundError") return true;
  if (name !== "OverconstrainedError" || (typeof constraint === "string" && constraint !== "")) return false;
  try {
    const devices = await navigator.mediaDevices.enumerateDevices();
    return !devices.some((d) => d.kind === "audioinput");
  } catch {
    return false;
  }
}

/**
 * The microphone with the browser's voice processing wished for, not
 * required (a device without it still opens); a missing one fails with
 * `MicrophoneMissing`, any other refusal with the browser's error.
 */
export async function openMicrophone(): Promise<MediaStream> {
  let stream: MediaStream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({
      audio: { echoCancellation: { ideal: true }, noiseSuppression: { ideal: true }, autoGainControl: { ideal: true } },
    });
  } catch (err) {
    throw (await missingMicrophone(err)) ? new MicrophoneMissing() : err;
  }
  holdUntilPageGoes(stream);
  return stream;
}

/** Every capture the page opened that may still be live: stopped when the page goes. */
const captures = new Set<MediaStream>();
let capturesHeld = false;

function holdUntilPageGoes(stream: MediaStream): void {
  for (const held of captures) if (held.getTracks().every((t) => t.readyState === "ended")) captures.delete(held);
  captures.add(stream);
  if (capturesHeld) return;
  capturesHeld = true;
  releaseWhenPageGoes(() => {
    capturesHeld = false;
    for (const held of captures) held.getTracks().forEach((t) => t.stop());
    captures.clear();
  });
}

/** A 16 kHz context whose script processor hands over every buffer; the graph runs without being heard. */
export interface MicGraph {
  ctx: AudioContext;
  teardown(): void;
}

export function connectMicGraph(stream: MediaStream, onBuffer: (samples: Float32Array) => void): MicGraph {
  const Type = audioContextType();
  const stopTracks = () => stream.getTracks().forEach((t) => t.stop());
  if (!Type) {
    stopTracks();
    throw new Error("AudioContext 不可用");
  }
  const ctx = new Type({ sampleRate: 16000 });
  const forget = releaseWhenPageGoes(() => void ctx.close().catch(() => undefined));
  if (ctx.state === "suspended") void ctx.resume().catch(() => undefined);
  const source = ctx.createMediaStreamSource(stream);
  const processor = ctx.createScriptProcessor(4096, 1, 1);
  const mute = ctx.createGain();
  mute.gain.value = 0;
  processor.onaudioprocess = (e) => onBuffer(e.inputBuffer.getChannelData(0));
  source.connect(processor);
  processor.connect(mute);
  mute.connect(ctx.destination);
  return {
    ctx,
    teardown() {
      processor.onaudioprocess = null;
      for (const node of [processor, source, mute]) {
        try {
          node.disconnect();
        } catch {
          // already disconnected
        }
      }
      stopTracks();
      forget();
      void ctx.close().catch(() => undefined);
    },
  };
}

/** Captures the microphone and hands base64 PCM16 chunks of at least 200 ms to `onChunk`. */
export async function startMicCapture(onChunk: (b64: string) => void): Promise<MicCapture> {
  const stream = await openMicrophone();
  const chunker = createPcmChunker(MIN_CHUNK_SAMPLES);
  let flowing = false;
  let loudest = 0;
  const graph = connectMicGraph(stream, (samples) => {
    flowing = true;
    loudest = Math.max(loudest, rms(samples));
    const chunk = chunker.push(floatToPcm16(samples));
    if (chunk) onChunk(pcm16ToBase64(chunk));
  });
  for (let waited = 0; !flowing && waited < FIRST_BUFFER_WAIT_MS; waited += POLL_MS) {
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
  if (!flowing) {
    graph.teardown();
    throw new Error(MIC_BLOCKED_TEXT);
  }
  if (loudest < SILENCE_RMS) {
    graph.teardown();
    throw new Error(MIC_SILENT_TEXT);
  }
  let stopped = false;
  return {
    stop() {
      if (stopped) return;
      stopped = true;
      const rest = chunker.flush();
      if (rest) onChunk(pcm16ToBase64(rest));
      graph.teardown();
    },
  };
}
