// The microphone's voice-activity detector: vad-web's Silero v5 model and
// worklet served from the page's own /vad/, onnxruntime-web's WebAssembly
// from /vad/ort/ on one thread (the page is not cross-origin isolated). The
// library and its runtime load only when a detector is first started, once
// the microphone is open.
//
// The page makes one detector and keeps it: stopping releases the
// microphone and suspends the detector's audio context, and the next start
// resumes both with the model already loaded. A detector made afresh for
// every call left its closed context reachable through the worklet node,
// whose processor never ran again to see the stop: a few MiB each call.
import type { MicVAD } from "@ricky0123/vad-web";
import { audioContextType, contextRuns } from "../../lib/interview/audioContext";
import { openMicrophone } from "../../lib/interview/micCapture";

export const VAD_ASSET_BASE = "/vad/";
export const ORT_WASM_BASE = "/vad/ort/";

export interface DetectorCallbacks {
  onSpeechStart(): void;
  /** The utterance's samples, 16 kHz float. */
  onSpeechEnd(samples: Float32Array): void;
  /** A speech start that proved too short to be speech: no speech end follows it. */
  onMisfire?(): void;
  /** Every 512-sample frame the detector has processed. */
  onFrame?(frame: Float32Array): void;
}

export interface VoiceDetector {
  /** Releases the microphone; the page keeps the model for the next start. */
  stop(): Promise<void>;
}

/** The page's one detector, and who it listens for now. */
interface PageDetector {
  vad: MicVAD;
  ctx: AudioContext;
  stream: MediaStream | null;
  listener: DetectorCallbacks | null;
}

let kept: PageDetector | undefined;
// starts and stops run one after another: a hang-up followed at once by a
// new call must not resume the detector while it is still being paused
let queue: Promise<unknown> = Promise.resolve();

function inTurn<T>(step: () => Promise<T>): Promise<T> {
  const next = queue.then(step, step);
  queue = next.catch(() => undefined);
  return next;
}

const stopTracks = (stream: MediaStream | null) => stream?.getTracks().forEach((t) => t.stop());

/** Resolves once the detector listens; rejects when the model, runtime or microphone cannot be had. */
export function startVoiceDetector(callbacks: DetectorCallbacks): Promise<VoiceDetector> {
  return inTurn(async () => {
    if (kept?.listener) throw new Error("the voice detector is already listening");
    // a microphone that will not open says so before the model is fetched
    const stream = await openMicrophone();
    let detector: PageDetector;
    try {
      detector = kept ? await resume(kept, stream, callbacks) : await newDetector(stream, callbacks);
    } catch (err) {
      stopTracks(stream);
      throw err;
    }
    kept = detector;
    let stopped = false;
    return {
      stop() {
        if (stopped) return Promise.resolve();
        stopped = true;
        return inTurn(() => pause(detector));
      },
    };
  });
}

async function newDetector(stream: MediaStream, callbacks: DetectorCallbacks): Promise<PageDetector> {
  const Type = audioContextType();
  if (!Type) throw new Error("AudioContext 不可用");
  const { MicVAD } = await import("@ricky0123/vad-web");
  const ctx = new Type();
  const made: Omit<PageDetector, "vad"> = { ctx, stream, listener: callbacks };
  // the microphone is opened for each start before the detector is asked
  const opened = async () => {
    if (!made.stream) throw new Error("the voice detector has no microphone open");
    return made.stream;
  };
  try {
    const vad = await MicVAD.new({
      model: "v5",
      audioContext: ctx,
      getStream: opened,
      resumeStream: opened,
      baseAssetPath: VAD_ASSET_BASE,
      onnxWASMBasePath: ORT_WASM_BASE,
      ortConfig: (ort) => {
        ort.env.logLevel = "error";
        ort.env.wasm.numThreads = 1;
      },
      onSpeechStart: () => made.listener?.onSpeechStart(),
      onSpeechEnd: (samples) => made.listener?.onSpeechEnd(samples),
      onVADMisfire: () => made.listener?.onMisfire?.(),
      onFrameProcessed: (_probabilities, frame) => made.listener?.onFrame?.(frame),
    });
    return Object.assign(made, { vad });
  } catch (err) {
    void ctx.close().catch(() => undefined);
    throw err;
  }
}

async function resume(detector: PageDetector, stream: MediaStream, callbacks: DetectorCallbacks): Promise<PageDetector> {
  detector.stream = stream;
  detector.listener = callbacks;
  try {
    await contextRuns(detector.ctx);
    await detector.vad.start();
    return detector;
  } catch (err) {
    // a detector that would not resume is not kept: the next start makes a new one
    kept = undefined;
    detector.listener = null;
    detector.stream = null;
    await detector.vad.destroy().catch(() => undefined);
    await detector.ctx.close().catch(() => undefined);
    throw err;
  }
}

async function pause(detector: PageDetector): Promise<void> {
  detector.listener = null;
  try {
    // stops the microphone's tracks and forgets any utterance begun
    await detector.vad.pause();
    await detector.ctx.suspend();
  } catch {
    stopTracks(detector.stream);
    if (kept === detector) kept = undefined;
    await detector.vad.destroy().catch(() => undefined);
    await detector.ctx.close().catch(() => undefined);
  } finally {
    detector.stream = null;
  }
}
