// @vitest-environment jsdom
// The interview session's turn state machine on fake timers and a fake audio
// clock: whole and streamed replies, their speaking and subtitle timing, the
// fall-backs, interruptions, failures and start-overs.
import { emit } from "../../lib/interview/test-support/fakeHost";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getAudioContext } from "../audio/audioContext";
import { clipOfMs, FakeAudioContext, type FakeSource } from "../test-support/fakeAudio";
import { InterviewSession, NOTICE_NO_SOUND, NOTICE_STREAM_CUT, NOTICE_TURN_FAILED, requiredProgress, SESSION_STORAGE_KEY, type SessionBridge } from "./session";

vi.stubGlobal("AudioContext", FakeAudioContext);
const ctx = () => getAudioContext() as unknown as FakeAudioContext;

const THREE_LINES = [
  [0, 1000, "你好"],
  [1000, 2000, "我是Velka"],
  [2000, 3000, "我们聊聊"],
];

type Answer = (body: Record<string, unknown> | undefined) => unknown;

/** A bridge whose interview routes answer from a table; streams get the next handle. */
function makeBridge(routes: Record<string, Answer>, stream: "fail" | "open" = "open") {
  let nextHandle = 1;
  const calls: { method: string; path: string; body?: Record<string, unknown> }[] = [];
  const bridge = {
    interview_api: vi.fn(async (call: { method: string; path: string; body?: Record<string, unknown> }) => {
      calls.push(call);
      const answer = routes[`${call.method} ${call.path}`];
      if (!answer) throw new Error(`unexpected ${call.method} ${call.path}`);
      return answer(call.body);
    }),
    interview_turn_stream: vi.fn(async () => {
      if (stream === "fail") throw "RUNTIME: 非 SSE 响应 content-type=application/json（旧版 orvik？回退整块 /turn）";
      return nextHandle++;
    }),
    interview_turn_stream_abort: vi.fn(async () => true),
  };
  return { bridge: bridge as unknown as SessionBridge & typeof bridge, calls };
}

const SESSION = { session_id: "s-1", phase: "opening", reply: "你好", emotion: "joy", subtitle: THREE_LINES };
const frame = (handleId: number, event: string, data: unknown = {}) => emit("iv-turn-frame", { handleId, event, data, seq: null });

