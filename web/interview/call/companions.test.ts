// The duplex and realtime companions over a fake shell, bridge, microphone
// and playback: what each service event does, what the page is told, and
// what is released at the end.
import { emit, listenerCount } from "../../lib/interview/test-support/fakeHost";
import { describe, expect, it, vi } from "vitest";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { CompanionHandlers } from "../channels";
import type { Playback } from "./companionParts";
import { startDuplexVoice } from "./duplexVoice";
import { DEFAULT_MOSS_PERSONA, startMossLive } from "./mossLive";

function fakes() {
  const mic = { stop: vi.fn() };
  let onChunk: (b64: string) => void = () => undefined;
  const startMic = vi.fn(async (cb: (b64: string) => void) => {
    onChunk = cb;
    return mic;
  });
  const played: [string, number][] = [];
  let runMs = 0;
  const playback: Playback & { cancel: ReturnType<typeof vi.fn> } = {
    push: (b64, rate) => played.push([b64, rate]),
    cancel: vi.fn(() => runMs),
  };
  const events: string[] = [];
  const handlers: Required<CompanionHandlers> = {
    onReady: () => events.push("ready"),
    onAssistantText: (t, final) => events.push(`assistant:${t}:${final}`),
    onUserText: (t) => events.push(`user:${t}`),
    onStatus: (t) => events.push(`status:${t}`),
    onError: (t) => events.push(`error:${t}`),
    onEnded: () => events.push("ended"),
  };
  return { mic, startMic, chunk: (b64: string) => onChunk(b64), played, playback, setPlayed: (ms: number) => (runMs = ms), events, handlers };
}

const send = (name: string, handle: number, event: string, data: unknown = {}) => emit(name, { event, handleId: handle, data, seq: null });
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("duplex companion", () => {
  function duplexBridge(handle = 7, early: string[] = []) {
    return {
      iv_asr_stream_start: vi.fn(async () => {
        // the reader's first events reach the page before the start's reply
        for (const e of early) send("iv-asr-frame", handle, e);
        return handle;
      }),
      iv_asr_stream_audio: vi.fn(async () => true),
      iv_asr_stream_stop: vi.fn(async () => true),
      iv_asr_stream_close: vi.fn(async () => true),
    };
  }

  it("introduces the persona, plays the service's voice at 24 kHz and passes the conversation on", async () => {
    const f = fakes();
    const bridge = duplexBridge(7, ["asr.started"]);
    const c = await startDuplexVoice(bridge as unknown as NativeBridge, f.handlers, { personaName: "Tovan", pronoun: "他" }, { startMic: f.startMic, playback: () => f.playback });
    expect(bridge.iv_asr_stream_start).toHaveBeenCalledWith({
      channel: "seeduplex",
      persona: { bot_name: "Tovan", system_role: "你是Tessarin数字人Tovan，温和自然、简洁口语化，像朋友聊天一样陪伴用户说话。", speaking_style: "亲切自然，口语化，不啰嗦。" },
    });
    f.chunk("AAAA");
    expect(bridge.iv_asr_stream_audio).toHaveBeenCalledWith({ handle: 7, pcm_base64: "AAAA" });
    send("iv-asr-frame", 7, "asr.partial", { text: "我想" });
    send("iv-asr-frame", 7, "asr.audio", { b64: "UklG" });
    send("iv-asr-frame", 8, "asr.audio", { b64: "other stream" });
    send("iv-asr-frame", 7, "asr.chat", { text: "好的，" });
    send("iv-asr-frame", 7, "asr.chat", { text: "说说看。" });
    send("iv-asr-frame", 7, "asr.chat_ended");
    send("iv-asr-frame", 7, "asr.error", {});
    expect(f.played).toEqual([["UklG", 24000]]);
    expect(f.events).toEqual([
      "ready",
      "user:我想",
      "assistant:好的，:false",
      "assistant:说说看。:false",
      "assistant:好的，说说看。:true",
      "status:他等你说下一句。",
      "error:Seeduplex 错误",
    ]);
    c.stop();
    c.stop();
    expect([bridge.iv_asr_stream_stop.mock.calls.length, bridge.iv_asr_stream_close.mock.calls.length, f.mic.stop.mock.calls.length]).toEqual([1, 1, 1]);
    expect(f.events.at(-1)).not.toBe("ended");
    expect(listenerCount("iv-asr-frame")).toBe(0);
  });

  it("introduces itself as Quenna without a persona name", async () => {
    const f = fakes();
    const bridge = duplexBridge();
    const c = await startDuplexVoice(bridge as unknown as NativeBridge, f.handlers, {}, { startMic: f.startMic, playback: () => f.playback });
    expect((bridge.iv_asr_stream_start.mock.calls[0] as unknown[])[0]).toMatchObject({ persona: { bot_name: "Quenna" } });
    c.stop();
  });

  it("releases the microphone and tells the page once when the service closes the stream", async () => {
    const f = fakes();
    const bridge = duplexBridge(3);
    await startDuplexVoice(bridge as unknown as NativeBridge, f.handlers, {}, { startMic: f.startMic, playback: () => f.playback });
    send("iv-asr-frame", 3, "asr.disconnected");
    send("iv-asr-frame", 3, "asr.disconnected");
    expect(f.events.filter((e) => e === "ended")).toHaveLength(1);
    expect(f.mic.stop).toHaveBeenCalledTimes(1);
    expect(f.playback.cancel).toHaveBeenCalled();
    expect(listenerCount("iv-asr-frame")).toBe(0);
  });

  it.each([
    ["a refused microphone", new DOMException("Permission denied", "NotAllowedError"), "麦克风没打开或被拒绝——检查系统麦克风权限后重试。"],
    ["a silent microphone", new Error("麦克风在采集但没有声音"), "麦克风在采集但没有声音"],
  ])("leaves nothing running after %s", async (_, failure, text) => {
    const f = fakes();
    const bridge = duplexBridge(5);
    const startMic = vi.fn(async () => Promise.reject(failure));
    await expect(startDuplexVoice(bridge as unknown as NativeBridge, f.handlers, {}, { startMic, playback: () => f.playback })).rejects.toThrow(text);
    expect(bridge.iv_asr_stream_close).toHaveBeenCalledWith({ handle: 5 });
    expect(listenerCount("iv-asr-frame")).toBe(0);
  });
});

