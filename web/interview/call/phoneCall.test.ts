// The hands-free call over a fake detector and a fake bridge: the barge-in
// state machine, and which road each utterance takes to text.
import { emit } from "../../lib/interview/test-support/fakeHost";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { CallState } from "../channels";
import type { DetectorCallbacks } from "../voice/vad";
import { CallMachine, startPhoneCall } from "./phoneCall";

/** A detector the test speaks into. */
function fakeDetector() {
  const made: { callbacks: DetectorCallbacks; stop: ReturnType<typeof vi.fn> }[] = [];
  return {
    made,
    start: vi.fn(async (callbacks: DetectorCallbacks) => {
      const stop = vi.fn(async () => undefined);
      made.push({ callbacks, stop });
      return { stop };
    }),
    get last() {
      return made[made.length - 1].callbacks;
    },
  };
}

const frames = (n: number) => Array.from({ length: n }, () => new Float32Array(512).fill(0.1));

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("call state machine", () => {
  function machine() {
    const detector = fakeDetector();
    const states: CallState[] = [];
    const stopSpeaking = vi.fn();
    const m = new CallMachine({ startDetector: detector.start, stopSpeaking, onState: (s) => states.push(s) });
    return { m, detector, states, stopSpeaking };
  }

  it("listens once started, speaks, is interrupted by the user's speech and hangs up", async () => {
    const { m, detector, states, stopSpeaking } = machine();
    await m.start({ onSpeechEnd: () => undefined });
    m.markSpeaking();
    detector.last.onSpeechStart();
    expect(stopSpeaking).toHaveBeenCalledTimes(1);
    m.markSpeaking();
    m.markSpeakingDone();
    m.stop();
    expect(states).toEqual(["listening", "speaking", "interrupting", "listening", "speaking", "listening", "idle"]);
    expect(detector.made[0].stop).toHaveBeenCalledTimes(1);
    // the states go to onState only: nothing is logged on each change
    expect(console.info).not.toHaveBeenCalled();
  });

  it.each([
    ["speech start while listening changes nothing", (m: CallMachine, d: ReturnType<typeof fakeDetector>) => d.last.onSpeechStart(), "listening", [], 0],
    ["markSpeakingDone while listening changes nothing", (m: CallMachine) => m.markSpeakingDone(), "listening", [], 0],
    ["hanging up while speaking stops the avatar", (m: CallMachine) => (m.markSpeaking(), m.stop()), "idle", ["speaking", "idle"], 1],
    ["markSpeaking after hanging up changes nothing", (m: CallMachine) => (m.stop(), m.markSpeaking()), "idle", ["idle"], 0],
    ["a second start while listening makes no second detector", (m: CallMachine) => void m.start({ onSpeechEnd: () => undefined }), "listening", [], 0],
  ] as const)("%s", async (_, act, state, after, stops) => {
    const { m, detector, states, stopSpeaking } = machine();
    await m.start({ onSpeechEnd: () => undefined });
    states.length = 0;
    act(m, detector);
    await Promise.resolve();
    expect(m.state).toBe(state);
    expect(states).toEqual(after);
    expect(detector.start).toHaveBeenCalledTimes(1);
    expect(stopSpeaking).toHaveBeenCalledTimes(stops);
  });

  it("markSpeaking before the detector listens changes nothing", () => {
    const { m, states } = machine();
    m.markSpeaking();
    expect([m.state, states]).toEqual(["idle", []]);
  });

  it("releases a detector that arrives after the call was hung up", async () => {
    vi.useFakeTimers();
    const stop = vi.fn(async () => undefined);
    const m = new CallMachine({
      startDetector: () => new Promise((resolve) => setTimeout(() => resolve({ stop }), 500)),
      stopSpeaking: vi.fn(),
      onState: vi.fn(),
    });
    const started = m.start({ onSpeechEnd: () => undefined });
    m.stop();
    await vi.advanceTimersByTimeAsync(500);
    await started;
    expect(stop).toHaveBeenCalledTimes(1);
    expect(m.state).toBe("idle");
  });

  it("passes on a detector that cannot be made", async () => {
    const m = new CallMachine({ startDetector: async () => Promise.reject(new Error("no available backend found. ERR: wasm")), stopSpeaking: vi.fn(), onState: vi.fn() });
    await expect(m.start({ onSpeechEnd: () => undefined })).rejects.toThrow("wasm");
    expect(m.state).toBe("idle");
  });
});