async function opened(routes: Record<string, Answer>, stream: "fail" | "open" = "open") {
  const { bridge, calls } = makeBridge({ "POST /session": () => ({ ...SESSION, subtitle: [] }), ...routes }, stream);
  const s = new InterviewSession(bridge);
  await s.start();
  expect(s.getState().status).toBe("listening");
  return { s, bridge, calls };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("a whole reply", () => {
  it("opens the session under the persona's name it was given and speaks its lines stretched to the clip", async () => {
    const { bridge, calls } = makeBridge({ "POST /session": () => ({ ...SESSION, audio_base64: clipOfMs(4500) }) });
    const s = new InterviewSession(bridge);
    s.setAssistantName("Tovan");
    const starting = s.start();
    expect(s.getState().status).toBe("thinking");
    await starting;
    expect(calls[0].body).toEqual({ assistant_name: "Tovan" });
    const st = s.getState();
    expect([st.sessionId, st.phase, st.status, st.messages.length]).toEqual(["s-1", "opening", "speaking", 1]);
    expect(st.speech?.map((l) => [l.startMs, l.endMs])).toEqual([
      [0, 1500],
      [1500, 3000],
      [3000, 4500],
    ]);
    await vi.advanceTimersByTimeAsync(1600);
    expect(s.getState().speakLine).toBe(1);
    // the timer's end does not end the speaking while the clip plays
    await vi.advanceTimersByTimeAsync(3000);
    expect(s.getState().status).toBe("speaking");
    ctx().advance(5);
    await vi.advanceTimersByTimeAsync(0);
    expect([s.getState().status, s.getState().speech, s.getState().speakingId]).toEqual(["listening", null, null]);
  });

  it("without lines returns to listening at once while its clip plays on; the next send cancels that clip and interrupts with no played time", async () => {
    const { s, calls } = await opened(
      { "POST /turn": () => ({ reply: "好的", subtitle: [], audio_base64: clipOfMs(2000), ready: false, missing: ["goal"] }), "POST /s-1/interrupt": () => ({}) },
      "fail",
    );
    await s.send("做个记账本");
    expect(s.getState().status).toBe("listening");
    const clip = ctx().sources.at(-1) as FakeSource;
    expect(clip.stopped).toBe(false);
    await s.send("再说一句");
    expect(clip.stopped).toBe(true);
    // the first turn had returned to listening, so nothing was interrupted
    expect(calls.filter((c) => c.path === "/s-1/interrupt")).toEqual([]);
  });

  it("a send while a whole reply speaks interrupts with an empty body", async () => {
    const { s, calls } = await opened({ "POST /turn": () => ({ reply: "嗯", subtitle: THREE_LINES, ready: false }), "POST /s-1/interrupt": () => ({}) }, "fail");
    await s.send("一");
    expect(s.getState().status).toBe("speaking");
    await s.send("二");
    expect(calls.filter((c) => c.path === "/s-1/interrupt").map((c) => c.body)).toEqual([{}]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(s.getState().status).toBe("listening");
  });

  it("merges cards in place, keeps the readiness's required slots and takes the plan", async () => {
    let turn = 0;
    const { s } = await opened(
      {
        "POST /turn": () =>
          ++turn === 1
            ? {
                reply: "a",
                cards_updated: [
                  { slot: "goal", statement: "记账" },
                  { slot: "actors", statement: "我" },
                ],
                ready: false,
                missing: ["scope"],
              }
            : {
                reply: "b",
                cards_updated: [
                  { slot: "goal", statement: "记账本" },
                  { slot: "risks", statement: "丢数据" },
                ],
                ready: true,
                missing: [],
                plan: { title: "方案" },
                finished: true,
                phase: "done",
              },
        "PATCH /s-1/cards/scope": () => ({
          card: { slot: "scope", statement: "手机端" },
          readiness: { ready: false, missing: ["acceptance"], conflicts: [], required: ["goal", "scope", "acceptance"] },
        }),
      },
      "fail",
    );
    expect(requiredProgress(s.getState().readiness)).toEqual({ done: 0, total: 6 });
    await s.send("一");
    await s.patchCard("scope", { statement: "手机端", status: "confirmed", expected_revision: 0 });
    expect(requiredProgress(s.getState().readiness)).toEqual({ done: 2, total: 3 });
    await s.send("二");
    const st = s.getState();
    expect(st.cards.map((c) => `${c.slot}:${c.statement}`)).toEqual(["goal:记账本", "actors:我", "scope:手机端", "risks:丢数据"]);
    expect(st.readiness?.required).toEqual(["goal", "scope", "acceptance"]);
    expect([st.plan?.title, st.finished, st.phase]).toEqual(["方案", true, "done"]);
  });
});

describe("send failures", () => {
  it.each([
    ["CONFLICT: 上一句还在处理", "conflict", "s-1", "listening", "上一句还在处理"],
    ["NOT_FOUND: 这场访谈不存在或已结束", "not_found", null, "idle", "这场访谈不存在或已结束"],
    ["OFFLINE: HTTP 502 ", "offline", "s-1", "listening", "offline: HTTP 502"],
  ])("%j", async (text, kind, sessionId, status, message) => {
    const { s, calls } = await opened({ "POST /turn": () => Promise.reject(text) }, "fail");
    await s.send("你好");
    const st = s.getState();
    expect([st.error?.kind, st.error?.message, st.error?.scope, st.sessionId, st.status]).toEqual([kind, message, "send", sessionId, status]);
    const before = calls.length;
    st.error?.retry();
    await vi.advanceTimersByTimeAsync(0);
    // a conflict or a failure sends the same words again; a lost session starts a new one
    expect(calls.slice(before).map((c) => c.path)).toEqual([kind === "not_found" ? "/session" : "/turn"]);
    if (kind !== "not_found") expect(calls.at(-1)?.body?.text).toBe("你好");
  });

  it("the same words sent again after a failure stand once in the transcript, answered", async () => {
    let down = true;
    const { s } = await opened({ "POST /turn": () => (down ? Promise.reject("OFFLINE: Couldn't connect to server") : { reply: "好的" }) }, "fail");
    await s.send("你好");
    down = false;
    s.getState().error?.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.getState().messages.map((m) => [m.role, m.text])).toEqual([
      ["assistant", "你好"],
      ["user", "你好"],
      ["assistant", "好的"],
    ]);
    expect(s.getState().error).toBeNull();
  });

  // whatever step finds it gone, nothing done again brings it back: only a new interview goes on
  it.each<[string, (s: InterviewSession) => Promise<unknown>]>([
    ["a send", (s) => s.send("你好")],
    ["a card patch", (s) => s.patchCard("goal", { statement: "记账", status: "confirmed", expected_revision: 0 })],
    ["a plan", (s) => s.generatePlan()],
  ])("%s the service no longer finds offers a new interview, which starts afresh", async (_what, step) => {
    const gone = () => Promise.reject('NOT_FOUND: {"detail":null,"error":"这场访谈不存在或已结束"}');
    let opening = 0;
    const session = () => ({ ...SESSION, session_id: `s-${++opening}`, subtitle: [] });
    const { s, calls } = await opened({ "POST /turn": gone, "PATCH /s-1/cards/goal": gone, "POST /s-1/plan": gone, "POST /session": session }, "fail");
    await step(s);
    const st = s.getState();
    expect([st.error?.kind, st.error?.gone, st.sessionId, st.status]).toEqual(["not_found", true, null, "idle"]);
    const before = calls.length;
    st.error?.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.slice(before).map((c) => `${c.method} ${c.path}`)).toEqual(["POST /session"]);
    expect([s.getState().sessionId, s.getState().error, s.getState().cards, s.getState().plan, s.getState().messages.length]).toEqual(["s-2", null, [], null, 1]);
  });

  it("a failed card patch leaves the cards as they were", async () => {
    const { s } = await opened(
      { "POST /turn": () => ({ reply: "x", cards_updated: [{ slot: "goal", statement: "记账" }] }), "PATCH /s-1/cards/goal": () => Promise.reject("CONFLICT: 这张卡已经被改过了") },
      "fail",
    );
    await s.send("一");
    await s.patchCard("goal", { statement: "记账本", status: "confirmed", expected_revision: 0 });
    expect(s.getState().cards).toEqual([{ slot: "goal", statement: "记账" }]);
    expect([s.getState().error?.kind, s.getState().error?.message, s.getState().error?.scope]).toEqual(["conflict", "这张卡已经被改过了", "card"]);
  });

  it("a blocked plan names what is missing, or 无", async () => {
    const { s } = await opened({ "POST /s-1/plan": () => ({ blocked: true, missing: [], conflicts: [] }) });
    await s.generatePlan();
    expect([s.getState().error?.message, s.getState().error?.kind, s.getState().busyPlan]).toEqual(["方案还差几块拼图：无", "invalid", false]);
  });
});

