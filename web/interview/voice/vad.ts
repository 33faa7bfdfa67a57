// The microphone's voice-activity detector: vad-web's Silero v5 model and
// worklet served from the page's own /vad/, onnxruntime-web's WebAssembly
// from /vad/ort/ on one thread (the page is not cross-origin isolated). The
// library and its runtime load only when a detector is first started, once
// the microphone is open.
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
  /** Releases the microphone, the audio context and the model. */
  stop(): Promise<void>;
}

/** Resolves once the detector listens; rejects when the model, runtime or microphone cannot be had. */
export async function startVoiceDetector(callbacks: DetectorCallbacks): Promise<VoiceDetector> {
  // a microphone that will not open says so before the model is fetched
  const stream = await openMicrophone();
  let vad: Awaited<ReturnType<typeof newDetector>>;
  try {
    vad = await newDetector(callbacks, stream);
  } catch (err) {
    stream.getTracks().forEach((t) => t.stop());
    throw err;
  }
  let stopped = false;
  return {
    async stop() {
      if (stopped) return;
      stopped = true;
      await vad.destroy();
    },
  };
}

async function newDetector(callbacks: DetectorCallbacks, stream: MediaStream) {
  const { MicVAD } = await import("@ricky0123/vad-web");
  return MicVAD.new({
    model: "v5",
    getStream: async () => stream,
    resumeStream: openMicrophone,
    baseAssetPath: VAD_ASSET_BASE,
    onnxWASMBasePath: ORT_WASM_BASE,
    ortConfig: (ort) => {
      ort.env.logLevel = "error";
      ort.env.wasm.numThreads = 1;
    },
    onSpeechStart: () => callbacks.onSpeechStart(),
    onSpeechEnd: (samples) => callbacks.onSpeechEnd(samples),
    onVADMisfire: () => callbacks.onMisfire?.(),
    onFrameProcessed: (_probabilities, frame) => callbacks.onFrame?.(frame),
  });
}