describe("an utterance's road to text", () => {
  /** A bridge whose recognition stream answers with `final` after stop; `opens` false makes the start fail. */
  function asrBridge({ final = "", opens = true, startDelayMs = 0 } = {}) {
    let handle = 0;
    const bridge = {
      iv_asr_stream_start: vi.fn(() =>
        opens ? new Promise<number>((resolve) => setTimeout(() => resolve(++handle), startDelayMs)) : Promise.reject(new Error("OFFLINE: 无流式 ASR")),
      ),
      iv_asr_stream_audio: vi.fn(async () => true),
      iv_asr_stream_stop: vi.fn(async ({ handle: h }: { handle: number }) => {
        setTimeout(() => emit("iv-asr-frame", { event: "asr.final", handleId: h, data: { text: final }, seq: null }), 10);
        return true;
      }),
      iv_asr_stream_close: vi.fn(async () => true),
      interview_asr: vi.fn(async () => ({ text: "clip text" })),
    };
    return bridge;
  }

  async function call(bridge: ReturnType<typeof asrBridge>) {
    const detector = fakeDetector();
    const submitted: string[] = [];
    const partials: string[] = [];
    const transcribe = vi.fn(async (clip: Blob) => {
      expect(clip.type).toBe("audio/wav");
      return "  从录音听到的  ";
    });
    const handle = await startPhoneCall({
      transcribe,
      submit: (t) => submitted.push(t),
      stopSpeaking: vi.fn(),
      onState: vi.fn(),
      onPartial: (t) => partials.push(t),
      bridge: bridge as unknown as NativeBridge,
      startDetector: detector.start,
    });
    return { handle, detector, submitted, partials, transcribe };
  }

  /** One utterance: speech start, `n` frames (after the stream had time to open), speech end. */
  async function speak(c: Awaited<ReturnType<typeof call>>, n: number, openMs = 0) {
    c.detector.last.onSpeechStart();
    await vi.advanceTimersByTimeAsync(openMs);
    for (const f of frames(n)) c.detector.last.onFrame?.(f);
    c.detector.last.onSpeechEnd(new Float32Array(16000));
    await vi.advanceTimersByTimeAsync(100);
  }

  beforeEach(() => vi.useFakeTimers());

  it("takes the streamed text when enough frames reached the stream", async () => {
    const bridge = asrBridge({ final: " 我想做个小工具 " });
    const c = await call(bridge);
    await speak(c, 40);
    expect(c.submitted).toEqual(["我想做个小工具"]);
    expect(c.transcribe).not.toHaveBeenCalled();
    // 40 frames of 512 samples went out as chunks of at least 3,200 samples, the rest on stop
    expect(bridge.iv_asr_stream_audio).toHaveBeenCalled();
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledTimes(1);
    expect(c.partials.at(-1)).toBe("");
  });

  it.each([
    ["the stream's final text is empty", { final: "" }, 40, 0],
    ["fewer than 5 frames reached the stream", { final: "不该用" }, 4, 0],
    ["the stream could not be opened", { opens: false }, 40, 0],
    ["the stream opened only after the utterance ended", { final: "太晚了", startDelayMs: 500 }, 40, 0],
  ])("uploads the WAV clip when %s", async (_, options, n, openMs) => {
    const bridge = asrBridge(options);
    const c = await call(bridge);
    await speak(c, n, openMs);
    await vi.advanceTimersByTimeAsync(600);
    expect(c.transcribe).toHaveBeenCalledTimes(1);
    expect(c.submitted).toEqual(["从录音听到的"]);
  });

  it.each([
    ["open", 0],
    ["still opening", 500],
  ])("a misfired speech start closes its stream at once when the stream is %s, and nothing is sent", async (_, startDelayMs) => {
    const bridge = asrBridge({ final: "不该用", startDelayMs });
    const c = await call(bridge);
    c.detector.last.onSpeechStart();
    await vi.advanceTimersByTimeAsync(0);
    for (const f of frames(3)) c.detector.last.onFrame?.(f);
    c.detector.last.onMisfire?.();
    if (startDelayMs === 0) expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 1 });
    await vi.advanceTimersByTimeAsync(startDelayMs + 100);
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledTimes(1);
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 1 });
    expect(bridge.iv_asr_stream_stop).not.toHaveBeenCalled();
    expect(c.transcribe).not.toHaveBeenCalled();
    expect(c.submitted).toEqual([]);
    expect(c.partials.at(-1)).toBe("");
    // the next utterance opens a stream of its own and is heard
    await speak(c, 40, startDelayMs);
    expect(bridge.iv_asr_stream_start).toHaveBeenCalledTimes(2);
    expect(c.submitted).toEqual(["不该用"]);
  });

  it("hanging up closes the stream of an utterance in progress and clears the partial text", async () => {
    const bridge = asrBridge({ final: "x" });
    const c = await call(bridge);
    c.detector.last.onSpeechStart();
    await vi.advanceTimersByTimeAsync(0);
    c.handle.stop();
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledTimes(1);
    expect(c.partials.at(-1)).toBe("");
    expect(c.detector.made[0].stop).toHaveBeenCalledTimes(1);
  });
});