describe("a streamed reply", () => {
  async function streamed(outcome: (h: number, s: InterviewSession) => void | Promise<void>, routes: Record<string, Answer> = {}) {
    const { s, bridge, calls } = await opened({ "POST /turn": () => ({ reply: "整块", subtitle: [] }), ...routes });
    const sending = s.send("你好");
    await vi.advanceTimersByTimeAsync(0);
    const handle = (await bridge.interview_turn_stream.mock.results.at(-1)?.value) as number;
    await outcome(handle, s);
    await vi.advanceTimersByTimeAsync(0);
    return { s, sending, calls, handle, bridge };
  }

  /** Frames arrive one by one, as the shell delivers them, so the audio has decoded before the track. */
  const speak = async (h: number, ms: number) => {
    frame(h, "turn.reply.delta", { text: "第一句。", so_far: "第一句。" });
    frame(h, "turn.sentence", { index: 0, text: "第一句。" });
    frame(h, "turn.audio", { data: clipOfMs(ms), seq: 1 });
    await vi.advanceTimersByTimeAsync(0);
    frame(h, "turn.track", {
      track: {
        subtitle: [
          [0, 1000, "第一句。"],
          [1000, 2000, "第二句。"],
        ],
      },
    });
  };

  it.each([
    [5000, 5000],
    [4300, 4000],
  ])("with duration_ms %i against 4000 ms scheduled ends its lines at %i", async (duration, lastEnd) => {
    const { s } = await streamed(async (h, session) => {
      await speak(h, 4000);
      // the track's lines were stretched to the 4000 ms scheduled first
      expect(session.getState().speech?.at(-1)?.endMs).toBe(4000);
      frame(h, "turn.done", { duration_ms: duration });
    });
    expect(s.getState().speech?.at(-1)?.endMs).toBe(lastEnd);
    expect(s.getState().status).toBe("speaking");
    ctx().advance(10);
    await vi.advanceTimersByTimeAsync(0);
    expect(s.getState().status).toBe("listening");
  });

  it("on an audio context that never runs ends its speaking once done and says there is no sound", async () => {
    const { resume } = ctx();
    ctx().state = "suspended";
    ctx().resume = () => new Promise<void>(() => undefined);
    try {
      const { s, sending } = await streamed(async (h) => {
        await speak(h, 4000);
        frame(h, "turn.done", { duration_ms: 4000 });
      });
      expect(s.getState().status).toBe("speaking");
      await vi.advanceTimersByTimeAsync(1500);
      await sending;
      expect([s.getState().status, s.getState().speech, s.getState().notice]).toEqual(["listening", null, NOTICE_NO_SOUND]);
      expect((ctx().sources.at(-1) as FakeSource).stopped).toBe(true);
    } finally {
      ctx().state = "running";
      ctx().resume = resume;
    }
  });

  it("takes the outcome of its last event: cards, readiness, plan and the degraded-voice notice", async () => {
    const { s } = await streamed((h) => {
      frame(h, "turn.reply.delta", { text: "好", so_far: "好" });
      frame(h, "turn.reply", { text: "好的", emotion: "curious" });
      frame(h, "turn.done", { cards_updated: [{ slot: "goal", statement: "记账" }], ready: false, missing: ["actors"], phase: "probing", degrade: "语音合成暂不可用，改为字幕" });
    });
    const st = s.getState();
    expect(st.cards).toEqual([{ slot: "goal", statement: "记账" }]);
    expect([st.readiness?.missing, st.phase, st.notice]).toEqual([["actors"], "probing", "语音通道降级为字幕（语音合成暂不可用，改为字幕）。"]);
    expect(st.messages.at(-1)).toMatchObject({ role: "assistant", text: "好的", emotion: "curious" });
    expect(st.status).toBe("listening");
  });

  it.each([
    [404, 1, null],
    [500, 0, NOTICE_TURN_FAILED],
  ])("ending in turn.error %i posts /turn %i times, notice %j", async (status, posts, notice) => {
    const { s, sending, calls } = await streamed((h) => frame(h, "turn.error", { http: status, detail: "x" }));
    await sending;
    expect(calls.filter((c) => c.path === "/turn")).toHaveLength(posts);
    expect([s.getState().notice, s.getState().status]).toEqual([notice, "listening"]);
  });

  it("cut off before it spoke tells so; opening failures fall back to the whole turn", async () => {
    const cut = await streamed((h) => frame(h, "disconnected", { frames: 0 }));
    expect(cut.s.getState().notice).toBe(NOTICE_STREAM_CUT);
    const whole = await opened({ "POST /turn": () => ({ reply: "整块", subtitle: [] }) }, "fail");
    await whole.s.send("你好");
    expect(whole.s.getState().messages.at(-1)?.text).toBe("整块");
  });

  it("a send while it speaks posts the played time and aborts it; its late frames change nothing", async () => {
    const { s, calls, handle } = await streamed((h) => speak(h, 4000), { "POST /s-1/interrupt": () => ({}) });
    expect(s.getState().status).toBe("speaking");
    ctx().advance(1.06);
    await vi.advanceTimersByTimeAsync(200);
    void s.send("打断一下");
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c.path === "/s-1/interrupt").map((c) => c.body)).toEqual([{ played_ms: 1000 }]);
    frame(handle, "turn.reply", { text: "迟到的回复" });
    expect(s.getState().messages.some((m) => m.text === "迟到的回复")).toBe(false);
  });

  it("the next turn leaves only once the service has the interruption of the one speaking", async () => {
    let answered: () => void = () => undefined;
    const { s, bridge } = await streamed((h) => speak(h, 4000), {
      "POST /s-1/interrupt": () => new Promise<object>((r) => (answered = () => r({ interrupted: true }))),
    });
    const opened = bridge.interview_turn_stream.mock.calls.length;
    void s.send("打断一下");
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.interview_turn_stream.mock.calls.length).toBe(opened);
    answered();
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.interview_turn_stream.mock.calls.length).toBe(opened + 1);
  });

  it("after startNew the late outcome changes nothing and the session stays idle", async () => {
    const { s, calls, handle } = await streamed(() => undefined, { "DELETE /s-1": () => ({}) });
    s.startNew();
    frame(handle, "turn.reply", { text: "迟到" });
    frame(handle, "turn.done", { plan: { title: "迟到的方案" } });
    await vi.advanceTimersByTimeAsync(0);
    const st = s.getState();
    expect([st.status, st.sessionId, st.messages, st.plan]).toEqual(["idle", null, [], null]);
    expect(calls.at(-1)).toMatchObject({ method: "DELETE", path: "/s-1" });
  });

  it("a stream that opens after a newer send took over is aborted at once", async () => {
    const { s, bridge } = await opened({ "POST /turn": () => ({ reply: "x", subtitle: [] }) });
    let release: (h: number) => void = () => undefined;
    bridge.interview_turn_stream.mockImplementationOnce(() => new Promise((r) => (release = r)));
    void s.send("慢的一句");
    await vi.advanceTimersByTimeAsync(0);
    void s.send("新的一句");
    await vi.advanceTimersByTimeAsync(0);
    release(99);
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.interview_turn_stream_abort).toHaveBeenCalledWith({ handle: 99 });
  });

  it("stopSpeaking silences it and the page going away leaves nothing running, the interview open", async () => {
    const { s, handle } = await streamed((h) => speak(h, 4000), { "POST /s-1/interrupt": () => ({}) });
    s.stopSpeaking();
    expect([s.getState().status, s.getState().speech]).toEqual(["listening", null]);
    expect((ctx().sources.at(-1) as FakeSource).stopped).toBe(true);
    frame(handle, "turn.done", {});
    expect(s.getState().status).toBe("listening");
    const timers = vi.getTimerCount();
    const again = await streamed((h) => speak(h, 4000));
    expect(vi.getTimerCount()).toBe(timers + 1);
    const calls = again.calls.length;
    again.s.detach();
    expect((ctx().sources.at(-1) as FakeSource).stopped).toBe(true);
    expect(vi.getTimerCount()).toBe(timers);
    expect(again.bridge.interview_turn_stream_abort).toHaveBeenCalledWith({ handle: again.handle });
    // the interview stays, for the page that comes back to it
    expect(again.calls.length).toBe(calls);
    expect([again.s.getState().sessionId, again.s.getState().status]).toEqual(["s-1", "listening"]);
  });
});

