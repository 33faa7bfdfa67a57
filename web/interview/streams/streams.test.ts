// The desktop road's streams: the turn and recognition streams picked out of
// the broadcast app events by handle.
import { emit, listenerCount } from "../../lib/interview/test-support/fakeHost";
import { describe, expect, it, vi } from "vitest";
import { openAsrStream } from "./asrStream";
import { openTurnStream } from "./turnStream";

const frame = (event: string, handleId: unknown, data?: unknown) => ({ event, handleId, data, seq: null });

describe("openTurnStream", () => {
  function turnBridge(handle: number, early: unknown[] = []) {
    return {
      interview_turn_stream: vi.fn(async () => {
        // the native reader emits before the command's reply reaches the page
        for (const p of early) emit("iv-turn-frame", p);
        return handle;
      }),
      interview_turn_stream_abort: vi.fn(async () => true),
    };
  }

  it("handles frames that came before the handle first, ignores other streams, and settles once", async () => {
    const seen: string[] = [];
    const bridge = turnBridge(7, [frame("turn.thinking", 7, { elapsed_ms: 12 }), frame("turn.thinking", 8, {}), frame("turn.thinking", "7", {})]);
    const turn = await openTurnStream(
      bridge,
      { session_id: "s", text: "t", once: true },
      {
        onThinking: (ms) => seen.push(`thinking ${ms}`),
        onReplyDelta: (t, so) => seen.push(`delta ${t}|${so}`),
        onSentence: (i, t) => seen.push(`sentence ${i} ${t}`),
        onReply: (t, info) => seen.push(`reply ${t} ${JSON.stringify(info)}`),
        onTts: (tts) => seen.push(`tts ${JSON.stringify(tts)}`),
        onAudioChunk: (c, s) => seen.push(`audio ${c} ${s}`),
        onTrack: (track) => seen.push(`track ${JSON.stringify(track)}`),
        onDone: (d) => seen.push(`done ${JSON.stringify(d)}`),
      },
    );
    // the body goes as given; the command's own `once` is never sent
    expect(bridge.interview_turn_stream).toHaveBeenCalledWith({ body: { session_id: "s", text: "t", once: true } });
    emit("iv-turn-frame", frame("turn.reply.delta", 7, { text: "你好", so_far: "你好" }));
    emit("iv-turn-frame", frame("turn.sentence", 7, { text: "你好" }));
    emit("iv-turn-frame", frame("turn.tts", 7, { voice: "v" }));
    emit("iv-turn-frame", frame("turn.audio", 7, { data: "QUJD", seq: 1 }));
    emit("iv-turn-frame", frame("turn.track", 7, { track: [1] }));
    emit("iv-turn-frame", frame("turn.reply", 7, { text: "你好", turn_id: "t1" }));
    emit("iv-turn-frame", frame("turn.done", 7, { duration_ms: 900 }));
    emit("iv-turn-frame", frame("turn.done", 7, {}));
    emit("iv-turn-frame", frame("disconnected", 7, {}));
    await expect(turn.settled).resolves.toBe("done");
    expect(seen).toEqual([
      "thinking 12",
      "delta 你好|你好",
      "sentence 0 你好",
      'tts {"voice":"v","speechRate":0,"chars":0}',
      "audio QUJD 1",
      "track {}",
      'reply 你好 {"turnId":"t1","phase":"","emotion":"neutral","emotionIntensity":"mid"}',
      'done {"duration_ms":900}',
    ]);
    expect(listenerCount("iv-turn-frame")).toBe(0);
  });

  it.each([
    [frame("turn.error", 3, {}), "error", "error 500 turn failed"],
    [frame("turn.error", 3, { http: 404, detail: "gone" }), "error", "error 404 gone"],
    [frame("turn.interrupted", 3, { stage: "tts" }), "interrupted", "interrupted tts"],
    [frame("disconnected", 3, { frames: 2 }), "disconnected", ""],
    [frame("turn.done", 3, "not an object"), "done", "done {}"],
  ])("ends with %j as %s", async (last, outcome, handled) => {
    const seen: string[] = [];
    const turn = await openTurnStream(
      turnBridge(3),
      {},
      {
        onError: (s, d) => seen.push(`error ${s} ${d}`),
        onInterrupted: (st) => seen.push(`interrupted ${st}`),
        onDone: (d) => seen.push(`done ${JSON.stringify(d)}`),
      },
    );
    emit("iv-turn-frame", last);
    await expect(turn.settled).resolves.toBe(outcome);
    expect(seen.join()).toBe(handled);
  });

  it("after abort runs no handler and never settles", async () => {
    const onDone = vi.fn();
    const bridge = turnBridge(4);
    const turn = await openTurnStream(bridge, {}, { onDone });
    turn.abort();
    emit("iv-turn-frame", frame("turn.done", 4, {}));
    expect(bridge.interview_turn_stream_abort).toHaveBeenCalledWith({ handle: 4 });
    expect(onDone).not.toHaveBeenCalled();
    const settledYet = await Promise.race([turn.settled.then(() => true), new Promise((r) => setTimeout(() => r(false), 10))]);
    expect(settledYet).toBe(false);
    expect(listenerCount("iv-turn-frame")).toBe(0);
  });

  it("removes its listener and passes the failure on when the start fails", async () => {
    const bridge = { interview_turn_stream: vi.fn(async () => Promise.reject("RUNTIME: 非 SSE 响应")), interview_turn_stream_abort: vi.fn() };
    await expect(openTurnStream(bridge, {})).rejects.toBe("RUNTIME: 非 SSE 响应");
    expect(listenerCount("iv-turn-frame")).toBe(0);
  });
});

