// The microphone's voice-activity detector: vad-web's worklet cuts the
// microphone into 512-sample frames at 16 kHz, vad-web's frame processor
// turns their speech probabilities into utterances, and the Silero v5 model
// runs in a worker of its own (see speechModel.ts), all from the page's own
// /vad/. The library loads only when a detector is first started, once the
// microphone is open.
//
// The page makes one detector and keeps it: stopping releases the
// microphone and suspends the detector's audio context, and the next start
// resumes both with the model already loaded. A detector made afresh for
// every call left its closed context reachable through the worklet node,
// whose processor never ran again to see the stop: a few MiB each call.
import type { FrameProcessor } from "@ricky0123/vad-web";
import { audioContextType, contextRuns } from "../audio/audioContext";
import { openMicrophone } from "../audio/micCapture";
import { releaseWhenPageGoes } from "../whenPageGoes";
import { loadSpeechModel, type ModelWorker, type SpeechModel } from "./speechModel";

export const VAD_ASSET_BASE = "/vad/";
export const ORT_WASM_BASE = "/vad/ort/";

/** Silero v5 hears 512 samples at a time at 16 kHz: 32 ms. */
const FRAME_SAMPLES = 512;
const MS_PER_FRAME = FRAME_SAMPLES / 16;
const WORKLET_PROCESSOR = "vad-helper-worklet";

type FrameEvent = Parameters<Parameters<FrameProcessor["process"]>[1]>[0];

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
  ctx: AudioContext;
  node: AudioWorkletNode;
  /** Tells the worklet's processor to end, so nothing keeps the context alive. */
  endWorklet(): void;
  model: SpeechModel;
  frames: FrameProcessor;
  source: MediaStreamAudioSourceNode | null;
  stream: MediaStream | null;
  listener: DetectorCallbacks | null;
  /** Lets go of the page's hold on it, once it is released anyway. */
  forget?: () => void;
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

const modelWorker = (): ModelWorker => new Worker(new URL("./speechModel.worker.ts", import.meta.url), { type: "module" });

/** Resolves once the detector listens; rejects when the model, runtime or microphone cannot be had. */
export function startVoiceDetector(callbacks: DetectorCallbacks): Promise<VoiceDetector> {
  return inTurn(async () => {
    if (kept?.listener) throw new Error("the voice detector is already listening");
    // a detector whose model worker has failed since the last call is made anew
    if (kept && !kept.model.working) release(kept);
    // a microphone that will not open says so before the model is fetched
    const stream = await openMicrophone();
    let detector: PageDetector;
    try {
      detector = kept ? await resume(kept, stream, callbacks) : await newDetector(stream, callbacks);
    } catch (err) {
      stopTracks(stream);
      throw err;
    }
    if (kept !== detector) {
      kept = detector;
      // its context, worklet thread and model worker go with the page
      detector.forget = releaseWhenPageGoes(() => release(detector));
    }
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
  const { FrameProcessor, Message, getDefaultRealTimeVADOptions } = await import("@ricky0123/vad-web");
  const ctx = new Type();
  let model: SpeechModel | undefined;
  try {
    await ctx.audioWorklet.addModule(`${VAD_ASSET_BASE}vad.worklet.bundle.min.js`);
    const loaded = await loadSpeechModel(modelWorker, { modelUrl: `${VAD_ASSET_BASE}silero_vad_v5.onnx`, wasmBase: ORT_WASM_BASE });
    model = loaded;
    const node = new AudioWorkletNode(ctx, WORKLET_PROCESSOR, { processorOptions: { frameSamples: FRAME_SAMPLES } });
    // the worklet writes nothing worth hearing; a silent path keeps it pulled
    const mute = ctx.createGain();
    mute.gain.value = 0;
    node.connect(mute).connect(ctx.destination);
    const { positiveSpeechThreshold, negativeSpeechThreshold, redemptionMs, preSpeechPadMs, minSpeechMs, submitUserSpeechOnPause } = getDefaultRealTimeVADOptions("v5");
    const frames = new FrameProcessor(
      (frame) => loaded.process(frame),
      () => loaded.reset(),
      { positiveSpeechThreshold, negativeSpeechThreshold, redemptionMs, preSpeechPadMs, minSpeechMs, submitUserSpeechOnPause },
      MS_PER_FRAME,
    );
    const endWorklet = () => node.port.postMessage(Message.SpeechStop);
    const made: PageDetector = { ctx, node, endWorklet, model: loaded, frames, source: null, stream: null, listener: null };
    const tell = (event: FrameEvent) => {
      const listener = made.listener;
      if (!listener) return;
      if (event.msg === Message.SpeechStart) listener.onSpeechStart();
      else if (event.msg === Message.SpeechEnd) listener.onSpeechEnd(event.audio);
      else if (event.msg === Message.VADMisfire) listener.onMisfire?.();
      else if (event.msg === Message.FrameProcessed) listener.onFrame?.(event.frame);
    };
    // each frame waits for the one before: the processor's state runs through them in order
    let heard: Promise<void> = Promise.resolve();
    node.port.onmessage = (event: MessageEvent<{ message?: string; data?: ArrayBuffer }>) => {
      const { message, data } = event.data;
      if (message !== Message.AudioFrame || !data || !made.listener) return;
      const frame = new Float32Array(data);
      heard = heard.then(() => frames.process(frame, tell)).catch(() => undefined);
    };
    return await listen(made, stream, callbacks);
  } catch (err) {
    model?.end();
    void ctx.close().catch(() => undefined);
    throw err;
  }
}

/** Connects the microphone and starts hearing it, from silence. */
async function listen(detector: PageDetector, stream: MediaStream, callbacks: DetectorCallbacks): Promise<PageDetector> {
  detector.stream = stream;
  detector.listener = callbacks;
  detector.frames.reset();
  detector.frames.resume();
  await contextRuns(detector.ctx);
  detector.source = detector.ctx.createMediaStreamSource(stream);
  detector.source.connect(detector.node);
  return detector;
}

async function resume(detector: PageDetector, stream: MediaStream, callbacks: DetectorCallbacks): Promise<PageDetector> {
  try {
    return await listen(detector, stream, callbacks);
  } catch (err) {
    // a detector that would not resume is not kept: the next start makes a new one
    release(detector);
    throw err;
  }
}

function disconnect(detector: PageDetector): void {
  detector.listener = null;
  detector.source?.disconnect();
  detector.source = null;
  stopTracks(detector.stream);
  detector.stream = null;
}

function release(detector: PageDetector): void {
  if (kept === detector) kept = undefined;
  detector.forget?.();
  disconnect(detector);
  detector.node.port.onmessage = null;
  detector.endWorklet();
  detector.node.disconnect();
  detector.model.end();
  void detector.ctx.close().catch(() => undefined);
}

async function pause(detector: PageDetector): Promise<void> {
  // forgets any utterance begun: nobody listens for its end
  disconnect(detector);
  detector.frames.pause(() => undefined);
  try {
    await detector.ctx.suspend();
  } catch {
    release(detector);
  }
}