describe("an interview outlives the page that shows it", () => {
  const BACK = {
    session_id: "s-1",
    phase: "discovery",
    finished: false,
    messages: [
      { role: "assistant", text: "你好", emotion: "joy" },
      { role: "user", text: "记账" },
      { role: "assistant", text: "谁在用？", emotion: "curious" },
    ],
    cards: [{ slot: "goal", statement: "记账", status: "quoted", revision: 1 }],
    readiness: { ready: false, missing: ["actors"], conflicts: [], required: ["goal", "actors"] },
    plan: { title: "方案", version: 1 },
    recognition_language: "en-US",
  };
  const shown = (s: InterviewSession) => {
    const st = s.getState();
    return {
      sessionId: st.sessionId,
      status: st.status,
      said: st.messages.map((m) => `${m.role}:${m.text}${m.emotion ? `(${m.emotion})` : ""}`),
      cards: st.cards.map((c) => c.statement),
      missing: st.readiness?.missing,
      plan: st.plan?.title ?? null,
      language: st.recognitionLanguage,
      error: st.error && [st.error.kind, st.error.scope],
    };
  };
  const kept = {
    sessionId: "s-1",
    status: "listening",
    said: ["assistant:你好(joy)", "user:记账", "assistant:谁在用？(curious)"],
    cards: ["记账"],
    missing: ["actors"],
    plan: "方案",
    language: "en-US",
    error: null,
  };

  it("a page that leaves mid-turn cuts the turn off, keeps the interview, and the next page reads back what it missed", async () => {
    const { s, bridge, calls } = await opened({ "GET /s-1": () => BACK });
    expect(sessionStorage.getItem(SESSION_STORAGE_KEY)).toBe("s-1");
    void s.send("记账");
    await vi.advanceTimersByTimeAsync(0);
    s.detach();
    const handle = (await bridge.interview_turn_stream.mock.results.at(-1)?.value) as number;
    expect(bridge.interview_turn_stream_abort).toHaveBeenCalledWith({ handle });
    expect([s.getState().sessionId, s.getState().status]).toEqual(["s-1", "listening"]);
    expect(calls.some((c) => c.method === "DELETE")).toBe(false);
    s.attach();
    await vi.advanceTimersByTimeAsync(0);
    expect(shown(s)).toEqual(kept);
    // nothing was under way the next time: the page shows what it holds
    s.detach();
    s.attach();
    expect(calls.filter((c) => c.method === "GET")).toHaveLength(1);
  });

  it.each(["open", "fail"] as const)("words sent as the page leaves still reach the service, before the next page reads it back (turn stream %s)", async (stream) => {
    let interrupted: (v: unknown) => void = () => undefined;
    const { s, bridge, calls } = await opened(
      {
        "POST /s-1/interrupt": () => new Promise((r) => (interrupted = r)),
        "POST /turn": () => ({ reply: "谁在用？", subtitle: [] }),
        "GET /s-1": () => BACK,
      },
      stream,
    );
    // a second send while the first is on its way: it waits for the interruption
    void s.send("一");
    void s.send("记账");
    s.detach();
    s.attach();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.some((c) => c.method === "GET")).toBe(false);
    interrupted({});
    await vi.advanceTimersByTimeAsync(0);
    const sent = [...calls.map((c) => `${c.method} ${c.path}${c.body?.text ? ` ${c.body.text}` : ""}`)];
    const turns = bridge.interview_turn_stream.mock.calls.map((args) => ((args as unknown[])[0] as { body: { text: string } }).body.text);
    // the first one gave its place to the second
    if (stream === "open") expect(turns).toEqual(["记账"]);
    else expect(sent.filter((c) => c.startsWith("POST /turn"))).toEqual(["POST /turn 记账"]);
    expect(sent.at(-1)).toBe("GET /s-1");
    expect(shown(s)).toEqual(kept);
  });

  it("a reloaded page takes the interview back from the service by the id its storage kept", async () => {
    sessionStorage.setItem(SESSION_STORAGE_KEY, "s-1");
    const { bridge, calls } = makeBridge({ "GET /s-1": () => BACK });
    const s = new InterviewSession(bridge);
    s.attach();
    expect([s.getState().sessionId, s.getState().status]).toEqual(["s-1", "thinking"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(shown(s)).toEqual(kept);
    await s.start();
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(["GET /s-1"]);
  });

  it.each([
    ["NOT_FOUND: 这场访谈不存在或已结束", null, "idle", ["not_found", "start"], null, "POST /session"],
    ["OFFLINE: 连不上", "s-1", "listening", ["offline", "start"], "s-1", "GET /s-1"],
  ])("a read back that fails with %j says so and offers what helps", async (text, sessionId, status, error, stored, retried) => {
    sessionStorage.setItem(SESSION_STORAGE_KEY, "s-1");
    const { bridge, calls } = makeBridge({ "GET /s-1": () => Promise.reject(text), "POST /session": () => ({ ...SESSION, session_id: "s-2", subtitle: [] }) });
    const s = new InterviewSession(bridge);
    s.attach();
    await vi.advanceTimersByTimeAsync(0);
    expect([shown(s).sessionId, shown(s).status, shown(s).error]).toEqual([sessionId, status, error]);
    expect(sessionStorage.getItem(SESSION_STORAGE_KEY)).toBe(stored);
    s.getState().error?.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((c) => `${c.method} ${c.path}`).at(-1)).toBe(retried);
  });

  it("an opening under way when the page leaves is kept, silent, for the page that comes back", async () => {
    let answer: (v: unknown) => void = () => undefined;
    const { bridge, calls } = makeBridge({ "POST /session": () => new Promise((r) => (answer = r)), "GET /s-1": () => BACK });
    const s = new InterviewSession(bridge);
    const sounds = ctx().sources.length;
    s.attach();
    void s.start();
    void s.start();
    s.detach();
    s.attach();
    answer({ ...SESSION, audio_base64: clipOfMs(1000) });
    await vi.advanceTimersByTimeAsync(0);
    expect([s.getState().sessionId, s.getState().status, ctx().sources.length - sounds]).toEqual(["s-1", "listening", 0]);
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(["POST /session"]);
  });

  it("only a start-over ends it: the service deletes it and a reload starts afresh; one opened meanwhile is deleted too", async () => {
    const { s, calls } = await opened({ "DELETE /s-1": () => ({}) });
    s.startNew();
    expect(sessionStorage.getItem(SESSION_STORAGE_KEY)).toBeNull();
    expect(calls.at(-1)).toMatchObject({ method: "DELETE", path: "/s-1" });
    const reloaded = new InterviewSession(makeBridge({}).bridge);
    reloaded.attach();
    expect(reloaded.getState().status).toBe("idle");

    let answer: (v: unknown) => void = () => undefined;
    const late = makeBridge({ "POST /session": () => new Promise((r) => (answer = r)), "DELETE /s-1": () => ({}) });
    const t = new InterviewSession(late.bridge);
    const starting = t.start();
    t.startNew();
    answer({ ...SESSION, subtitle: [] });
    await starting;
    await vi.advanceTimersByTimeAsync(0);
    expect([t.getState().sessionId, t.getState().status]).toEqual([null, "idle"]);
    expect(late.calls.map((c) => `${c.method} ${c.path}`)).toEqual(["POST /session", "DELETE /s-1"]);
  });
});