describe("openAsrStream", () => {
  function asrBridge(handle: number) {
    return {
      iv_asr_stream_start: vi.fn(async () => handle),
      iv_asr_stream_audio: vi.fn(async () => true),
      iv_asr_stream_stop: vi.fn(async () => true),
      iv_asr_stream_close: vi.fn(async () => true),
    };
  }

  it("sends audio in chunks of at least 3200 samples and the remainder on stop, then waits for the final text", async () => {
    const bridge = asrBridge(11);
    const session = await openAsrStream(bridge, {}, { channel: "seeduplex", persona: { bot_name: "Velka" } });
    expect(bridge.iv_asr_stream_start).toHaveBeenCalledWith({ channel: "seeduplex", persona: { bot_name: "Velka" } });
    session.pushFrame(new Float32Array(2048));
    expect(bridge.iv_asr_stream_audio).not.toHaveBeenCalled();
    session.pushFrame(new Float32Array(2048));
    session.pushFrame(new Float32Array(100));
    const stopped = session.stop();
    await vi.waitFor(() => expect(bridge.iv_asr_stream_stop).toHaveBeenCalledWith({ handle: 11 }));
    emit("iv-asr-frame", frame("asr.final", 11, { text: "打开记账本" }));
    await expect(stopped).resolves.toBe("打开记账本");
    const sizes = bridge.iv_asr_stream_audio.mock.calls.map((c) => atob(((c as unknown[])[0] as { pcm_base64: string }).pcm_base64).length / 2);
    expect(sizes).toEqual([4096, 100]);
  });

  it.each([
    ["asr.error", { message: "识别服务忙" }],
    ["asr.disconnected", {}],
  ])("releases a waiting stop with the latest partial text on %s", async (event, data) => {
    const errors: string[] = [];
    const session = await openAsrStream(asrBridge(12), { onError: (m) => errors.push(m) });
    emit("iv-asr-frame", frame("asr.partial", 12, { text: "打开记" }));
    const stopped = session.stop();
    await Promise.resolve();
    emit("iv-asr-frame", frame(event, 12, data));
    await expect(stopped).resolves.toBe("打开记");
    if (event === "asr.error") expect(errors).toEqual(["识别服务忙"]);
  });

  it("after the stream ended, stop answers at once, pushes are dropped and close only removes the listener", async () => {
    const bridge = asrBridge(13);
    const onEnded = vi.fn();
    const before = listenerCount("iv-asr-frame");
    const session = await openAsrStream(bridge, { onEnded });
    emit("iv-asr-frame", frame("asr.partial", 13, { text: "半句" }));
    emit("iv-asr-frame", frame("asr.disconnected", 13, {}));
    emit("iv-asr-frame", frame("asr.disconnected", 13, {}));
    expect(onEnded).toHaveBeenCalledTimes(1);
    await expect(session.stop()).resolves.toBe("半句");
    session.pushFrame(new Float32Array(4000));
    session.close();
    expect(bridge.iv_asr_stream_stop).not.toHaveBeenCalled();
    expect(bridge.iv_asr_stream_audio).not.toHaveBeenCalled();
    expect(bridge.iv_asr_stream_close).not.toHaveBeenCalled();
    expect(listenerCount("iv-asr-frame")).toBe(before);
  });

  it("a failing stop command releases with the partial text and throws", async () => {
    const bridge = { ...asrBridge(14), iv_asr_stream_stop: vi.fn(async () => Promise.reject("OFFLINE: 断了")) };
    const session = await openAsrStream(bridge);
    await expect(session.stop()).rejects.toBe("OFFLINE: 断了");
    session.close();
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 14 });
  });
});