describe("realtime companion", () => {
  function mossBridge(handle = 11, early: string[] = []) {
    return {
      moss_live_start: vi.fn(async () => {
        for (const e of early) send("iv-moss-frame", handle, e);
        return handle;
      }),
      moss_live_send: vi.fn(async () => true),
      moss_live_audio: vi.fn(async () => true),
      moss_live_stop: vi.fn(async () => true),
    };
  }
  const actions = (bridge: ReturnType<typeof mossBridge>) => bridge.moss_live_send.mock.calls.map((c) => (c as unknown as [{ action: Record<string, unknown> }])[0].action);

  it("attaches with the persona, plays at 48 kHz and acknowledges playback of a known response", async () => {
    const f = fakes();
    const bridge = mossBridge(11, ["session_attached"]);
    const c = await startMossLive(bridge as unknown as NativeBridge, f.handlers, { startMic: f.startMic, playback: () => f.playback });
    await tick();
    send("iv-moss-frame", 11, "moss.audio", { b64: "before-context" });
    send("iv-moss-frame", 11, "response.audio.context", { chunk_id: "c1", run_id: "r1", turn_id: "t1" });
    send("iv-moss-frame", 11, "moss.audio", { b64: "AQID" });
    send("iv-moss-frame", 11, "response.audio.done");
    send("iv-moss-frame", 11, "output.transcript.updated", { text: "你好" });
    send("iv-moss-frame", 11, "output.transcript.done", { text: "你好呀" });
    send("iv-moss-frame", 11, "input.transcript.done", { text: "在吗" });
    send("iv-moss-frame", 11, "response.ended");
    f.setPlayed(640);
    send("iv-moss-frame", 11, "response.audio.stop");
    send("iv-moss-frame", 11, "moss.audio", { b64: "next-response" });
    send("iv-moss-frame", 11, "error", { code: 42 });
    send("iv-moss-frame", 11, "error");
    f.chunk("BBBB");
    expect(bridge.moss_live_audio).toHaveBeenCalledWith({ handle: 11, pcm_base64: "BBBB" });
    expect(f.played).toEqual([
      ["before-context", 48000],
      ["AQID", 48000],
      ["next-response", 48000],
    ]);
    c.stop();
    expect(actions(bridge)).toEqual([
      { action: "session.update", session: { persona: DEFAULT_MOSS_PERSONA } },
      { action: "mic_state", enabled: true },
      { action: "playback.chunk.completed", chunk_id: "c1", run_id: "r1", turn_id: "t1" },
      { action: "playback.completed", run_id: "r1", turn_id: "t1" },
      { action: "playback.stopped", played_audio_ms: 640 },
      { action: "playback.chunk.completed", chunk_id: "c1", run_id: "r1", turn_id: "t1" },
      { action: "mic_state", enabled: false },
    ]);
    expect(f.events).toEqual(["ready", "assistant:你好:false", "assistant:你好呀:true", "user:在吗", "status:她等你说下一句。", 'error:{"code":42}', "error:moss 服务错误"]);
    expect(bridge.moss_live_stop).toHaveBeenCalledWith({ handle: 11 });
    expect(listenerCount("iv-moss-frame")).toBe(0);
  });

  it("says nothing of the microphone to a session that never attached, and ends once", async () => {
    const f = fakes();
    const bridge = mossBridge(12);
    await startMossLive(bridge as unknown as NativeBridge, f.handlers, { startMic: f.startMic, playback: () => f.playback });
    send("iv-moss-frame", 12, "moss.disconnected");
    send("iv-moss-frame", 12, "moss.disconnected");
    expect(f.events).toEqual(["ended"]);
    expect(actions(bridge)).toEqual([]);
    expect(f.mic.stop).toHaveBeenCalledTimes(1);
  });

  it("passes a refused start on and keeps no listener", async () => {
    const f = fakes();
    const bridge = { ...mossBridge(), moss_live_start: vi.fn(async () => Promise.reject("PERMISSION_DENIED: MOSS_API_KEY 未配置")) };
    await expect(startMossLive(bridge as unknown as NativeBridge, f.handlers, { startMic: f.startMic })).rejects.toBe("PERMISSION_DENIED: MOSS_API_KEY 未配置");
    expect(listenerCount("iv-moss-frame")).toBe(0);
    expect(f.startMic).not.toHaveBeenCalled();
  });

  it("stops the session when the microphone will not start", async () => {
    const f = fakes();
    const bridge = mossBridge(13);
    await expect(
      startMossLive(bridge as unknown as NativeBridge, f.handlers, {
        startMic: async () => Promise.reject(new DOMException("denied", "NotAllowedError")),
        playback: () => f.playback,
      }),
    ).rejects.toThrow("麦克风没打开或被拒绝");
    expect(bridge.moss_live_stop).toHaveBeenCalledWith({ handle: 13 });
    expect(listenerCount("iv-moss-frame")).toBe(0);
  });
});