describe("an interview outlives a quit of the console", () => {
  const BACK = {
    session_id: "s-1",
    phase: "discovery",
    messages: [
      { role: "assistant", text: "你好" },
      { role: "user", text: "记账" },
      { role: "assistant", text: "谁在用？" },
      { role: "user", text: "我自己" },
      { role: "assistant", text: "什么时候用？" },
    ],
    cards: [{ slot: "goal", statement: "记账", status: "quoted", revision: 1 }],
    readiness: { ready: false, missing: ["scenario"], conflicts: [], required: ["goal", "actors", "scenario"] },
    plan: { title: "方案", version: 1 },
  };
  const routes = () => ({ "GET /s-1": () => BACK, "DELETE /s-1": () => ({}), "POST /session": () => ({ ...SESSION, session_id: "s-2", subtitle: [] }) });

  it("a new start offers the interview left open back, reading it from the service first", async () => {
    localStorage.setItem(SESSION_STORAGE_KEY, "s-1");
    const { bridge, calls } = makeBridge(routes());
    const s = new InterviewSession(bridge);
    s.attach();
    expect([s.getState().readingBack, s.getState().resumable, s.getState().sessionId]).toEqual([true, null, null]);
    await vi.advanceTimersByTimeAsync(0);
    const st = s.getState();
    expect([st.readingBack, st.resumable, st.sessionId, st.status, st.messages]).toEqual([false, { sessionId: "s-1", answered: 2 }, null, "idle", []]);
    // a tab switch meanwhile asks nothing again
    s.detach();
    s.attach();
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(["GET /s-1"]);
  });

  it.each([
    ["继续上次的访谈", (s: InterviewSession) => s.resume(), ["GET /s-1", "GET /s-1"], "s-1", 5],
    ["开始新访谈", (s: InterviewSession) => void s.declineResume(), ["GET /s-1", "DELETE /s-1", "POST /session"], "s-2", 1],
  ])("%s takes the offered interview back whole, or ends it in the service and opens another", async (_choice, choose, asked, open, said) => {
    localStorage.setItem(SESSION_STORAGE_KEY, "s-1");
    const { bridge, calls } = makeBridge(routes());
    const s = new InterviewSession(bridge);
    s.attach();
    await vi.advanceTimersByTimeAsync(0);
    choose(s);
    await vi.advanceTimersByTimeAsync(0);
    const st = s.getState();
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(asked);
    expect([st.sessionId, st.status, st.resumable, st.messages.length]).toEqual([open, "listening", null, said]);
    expect([st.cards.length, st.plan !== null]).toEqual(open === "s-1" ? [1, true] : [0, false]);
    // kept for a reload and for the next start alike
    expect([sessionStorage.getItem(SESSION_STORAGE_KEY), localStorage.getItem(SESSION_STORAGE_KEY)]).toEqual([open, open]);
  });

  it.each([
    ["NOT_FOUND: 这场访谈不存在或已结束", null, ["not_found", "start"], null],
    ["OFFLINE: 连不上", { sessionId: "s-1", answered: null }, null, "s-1"],
  ])("a kept interview the service answers %j for is forgotten and said so, or offered all the same", async (text, resumable, error, kept) => {
    localStorage.setItem(SESSION_STORAGE_KEY, "s-1");
    const { bridge, calls } = makeBridge({ ...routes(), "GET /s-1": () => Promise.reject(text) });
    const s = new InterviewSession(bridge);
    s.attach();
    await vi.advanceTimersByTimeAsync(0);
    const st = s.getState();
    expect([st.resumable, st.error && [st.error.kind, st.error.scope], st.readingBack, localStorage.getItem(SESSION_STORAGE_KEY)]).toEqual([resumable, error, false, kept]);
    if (!st.error) return;
    st.error.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect([calls.at(-1)?.path, s.getState().sessionId, s.getState().error]).toEqual(["/session", "s-2", null]);
  });
});

