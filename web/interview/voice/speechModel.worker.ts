// The voice detector's Silero v5 model in a worker of its own. Each worker is
// a fresh realm with its own runtime instance, so a runtime left broken by a
// failed load is ended with its worker and never serves another try.
import * as ort from "onnxruntime-web/wasm";
import type { ModelReply, ModelRequest, ModelSource } from "./speechModelMessages";

const STATE_SHAPE = [2, 1, 128];
// at 16 kHz the model reads each frame behind the last 64 samples of the one before
const CONTEXT_SAMPLES = 64;

interface WorkerScope {
  onmessage: ((event: MessageEvent<ModelRequest>) => void) | null;
  postMessage(reply: ModelReply): void;
}

const scope = self as unknown as WorkerScope;
const sampleRate = new ort.Tensor("int64", BigInt64Array.of(16000n), [1]);
let session: ort.InferenceSession | undefined;
let state = silence();
let context = new Float32Array(CONTEXT_SAMPLES);
// frames carry the model's state from one to the next, so each waits for the one before
let turn: Promise<void> = Promise.resolve();

function silence(): ort.Tensor {
  return new ort.Tensor("float32", new Float32Array(2 * 128), STATE_SHAPE);
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

async function load(source: ModelSource): Promise<void> {
  ort.env.logLevel = "error";
  ort.env.wasm.numThreads = 1;
  ort.env.wasm.wasmPaths = source.wasmBase;
  const response = await fetch(source.modelUrl);
  if (!response.ok) throw new Error(`onnx model: HTTP ${response.status}`);
  session = await ort.InferenceSession.create(await response.arrayBuffer(), { executionProviders: ["wasm"] });
}

async function speechProbability(samples: Float32Array): Promise<number> {
  if (!session) throw new Error("the onnx model is not loaded");
  const joined = new Float32Array(CONTEXT_SAMPLES + samples.length);
  joined.set(context);
  joined.set(samples, CONTEXT_SAMPLES);
  const input = new ort.Tensor("float32", joined, [1, joined.length]);
  const out = await session.run({ input, state, sr: sampleRate });
  state = out.stateN;
  context = samples.slice(-CONTEXT_SAMPLES);
  return (out.output.data as Float32Array)[0];
}

function handle(request: ModelRequest): Promise<void> {
  switch (request.kind) {
    case "load":
      return load(request).then(
        () => scope.postMessage({ kind: "loaded" }),
        (err: unknown) => scope.postMessage({ kind: "loadFailed", message: messageOf(err) }),
      );
    case "frame":
      return speechProbability(request.samples).then(
        (isSpeech) => scope.postMessage({ kind: "probability", isSpeech }),
        (err: unknown) => scope.postMessage({ kind: "frameFailed", message: messageOf(err) }),
      );
    case "reset":
      state = silence();
      context = new Float32Array(CONTEXT_SAMPLES);
      return Promise.resolve();
  }
}

scope.onmessage = (event) => {
  turn = turn.then(() => handle(event.data));
};
