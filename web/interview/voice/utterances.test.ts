// Utterances from the voice detector: the streamed text when the stream heard
// enough, else the samples uploaded as a WAV clip; and a stream that opens
// after its utterance ended is closed at once.
import { emit } from "../../lib/interview/test-support/fakeHost";
import { describe, expect, it, vi } from "vitest";
import { createUtteranceRecognizer } from "./utterances";

function setup(open: () => Promise<number> = async () => 5) {
  const bridge = {
    iv_asr_stream_start: vi.fn(open),
    iv_asr_stream_audio: vi.fn(async () => true),
    iv_asr_stream_stop: vi.fn(async () => true),
    iv_asr_stream_close: vi.fn(async () => true),
  };
  const submitted: string[] = [];
  const uploaded: Blob[] = [];
  const partials: string[] = [];
  const recognizer = createUtteranceRecognizer({
    bridge,
    transcribe: async (clip) => {
      uploaded.push(clip);
      return " 从片段听到的 ";
    },
    submit: (t) => submitted.push(t),
    onPartial: (t) => partials.push(t),
  });
  return { bridge, recognizer, submitted, uploaded, partials };
}

const frame = () => new Float32Array(512).fill(0.1);

describe("utterance recognition", () => {
  it("submits the stream's final text when enough frames were streamed", async () => {
    const { bridge, recognizer, submitted, uploaded } = setup();
    recognizer.speechStart();
    await vi.waitFor(() => expect(bridge.iv_asr_stream_start).toHaveBeenCalled());
    await Promise.resolve();
    for (let i = 0; i < 8; i++) recognizer.frame(frame());
    recognizer.speechEnd(new Float32Array(4096));
    await vi.waitFor(() => expect(bridge.iv_asr_stream_stop).toHaveBeenCalled());
    emit("iv-asr-frame", { handleId: 5, event: "asr.final", data: { text: "记一笔午饭" }, seq: null });
    await vi.waitFor(() => expect(submitted).toEqual(["记一笔午饭"]));
    expect(uploaded).toEqual([]);
    await vi.waitFor(() => expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 5 }));
  });

  it.each([
    ["too few frames", 3, ""],
    ["an empty final text", 8, ""],
  ])("takes the clip road after %s", async (_what, frames, finalText) => {
    const { bridge, recognizer, submitted, uploaded } = setup();
    recognizer.speechStart();
    await vi.waitFor(() => expect(bridge.iv_asr_stream_start).toHaveBeenCalled());
    await Promise.resolve();
    for (let i = 0; i < frames; i++) recognizer.frame(frame());
    recognizer.speechEnd(new Float32Array(1600));
    if (frames >= 5) {
      await vi.waitFor(() => expect(bridge.iv_asr_stream_stop).toHaveBeenCalled());
      emit("iv-asr-frame", { handleId: 5, event: "asr.final", data: { text: finalText }, seq: null });
    }
    await vi.waitFor(() => expect(submitted).toEqual(["从片段听到的"]));
    expect(uploaded[0].type).toBe("audio/wav");
    expect(uploaded[0].size).toBe(44 + 3200);
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 5 });
  });

  it("closes at once a stream that opens after its utterance ended, and uploads the clip instead", async () => {
    let open: (h: number) => void = () => undefined;
    const { bridge, recognizer, submitted } = setup(() => new Promise((r) => (open = r)));
    recognizer.speechStart();
    recognizer.frame(frame());
    recognizer.speechEnd(new Float32Array(1600));
    await vi.waitFor(() => expect(submitted).toEqual(["从片段听到的"]));
    open(6);
    await vi.waitFor(() => expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 6 }));
    // the next utterance opens a stream of its own
    recognizer.speechStart();
    expect(bridge.iv_asr_stream_start).toHaveBeenCalledTimes(2);
  });

  it("a stream that cannot open leaves the utterance to the clip road; close ends the current stream", async () => {
    const failing = setup(async () => Promise.reject("OFFLINE: 无流式 ASR"));
    failing.recognizer.speechStart();
    await Promise.resolve();
    failing.recognizer.speechEnd(new Float32Array(1600));
    await vi.waitFor(() => expect(failing.submitted).toEqual(["从片段听到的"]));

    const open = setup();
    open.recognizer.speechStart();
    await vi.waitFor(() => expect(open.bridge.iv_asr_stream_start).toHaveBeenCalled());
    await Promise.resolve();
    open.recognizer.close();
    expect(open.bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 5 });
    expect(open.partials.at(-1)).toBe("");
  });
});