describe("a new interview begins empty", () => {
  const TURN = {
    reply: "好",
    subtitle: [],
    cards_updated: [{ slot: "goal", statement: "记账", status: "quoted", revision: 1 }],
    ready: true,
    missing: [],
    finished: true,
    plan: { title: "方案", version: 1 },
  };
  const nothingOf = (s: InterviewSession) => {
    const st = s.getState();
    return { cards: st.cards, plan: st.plan, readiness: st.readiness, finished: st.finished, planFresh: st.planFresh };
  };
  const EMPTY = { cards: [], plan: null, readiness: null, finished: false, planFresh: false };

  it("after the service lost the one before: its cards and plan go, what was said stays to read until the next opens", async () => {
    let turns = 0;
    const { s } = await opened(
      {
        "POST /turn": () => (++turns === 1 ? TURN : Promise.reject("NOT_FOUND: 这场访谈不存在或已结束")),
        "POST /session": () => ({ ...SESSION, session_id: "s-2", subtitle: [] }),
      },
      "fail",
    );
    // the first opening answered s-1; the table's opening now answers s-2
    await s.send("记账");
    expect(s.getState().plan).not.toBeNull();
    await s.send("再说一句");
    expect(nothingOf(s)).toEqual(EMPTY);
    expect([s.getState().sessionId, s.getState().status, s.getState().messages.length, s.getState().error?.kind]).toEqual([null, "idle", 4, "not_found"]);
    s.getState().error?.retry();
    await vi.advanceTimersByTimeAsync(0);
    expect(nothingOf(s)).toEqual(EMPTY);
    expect([s.getState().sessionId, s.getState().messages.map((m) => m.text)]).toEqual(["s-2", ["你好"]]);
  });

  it.each([
    ["a plan", (s: InterviewSession) => s.generatePlan(), "POST /s-1/plan", { title: "旧方案", version: 1 }],
    [
      "a card edit",
      (s: InterviewSession) => s.patchCard("goal", { statement: "旧", status: "confirmed", expected_revision: 0 }),
      "PATCH /s-1/cards/goal",
      { card: { slot: "goal", statement: "旧", revision: 1 } },
    ],
    ["a failed plan", (s: InterviewSession) => s.generatePlan(), "POST /s-1/plan", new Error("RUNTIME: 迟到的失败")],
  ])("%s answered after 开始新访谈 lands nowhere", async (_what, ask, route, answer) => {
    let reply: (v: unknown) => void = () => undefined;
    let refuse: (e: unknown) => void = () => undefined;
    let openings = 0;
    const { s } = await opened({
      "POST /session": () => ({ ...SESSION, session_id: ++openings === 1 ? "s-1" : "s-2", subtitle: [] }),
      [route]: () => new Promise((resolve, reject) => ((reply = resolve), (refuse = reject))),
      "DELETE /s-1": () => ({}),
    });
    const asking = ask(s);
    s.startNew();
    await s.start();
    if (answer instanceof Error) refuse(answer.message);
    else reply(answer);
    await asking;
    expect(nothingOf(s)).toEqual(EMPTY);
    expect([s.getState().sessionId, s.getState().error]).toEqual(["s-2", null]);
  });
});

