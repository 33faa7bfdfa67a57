import { describe, expect, it } from "vitest";
import { callErrorText } from "../channels";
import type { ModelWorker } from "./speechModel";
import { loadSpeechModel } from "./speechModel";
import type { ModelReply, ModelRequest } from "./speechModelMessages";

/** How one fake worker answers a load: loads, reports a failure, or fails as a script. */
type LoadOutcome = "loads" | "fails" | "errors";

const SESSION_FAILURE = "Can't create a session. ERROR_CODE: 1, ERROR_MESSAGE: /build/onnxruntime/core/session/inference_session.cc";

class FakeWorker implements ModelWorker {
  onmessage: ((event: MessageEvent<ModelReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  frames = 0;

  constructor(private readonly outcome: LoadOutcome) {}

  postMessage(request: ModelRequest): void {
    queueMicrotask(() => {
      if (this.terminated) return;
      if (request.kind === "load") {
        if (this.outcome === "errors") this.onerror?.({ message: "SyntaxError: the worker's script did not parse" } as ErrorEvent);
        else this.reply(this.outcome === "loads" ? { kind: "loaded" } : { kind: "loadFailed", message: SESSION_FAILURE });
      } else if (request.kind === "frame") {
        this.frames += 1;
        this.reply({ kind: "probability", isSpeech: request.samples[0] });
      }
    });
  }

  terminate(): void {
    this.terminated = true;
  }

  private reply(data: ModelReply): void {
    this.onmessage?.({ data } as MessageEvent<ModelReply>);
  }
}

function factory(outcomes: LoadOutcome[]) {
  const made: FakeWorker[] = [];
  const make = () => {
    const worker = new FakeWorker(outcomes[made.length] ?? "loads");
    made.push(worker);
    return worker;
  };
  return { made, make };
}

const SOURCE = { modelUrl: "/vad/silero_vad_v5.onnx", wasmBase: "/vad/ort/" };

describe("loading the voice detector's model", () => {
  it.each([
    { name: "the first worker loads", outcomes: ["loads"], workers: 1, ended: [false] },
    { name: "a load failure gets one fresh worker", outcomes: ["fails", "loads"], workers: 2, ended: [true, false] },
    { name: "a worker whose script fails gets one fresh worker", outcomes: ["errors", "loads"], workers: 2, ended: [true, false] },
  ] satisfies { name: string; outcomes: LoadOutcome[]; workers: number; ended: boolean[] }[])("$name", async ({ outcomes, workers, ended }) => {
    const { made, make } = factory(outcomes);
    const model = await loadSpeechModel(make, SOURCE);
    expect(made.length).toBe(workers);
    expect(made.map((w) => w.terminated)).toEqual(ended);
    // the model answers from the worker that loaded it
    expect(await model.process(Float32Array.of(0.75))).toEqual({ isSpeech: 0.75, notSpeech: 0.25 });
    expect(made.map((w) => w.frames)).toEqual(made.map((_, i) => (i === workers - 1 ? 1 : 0)));
    expect(model.working).toBe(true);
  });

  it.each([
    { name: "two load failures", outcomes: ["fails", "fails"] },
    { name: "a failure, then a worker whose script fails", outcomes: ["fails", "errors"] },
  ] satisfies { name: string; outcomes: LoadOutcome[] }[])("$name refuse the start with the engine's text and end both workers", async ({ outcomes }) => {
    const { made, make } = factory([...outcomes, "loads"]);
    const refusal = await loadSpeechModel(make, SOURCE).then(
      () => undefined,
      (err: unknown) => err as Error,
    );
    expect(refusal).toBeInstanceOf(Error);
    expect(made.length).toBe(2);
    expect(made.every((w) => w.terminated)).toBe(true);
    if (outcomes[1] === "fails") expect(callErrorText(refusal?.message ?? "")).toMatch(/^语音引擎加载失败（多半是网络波动）.*（详情：Can't create a session/);
  });

  it("answers frames in order, and once its worker fails it says so and answers no more", async () => {
    const { made, make } = factory(["loads"]);
    const model = await loadSpeechModel(make, SOURCE);
    const answers = await Promise.all([0.1, 0.2, 0.3].map((p) => model.process(Float32Array.of(p))));
    expect(answers.map((a) => a.isSpeech)).toEqual([0.1, 0.2, 0.3].map((p) => Math.fround(p)));
    made[0].onerror?.({ message: "RuntimeError: memory access out of bounds" } as ErrorEvent);
    expect(model.working).toBe(false);
    expect(made[0].terminated).toBe(true);
    await expect(model.process(Float32Array.of(0.5))).rejects.toThrow();
  });
});
