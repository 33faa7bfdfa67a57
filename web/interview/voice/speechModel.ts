// The page's side of the voice detector's model: a worker that loads Silero
// v5 and answers each frame's speech probability. A worker whose model cannot
// be loaded is ended, and one fresh worker (a fresh runtime instance) tries
// once more before the start is refused.
import type { FrameProcessor } from "@ricky0123/vad-web";
import type { ModelReply, ModelRequest, ModelSource } from "./speechModelMessages";

/** The part of a Worker the model uses. */
export interface ModelWorker {
  onmessage: ((event: MessageEvent<ModelReply>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(request: ModelRequest): void;
  terminate(): void;
}

export type ModelWorkerFactory = () => ModelWorker;

type SpeechProbabilities = Awaited<ReturnType<FrameProcessor["modelProcessFunc"]>>;

export interface SpeechModel {
  process(frame: Float32Array): Promise<SpeechProbabilities>;
  reset(): void;
  /** False once its worker has failed: the detector over it needs a new one. */
  readonly working: boolean;
  end(): void;
}

/** Workers tried for one load: the first, and one fresh one after it fails. */
const LOAD_TRIES = 2;

export async function loadSpeechModel(makeWorker: ModelWorkerFactory, source: ModelSource): Promise<SpeechModel> {
  let failure: unknown;
  for (let tried = 0; tried < LOAD_TRIES; tried++) {
    try {
      return await loadInWorker(makeWorker, source);
    } catch (err) {
      failure = err;
    }
  }
  throw failure;
}

async function loadInWorker(makeWorker: ModelWorkerFactory, source: ModelSource): Promise<SpeechModel> {
  const worker = makeWorker();
  const waiting: { resolve(p: SpeechProbabilities): void; reject(err: Error): void }[] = [];
  let working = true;
  const fail = (message: string) => {
    working = false;
    worker.terminate();
    for (const frame of waiting.splice(0)) frame.reject(new Error(message));
  };
  try {
    await new Promise<void>((loaded, refused) => {
      worker.onerror = (event) => refused(new Error(event.message || "the onnx model's worker failed to start"));
      worker.onmessage = (event) => {
        if (event.data.kind === "loaded") loaded();
        else if (event.data.kind === "loadFailed") refused(new Error(event.data.message));
      };
      worker.postMessage({ kind: "load", ...source });
    });
  } catch (err) {
    fail("");
    throw err;
  }
  worker.onerror = (event) => fail(event.message || "the onnx model's worker stopped");
  worker.onmessage = (event) => {
    const reply = event.data;
    if (reply.kind === "probability") waiting.shift()?.resolve({ isSpeech: reply.isSpeech, notSpeech: 1 - reply.isSpeech });
    else if (reply.kind === "frameFailed") waiting.shift()?.reject(new Error(reply.message));
  };
  return {
    process(frame) {
      if (!working) return Promise.reject(new Error("the onnx model's worker has stopped"));
      return new Promise((resolve, reject) => {
        waiting.push({ resolve, reject });
        worker.postMessage({ kind: "frame", samples: frame });
      });
    },
    reset() {
      if (working) worker.postMessage({ kind: "reset" });
    },
    get working() {
      return working;
    },
    end() {
      fail("the voice detector was released");
    },
  };
}