describe("a plan made is said to be made", () => {
  it("until an answer or a card edit changes the cards it was made of", async () => {
    const { s } = await opened(
      {
        "POST /s-1/plan": () => ({ title: "方案", version: 1 }),
        "POST /turn": () => ({ reply: "好", subtitle: [], cards_updated: [{ slot: "risks", statement: "高峰", status: "quoted", revision: 1 }], ready: true, missing: [] }),
        "PATCH /s-1/cards/goal": () => ({ card: { slot: "goal", statement: "改过", status: "confirmed", revision: 2 } }),
        "GET /s-1": () => ({ session_id: "s-1", messages: [], cards: [], plan: { title: "方案", version: 2 } }),
      },
      "fail",
    );
    const fresh = () => s.getState().planFresh;
    await s.generatePlan();
    expect(fresh()).toBe(true);
    await s.send("高峰");
    expect(fresh()).toBe(false);
    await s.generatePlan();
    await s.patchCard("goal", { statement: "改过", status: "confirmed", expected_revision: 1 });
    expect(fresh()).toBe(false);
    // a page reloaded meanwhile takes the plan it finds as the one made
    sessionStorage.setItem(SESSION_STORAGE_KEY, "s-1");
    const reloaded = new InterviewSession(makeBridge({ "GET /s-1": () => ({ session_id: "s-1", messages: [], cards: [], plan: { title: "方案", version: 2 } }) }).bridge);
    reloaded.attach();
    await vi.advanceTimersByTimeAsync(0);
    expect(reloaded.getState().planFresh).toBe(true);
  });
});

describe("exporting the plan in the desktop", () => {
  const URI = "blob:orvik://localhost/plan";
  let offered: string[];
  beforeEach(() => {
    offered = [];
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => URI, revokeObjectURL: () => undefined }));
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      offered.push(this.download);
    });
  });
  afterEach(() => {
    vi.restoreAllMocks();
  });

  // the person hears where their file went, never the service's own copy, and a failed save as a failed save
  it.each<[string, Record<string, unknown>, string | null, string | null]>([
    ["saved", { result: "saved", path: "/home/u/下载/方案.md", bytes: 6 }, "方案已导出——已保存到 /home/u/下载/方案.md", null],
    ["cancelled", { result: "cancelled" }, "保存已取消（未创建文件）", null],
    [
      "failed on a full disk",
      { result: "failed", error: "IO: 写入失败: No space left on device (os error 28)" },
      null,
      "方案文档没能保存：所选文件夹所在的磁盘已满（没有留下半截文件）——点「重新保存」换一个文件夹，或腾出空间后再存。",
    ],
    [
      "failed otherwise",
      { result: "failed", error: "IO: 目标不是普通文件（拒绝覆盖）: /home/u/下载/fifo" },
      null,
      "方案文档没能保存（目标不是普通文件（拒绝覆盖）: /home/u/下载/fifo）——点「重新保存」换一个文件夹再试。",
    ],
  ])("says nothing until the shell tells how the save ended (%s)", async (_how, outcome, notice, error) => {
    const { s } = await opened({
      "POST /s-1/plan": () => ({ title: "方案", version: 2 }),
      "POST /s-1/export": () => ({ markdown: "# 方案", path: "sessions/s-1/需求实施方案-v2.md" }),
    });
    await s.generatePlan();
    const exporting = s.exportPlan();
    await vi.advanceTimersByTimeAsync(0);
    expect(offered).toEqual(["需求实施方案-v2.md"]);
    // another download's outcome is not this one's
    emit("download-outcome", { uri: "blob:orvik://localhost/other", result: "saved", path: "/x", bytes: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect([s.getState().notice, s.getState().busyExport]).toEqual([null, true]);

    emit("download-outcome", { uri: URI, ...outcome });
    await exporting;
    const st = s.getState();
    expect([st.notice, st.error?.message ?? null, st.error?.scope ?? null, st.busyExport]).toEqual([notice, error, error && "save", false]);
  });

  // a failed save is told as the failed save there too, with 重新保存
  it.each<[string, Record<string, unknown>, string | null, string | null]>([
    ["saved", { result: "saved", path: "/home/u/下载/方案.md", bytes: 6 }, "方案已导出——已保存到 /home/u/下载/方案.md", null],
    [
      "failed on a full disk",
      { result: "failed", error: "IO: 写入失败: No space left on device (os error 28)" },
      null,
      "方案文档没能保存：所选文件夹所在的磁盘已满（没有留下半截文件）——点「重新保存」换一个文件夹，或腾出空间后再存。",
    ],
  ])("a save whose dialog was open when the page went is told once, by the page that comes back (%s)", async (_how, outcome, notice, error) => {
    const { s } = await opened({
      "POST /s-1/plan": () => ({ title: "方案", version: 2 }),
      "POST /s-1/export": () => ({ markdown: "# 方案", path: "sessions/s-1/需求实施方案-v2.md" }),
    });
    await s.generatePlan();
    void s.exportPlan();
    await vi.advanceTimersByTimeAsync(0);
    expect(offered).toEqual(["需求实施方案-v2.md"]);
    // the page goes with the dialog open: the one after a reload hears how it ended
    const reloaded = new InterviewSession(makeBridge({}).bridge);
    emit("download-outcome", { uri: URI, ...outcome });
    await vi.advanceTimersByTimeAsync(0);
    const st = reloaded.getState();
    expect([st.notice, st.error?.message ?? null, st.error?.scope ?? null]).toEqual([notice, error, error && "save"]);
    const again = new InterviewSession(makeBridge({}).bridge);
    emit("download-outcome", { uri: URI, ...outcome });
    await vi.advanceTimersByTimeAsync(0);
    expect([again.getState().notice, again.getState().error]).toEqual([null, null]);
  });
});
