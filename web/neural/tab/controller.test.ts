import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuditStore } from "../../audit/auditStore";
import type { RuntimeId } from "../../bridge/runtime";
import { edge, node, signal, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import { fakeNeuralShell, frame, type Answer, type FakeNeuralShell } from "../test-support/fakeShell";
import { NeuralTabController } from "./controller";
import { EVIDENCE_LIMIT } from "./evidenceIndex";
import { BURST_FRAMES, FLOOD_CALM_MS, NOTICE_FLOOD, TURN_FRAMES, TURN_MS } from "./framePace";
import { FLOOD_EVENT_GAP_MS, ResumePoints, WATCHDOG_PERIOD_MS } from "./neuralRun";

const T0 = Date.parse("2026-03-01T08:00:00Z");
const iso = (ms: number) => new Date(ms).toISOString();

// The graph the stream's signals travel on.
const SNAP = snapshot({
  watermark: 5,
  nodes: [node("agent:a"), node("tool:t", "tool"), node("task:R", "task")],
  edges: [edge("e1", "agent:a", "tool:t"), edge("e2", "agent:a", "task:R")],
  controls: { allowed: ["pause"], targets: [{ id: "task:R", version: "3" }], disabledReason: null },
});

/** A V3 signal of the tenant "acme", happening now, along e1. */
const v3 = (id: string, parts: Record<string, unknown> = {}) =>
  signal({ event_id: id, tenant_id: "acme", kind: "act_started", source_id: "agent:a", target_id: "tool:t", ts: iso(Date.now()), ...parts });

async function settle() {
  for (let i = 0; i < 30; i++) await Promise.resolve();
}

async function wait(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  await settle();
}

interface Rig {
  shell: FakeNeuralShell;
  audit: AuditStore;
  controller: NeuralTabController;
  revoked: string[];
  resume: ResumePoints;
  /** Each gap the tab set between the page's requests for events. */
  paced: number[];
  start(over?: Partial<{ dataMode: string; tenant: string; runtime: RuntimeId }>): Promise<void>;
  summaries(kind?: string): string[];
  logs(): string[];
}

let handles = 0;
const connectAnswer: Answer = () => ({ wired: true, handleId: `sse-${++handles}` });

function rig(answers: Record<string, Answer> = {}, random = 0.5): Rig {
  const shell = fakeNeuralShell({ neural_get_snapshot: () => structuredClone(SNAP), neural_connect_events: connectAnswer, ...answers });
  const audit = new AuditStore();
  const revoked: string[] = [];
  const resume = new ResumePoints();
  const paced: number[] = [];
  const controller = new NeuralTabController({
    listenFrames: shell.listenFrames,
    raiseRevoke: (run) => revoked.push(run),
    paceEvents: (ms) => paced.push(ms),
    clock: { now: () => Date.now(), setTimeout, clearTimeout, setInterval, clearInterval, random: () => random } as never,
    resume,
  });
  const r: Rig = {
    shell,
    audit,
    controller,
    revoked,
    resume,
    paced,
    async start(over = {}) {
      controller.start({ bridge: shell.bridge, audit, dataMode: "live", tenant: "acme", runtime: "deskhost", ...over });
      await settle();
    },
    summaries: (kind) =>
      audit
        .all()
        .filter((e) => !kind || e.kind === kind)
        .map((e) => e.summary),
    logs: () => (controller.getState().snapshot?.logs ?? []).map((l) => l.eventId),
  };
  return r;
}

const lastHandle = () => `sse-${handles}`;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  handles = 0;
});

afterEach(() => {
  vi.useRealTimers();
});

describe("neural tab controller: demo and preview modes", () => {
  it.each(["mock", "replay"])("%s runs the demo source, calls nothing native and stops with the run", async (dataMode) => {
    const r = rig();
    await r.start({ dataMode });
    const state = r.controller.getState();
    expect([state.loadStatus, state.subscription, state.dataState, state.message]).toEqual(["ok", "off", "none", ""]);
    expect(state.view?.mode).toBe(dataMode);
    const first = state.view;
    await wait(2000);
    expect(r.controller.getState().view).not.toBe(first);
    r.controller.stop();
    const stopped = r.controller.getState().view;
    await wait(10_000);
    expect(r.controller.getState().view).toBe(stopped);
    expect(r.shell.calls).toEqual([]);
  });

  it("switching back to a backend mode starts empty, and the browser preview loads once and never subscribes", async () => {
    const r = rig({ neural_get_snapshot: () => null });
    await r.start({ dataMode: "mock", runtime: "mock" });
    r.controller.start({ bridge: r.shell.bridge, audit: r.audit, dataMode: "controlled", tenant: "acme", runtime: "mock" });
    expect(r.controller.getState().view).toBeUndefined();
    expect(r.controller.getState().loadStatus).toBe("empty");
    await settle();
    expect(r.controller.getState().message).toBe("本地受控接口未接通（空态）");
    await wait(60_000);
    expect(r.shell.calls.map((c) => c.command)).toEqual(["app_get_config", "neural_get_snapshot"]);
    expect(r.controller.planPreviewFetcher()).toBeUndefined();
  });

  it.each([
    ["live", "远程接口未接通（空态）"],
    ["controlled", "本地受控接口未接通（空态）"],
  ])("no snapshot in %s reads as the empty state", async (dataMode, message) => {
    const r = rig({ neural_get_snapshot: () => null });
    await r.start({ dataMode });
    expect(r.controller.getState()).toMatchObject({ loadStatus: "empty", message, view: undefined });
    expect(r.shell.named("neural_connect_events")).toEqual([]);
  });

  it("refuses a reply of another schema without guessing", async () => {
    const r = rig({ neural_get_snapshot: () => ({ schemaVersion: "orvik.neural-view.v0", nodes: [] }) });
    await r.start();
    expect(r.controller.getState()).toMatchObject({ loadStatus: "empty", message: "响应结构未识别（拒猜）", view: undefined });
    expect(r.summaries("error")).toEqual(["neural 快照结构未识别"]);
  });
});

describe("neural tab controller: snapshot and subscription", () => {
  it("loads the snapshot, subscribes with the named arguments and reports the stream's states", async () => {
    const r = rig();
    await r.start();
    const state = r.controller.getState();
    expect([state.loadStatus, state.subscription, state.dataState]).toEqual(["ok", "open", "none"]);
    expect(state.view?.nodes.map((n) => n.id)).toEqual(["agent:a", "tool:t", "task:R"]);
    expect(r.shell.calls.map((c) => [c.command, c.args])).toEqual([
      ["app_get_config", {}],
      ["neural_get_snapshot", { baseUrl: "https://cmd.example", tenantId: "acme" }],
      ["app_get_config", {}],
      ["neural_connect_events", { baseUrl: "https://cmd.example", tenantId: "acme", streamVersion: "3" }],
      ["neural_replay_frames", { handleId: "sse-1" }],
    ]);
    expect(r.summaries()).toEqual(["neural_get_snapshot https://cmd.example 租户 acme 成功（节点 3）", "SSE 订阅建立（sse-1·租户 acme）"]);
    expect(r.shell.listening()).toBe(1);

    r.shell.emit(frame("sse-1", "heartbeat", {}));
    expect(r.controller.getState().dataState).toBe("none");
    r.shell.emit(frame("sse-1", "snapshot", { ...SNAP, watermark: 6 }));
    expect(r.controller.getState().dataState).toBe("syncing");
    r.shell.emit(frame("sse-1", "act_started", v3("a1"), { seq: "7" }));
    expect(r.controller.getState().dataState).toBe("live");
    expect(r.logs()).toEqual(["a1"]);
    expect(r.controller.getState().view?.signals.map((s) => s.id)).toEqual(["a1"]);
  });

  it("reconnects after a stream end with the highest sequence seen, from V3 seq and page_info", async () => {
    const r = rig();
    await r.start();
    r.shell.emit(frame("sse-1", "act_started", v3("a1", { seq: 41 }), { cursor: "41" }));
    r.shell.emit(frame("sse-1", "page_info", { next_since: "57" }));
    r.shell.emit(frame("sse-1", "act_started", v3("a2", { seq: 12 })));
    r.shell.emit(frame("sse-1", "disconnected", { cursor: "41", dropped: 0 }, { cursor: "41" }));
    await settle();
    expect(r.controller.getState().subscription).toBe("reconnecting");
    expect(r.summaries("api_summary").at(-1)).toBe("SSE 断流（cursor=41），重连中");
    expect(r.shell.named("neural_disconnect_events").map((c) => c.args)).toEqual([{ handleId: "sse-1" }]);
    await wait(1250);
    expect(r.shell.named("neural_connect_events")).toHaveLength(1);
    await wait(1250);
    const connects = r.shell.named("neural_connect_events");
    expect(connects.map((c) => c.args.lastEventId)).toEqual([undefined, "57"]);
    expect(r.summaries("api_summary").at(-1)).toBe("SSE 订阅建立（sse-2·租户 acme·cursor 41）");
    // the old handle's late frames are not the new one's
    r.shell.emit(frame("sse-1", "act_started", v3("late")));
    expect(r.logs()).not.toContain("late");
  });

  it("an overrun ends the stream like a disconnect, with its own line", async () => {
    const r = rig();
    await r.start();
    r.shell.emit(frame("sse-1", "overrun", { reason: "SSE 缓冲超上限，宿主主动断开" }));
    expect(r.summaries("api_summary").at(-1)).toBe("SSE 缓冲超限断开（cursor=无），重连中");
    await wait(3250);
    expect(r.shell.named("neural_connect_events")).toHaveLength(2);
  });

  it("applies a frame that comes both by event and by replay once, in the order it was emitted", async () => {
    let release: () => void = () => undefined;
    const replayed = [
      frame("sse-1", "snapshot", { ...SNAP, watermark: 6 }, { frames: 1 }),
      frame("sse-1", "act_started", v3("a1"), { frames: 2 }),
      frame("sse-1", "act_started", v3("a2"), { frames: 3 }),
    ];
    const r = rig({
      neural_replay_frames: () => new Promise((done) => (release = () => done({ handleId: "sse-1", frames: replayed }))),
    });
    await r.start();
    // while the replay is in flight, frames 2 and 3 arrive as events, then frame 4
    r.shell.emit(replayed[1]);
    r.shell.emit(replayed[2]);
    r.shell.emit(frame("sse-1", "act_started", v3("a3"), { frames: 4 }));
    r.shell.emit(frame("sse-1", "act_started", v3("a1"), { frames: 5 }));
    release();
    await settle();
    expect(r.logs()).toEqual(["a3", "a2", "a1"]);
    expect(r.controller.getState().view?.signals.map((s) => s.id)).toEqual(["a1", "a2", "a3"]);
    // after the replay, a repeat by event is still applied once
    r.shell.emit(frame("sse-1", "act_started", v3("a2"), { frames: 6 }));
    expect(r.logs()).toEqual(["a3", "a2", "a1"]);
  });

  it("keeps the frames of a stream that ended before its handle came back, and resumes after them", async () => {
    let first = true;
    const r: Rig = rig({
      neural_connect_events: () => {
        const id = `sse-${++handles}`;
        if (first) {
          first = false;
          // the reader runs before the reply: the whole stream is over when the handle arrives
          r.shell.emit(frame(id, "act_started", v3("e1", { seq: 7 }), { frames: 1 }));
          r.shell.emit(frame("sse-0", "act_started", v3("stale"), { frames: 1 }));
          r.shell.emit(frame(id, "act_started", v3("e2", { seq: 8 }), { frames: 2 }));
          r.shell.emit(frame(id, "disconnected", {}, { frames: 2, cursor: "8" }));
        }
        return { wired: true, handleId: id };
      },
      // the reader removed the ended subscription, its buffer with it
      neural_replay_frames: (args) => ({ handleId: args.handleId, frames: [] }),
    });
    await r.start();
    expect(r.logs()).toEqual(["e2", "e1"]);
    expect(r.controller.getState().subscription).toBe("reconnecting");
    await wait(3250);
    expect(r.shell.named("neural_connect_events").map((c) => c.args.lastEventId)).toEqual([undefined, "8"]);
    expect(r.controller.getState().subscription).toBe("open");
  });

  it("reloads the snapshot when the replay buffer overflowed", async () => {
    let reloads = 0;
    const r = rig({
      neural_replay_frames: () => ({ handleId: "sse-1", frames: [], overflowed: true }),
      neural_get_snapshot: () => ({ ...structuredClone(SNAP), workspaceId: `ws-${++reloads}` }),
    });
    await r.start();
    expect(r.summaries("error")).toEqual(["SSE 首帧缓冲溢出（丢帧缺口），取新权威快照恢复"]);
    expect(r.controller.getState().view?.workspaceId).toBe("ws-2");
  });

  it.each([
    ["a lower watermark is dropped", { watermark: 4 }, "ws-1", ["丢弃旧快照帧（watermark 4 < 当前 5）"]],
    ["an equal watermark is applied", { watermark: 5, workspaceId: "ws-eq" }, "ws-eq", []],
    ["no numeric watermark is applied, leaving it", { watermark: "w-x", workspaceId: "ws-x" }, "ws-x", []],
  ])("snapshot frames: %s", async (_name, parts, workspace, lines) => {
    const r = rig();
    await r.start();
    r.shell.emit(frame("sse-1", "snapshot", { ...SNAP, watermark: 5 }));
    r.shell.emit(frame("sse-1", "snapshot", { ...SNAP, ...parts }));
    expect(r.controller.getState().view?.workspaceId).toBe(workspace);
    expect(r.summaries("api_summary").filter((s) => s.startsWith("丢弃"))).toEqual(lines);
    r.shell.emit(frame("sse-1", "snapshot", { ...SNAP, watermark: 4, workspaceId: "ws-4" }));
    expect(r.controller.getState().view?.workspaceId).toBe(workspace);
  });

  it("drops cross-tenant and mismatched V3 frames with their lines, accepts an empty tenant, applies an error frame's text", async () => {
    const r = rig();
    await r.start();
    r.shell.emit(frame("sse-1", "act_started", v3("x1", { tenant_id: "other-tenant-with-a-very-long-name" })));
    r.shell.emit(frame("sse-1", "act_completed", v3("x2")));
    r.shell.emit(frame("sse-1", "act_started", v3("x3", { tenant_id: "" })));
    r.shell.emit(frame("sse-1", "error", { code: "E42", detail: "x".repeat(200) }));
    expect(r.summaries("error")).toEqual([
      "丢弃跨租户 V3 帧（tenant=other-tenant-with-a-very≠当前 acme）",
      "丢弃事件名/信封 kind 不一致帧（event=act_completed≠kind=act_started）",
      `SSE error 帧：${JSON.stringify({ code: "E42", detail: "x".repeat(200) }).slice(0, 120)}`,
    ]);
    expect(r.logs()).toEqual([]);
    expect(r.controller.getState().message).toBe(`服务端错误帧：${JSON.stringify({ code: "E42", detail: "x".repeat(200) }).slice(0, 80)}`);
  });

  it("archives old signals without pulses and reports backlogs and unresolved paths in batches", async () => {
    const r = rig();
    await r.start();
    for (let i = 0; i < 100; i++) r.shell.emit(frame("sse-1", "act_started", v3(`old-${i}`, { ts: iso(Date.now() - 31_000) })));
    for (let i = 0; i < 20; i++) r.shell.emit(frame("sse-1", "act_started", v3(`lost-${i}`, { source_id: "nowhere", target_id: "" })));
    expect(r.summaries("api_summary").slice(-2)).toEqual([
      "V3 历史积压 100 条已归档日志（事实时间 >30s，不重播流光）",
      "V3 20 条路径未解析（source/target 无快照对应边——日志可审计）",
    ]);
    expect(r.controller.getState().view?.signals.filter((s) => s.id.startsWith("old-"))).toEqual([]);
  });
});

describe("neural tab controller: failures, back-off and the watchdog", () => {
  it.each([
    ["snapshot", "neural_get_snapshot", "PERMISSION_DENIED: HTTP 401"],
    ["snapshot", "neural_get_snapshot", "OFFLINE: upstream said 403"],
    ["subscribe", "neural_connect_events", "PERMISSION_DENIED: 未配置 cmdcenter 身份（ORVIK_DESKTOP_KEY_FILE_CMDCENTER）"],
    ["subscribe", "neural_connect_events", "RUNTIME: 401 from gateway"],
  ])("a refused identity at the %s stops for good: %s", async (_step, command, text) => {
    const r = rig({
      [command]: () => {
        throw text;
      },
    });
    await r.start();
    const calls = r.shell.calls.length;
    await wait(60_000);
    expect(r.shell.calls.length).toBe(calls);
    expect(r.controller.getState()).toMatchObject({ loadStatus: "permission", subscription: "off", message: text, view: undefined });
    expect(r.summaries("error").at(-1)).toBe(`身份被拒（停止重连）: ${text.slice(0, 120)}`);
  });

  it("retries a failed snapshot through the randomised back-off, the base doubling up to 20 s", async () => {
    const r = rig(
      {
        neural_get_snapshot: () => {
          throw "OFFLINE: HTTP 502";
        },
      },
      0,
    );
    await r.start();
    expect(r.controller.getState()).toMatchObject({ loadStatus: "offline", message: "OFFLINE: HTTP 502" });
    expect(r.summaries("error")[0]).toBe("neural_get_snapshot 失败（退避重试中）: OFFLINE: HTTP 502");
    await wait(100_000);
    const at = r.shell.named("neural_get_snapshot").map((c) => c.at - T0);
    const gaps = at.slice(1, 7).map((t, i) => t - at[i]);
    // u = 0: each wait is 0.7 of its base
    expect(gaps).toEqual([1750, 3500, 7000, 14000, 14000, 14000]);
  });

  it.each([
    [0, 1750, 14000],
    [0.999999, 3249, 25999],
  ])("back-off waits stay within 0.7–1.3 of the base (u = %s)", async (u, first, capped) => {
    const r = rig(
      {
        app_get_config: () => {
          throw "RUNTIME: settings unreadable";
        },
      },
      u,
    );
    await r.start();
    expect(r.controller.getState()).toMatchObject({ loadStatus: "offline", message: "RUNTIME: settings unreadable" });
    await wait(200_000);
    const at = r.shell.named("app_get_config").map((c) => c.at);
    const gaps = at.slice(1).map((t, i) => t - at[i]);
    expect(Math.floor(gaps[0])).toBe(first);
    expect(Math.floor(gaps.at(-1)!)).toBe(capped);
  });

  it("a failed subscribe retries without a handle; a success resets the base", async () => {
    let fail = 2;
    const r = rig(
      {
        neural_connect_events: () => {
          if (fail-- > 0) throw "OFFLINE: connect refused";
          return connectAnswer({});
        },
      },
      0,
    );
    await r.start();
    expect(r.controller.getState().subscription).toBe("reconnecting");
    await wait(1750 + 3500);
    expect(r.controller.getState().subscription).toBe("open");
    r.shell.emit(frame(lastHandle(), "disconnected", {}));
    const ended = Date.now();
    await wait(2000);
    expect(r.shell.named("neural_connect_events").at(-1)!.at - ended).toBe(1750);
  });

  it("reconnects after more than 25 s of silence, checked every 5 s; a foreign handle's frame is no sign of life", async () => {
    const r = rig({}, 0);
    await r.start();
    await wait(20_000);
    r.shell.emit(frame("sse-1", "heartbeat", {}));
    await wait(20_000);
    r.shell.emit(frame("sse-9", "heartbeat", {}));
    await wait(5000);
    expect(r.shell.named("neural_disconnect_events")).toEqual([]);
    await wait(5000);
    expect(r.shell.named("neural_disconnect_events").map((c) => [c.args.handleId, c.at - T0])).toEqual([["sse-1", 50_000]]);
    expect(r.summaries("error")).toEqual(["心跳超时（>25s 无帧），重连中"]);
    expect(r.controller.getState().subscription).toBe("reconnecting");
    await wait(1750);
    expect(r.controller.getState().subscription).toBe("open");
    expect(r.shell.named("neural_connect_events")).toHaveLength(2);
  });
});

describe("neural tab controller: revocation and evidence", () => {
  it.each([
    ["a V3 revocation signal", (r: Rig) => r.shell.emit(frame("sse-1", "permission_revoked", v3("rv", { kind: "permission_revoked", run_key: "R" })))],
    ["a plain revocation frame", (r: Rig) => r.shell.emit(frame("sse-1", "permission_revoked", { run_key: "R" }))],
  ])("%s takes run R offline: selection, evidence, stage and later frames", async (_name, revoke) => {
    const r = rig();
    await r.start();
    r.controller.select("task:R");
    r.shell.emit(frame("sse-1", "act_started", v3("r1", { run_key: "R", evidence_id: "ev-r1" })));
    r.shell.emit(frame("sse-1", "act_started", v3("k1", { run_key: "K" })));
    expect(r.controller.evidenceHandOver("ev-r1")).toMatchObject({ runKey: "R", eventId: "r1" });
    revoke(r);
    expect(r.revoked).toEqual(["R"]);
    expect(r.controller.getState().selectedIds).toEqual([]);
    expect(r.controller.getState().view?.nodes.map((n) => n.id)).toEqual(["agent:a", "tool:t"]);
    expect(r.controller.getState().view?.controls.targets).toEqual([]);
    expect(r.controller.evidenceHandOver("ev-r1")).toEqual({ evidenceId: "ev-r1" });
    expect(r.controller.evidenceHandOver("k1")).toMatchObject({ runKey: "K" });
    r.shell.emit(frame("sse-1", "act_started", v3("r2", { run_key: "R" })));
    expect(r.logs()).not.toContain("r2");
    expect(r.summaries("verification").some((s) => s.includes("run R 数据下线"))).toBe(true);
  });

  it("keeps 600 evidence keys: the 601st drops the oldest 300, whose look-up hands over the id alone", async () => {
    const r = rig();
    await r.start();
    for (let i = 1; i <= EVIDENCE_LIMIT + 1; i++) r.shell.emit(frame("sse-1", "act_started", v3(`e${i}`, { run_key: "R", trace_id: "tr" })));
    expect(r.controller.evidenceHandOver("e300")).toEqual({ evidenceId: "e300" });
    expect(r.controller.evidenceHandOver("e301")).toEqual({ runKey: "R", eventId: "e301", stepId: "s-1", traceId: "tr", kind: "act_started" });
    expect(r.summaries("verification")).toEqual(["查看证据引用 e300（无关联 run，按证据 ID 定位）", "查看证据引用 e301（run R）"]);
    expect(r.controller.evidenceHandOver(undefined)).toEqual({ evidenceId: "" });
  });
});

describe("neural tab controller: a flood", () => {
  /** The tab's notice each time it changed. */
  const notices = (r: Rig) => {
    const said: string[] = [];
    r.controller.subscribe(() => {
      const notice = r.controller.getState().notice;
      if ((said.at(-1) ?? "") !== notice) said.push(notice);
    });
    return said;
  };
  const flood = (r: Rig, from: number, count: number, among: Record<number, () => void> = {}) => {
    for (let i = from; i < from + count; i++) {
      among[i]?.();
      r.shell.emit(frame("sse-1", "act_started", v3(`f${i}`)));
    }
  };
  const newest = (to: number) => Array.from({ length: 100 }, (_, i) => `f${to - 1 - i}`);

  it("is taken a burst whole, then the newest of each turn, never losing a revocation or a snapshot, and said once, the page taking its events slower meanwhile", async () => {
    const r = rig();
    await r.start();
    const said = notices(r);
    flood(r, 0, BURST_FRAMES);
    expect(r.logs()).toEqual(newest(BURST_FRAMES));

    const revoked = () => r.shell.emit(frame("sse-1", "permission_revoked", { run_key: "R" }));
    const snap = () => r.shell.emit(frame("sse-1", "snapshot", { ...SNAP, watermark: 9, workspaceId: "ws-9" }));
    flood(r, BURST_FRAMES, 1000, { [BURST_FRAMES + 10]: revoked, [BURST_FRAMES + 20]: snap });
    expect(r.logs()).toEqual(newest(BURST_FRAMES)); // beyond its pace, nothing at once
    expect(r.revoked).toEqual([]);
    await wait(TURN_MS);
    // the revocation, the snapshot (which replaced the logs), then the turn's newest frames
    expect(r.revoked).toEqual(["R"]);
    expect(r.controller.getState().snapshot?.workspaceId).toBe("ws-9");
    expect(r.logs()).toEqual(newest(BURST_FRAMES + 1000));
    expect(r.controller.getState().snapshot?.pulses.map((p) => p.eventId)).toEqual(Array.from({ length: TURN_FRAMES }, (_, i) => `f${BURST_FRAMES + 1000 - TURN_FRAMES + i}`));
    expect(said).toEqual([NOTICE_FLOOD]);
    expect(r.paced).toEqual([FLOOD_EVENT_GAP_MS]);

    // the flood goes on, a turn's worth each turn once its room is back; it is said no more
    flood(r, 2 * BURST_FRAMES, 1000);
    await wait(2 * TURN_MS);
    expect(r.logs()).toEqual(newest(2 * BURST_FRAMES + 1000));
    expect(said).toEqual([NOTICE_FLOOD]);
    // and once it has calmed, unsaid
    await wait(FLOOD_CALM_MS + WATCHDOG_PERIOD_MS);
    expect(said).toEqual([NOTICE_FLOOD, ""]);
    expect(r.paced).toEqual([FLOOD_EVENT_GAP_MS, 0]);
    expect(r.controller.getState().subscription).toBe("open");
  });

  it("leaves the page taking its events as fast as it runs them once the tab is gone mid-flood", async () => {
    const r = rig();
    await r.start();
    flood(r, 0, BURST_FRAMES + 1000);
    await wait(TURN_MS);
    expect(r.paced).toEqual([FLOOD_EVENT_GAP_MS]);
    r.controller.stop();
    expect(r.paced.at(-1)).toBe(0);
  });

  it("tells the view of a turn's frames once", async () => {
    const r = rig();
    await r.start();
    flood(r, 0, BURST_FRAMES + 1000);
    await wait(TURN_MS); // the first turn also says the flood
    flood(r, BURST_FRAMES + 1000, 1000);
    let told = 0;
    r.controller.subscribe(() => (told += 1));
    await wait(TURN_MS);
    expect(r.logs()).toEqual(newest(BURST_FRAMES + 2000));
    expect(told).toBe(1);
  });

  it("a stream at the tab's pace is handled as each frame comes, long past a burst", async () => {
    const r = rig();
    await r.start();
    const said = notices(r);
    const perTurn = TURN_FRAMES / 2;
    for (let turn = 0; turn < (4 * BURST_FRAMES) / perTurn; turn++) {
      for (let i = turn * perTurn; i < (turn + 1) * perTurn; i++) {
        r.shell.emit(frame("sse-1", "act_started", v3(`f${i}`)));
        expect(r.logs()[0]).toBe(`f${i}`);
      }
      await wait(TURN_MS / 2);
    }
    expect(said).toEqual([]);
  });
});

describe("neural tab controller: runs end cleanly", () => {
  it("stop releases the subscription, the listener and every timer", async () => {
    const r = rig();
    await r.start();
    r.controller.stop();
    await settle();
    expect(r.shell.named("neural_disconnect_events").map((c) => c.args)).toEqual([{ handleId: "sse-1" }]);
    expect(r.shell.listening()).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
    const calls = r.shell.calls.length;
    await wait(60_000);
    expect(r.shell.calls.length).toBe(calls);
  });

  it("a subscription that completes after the run ended is disconnected at once", async () => {
    let answer: (v: unknown) => void = () => undefined;
    const r = rig({ neural_connect_events: () => new Promise((done) => (answer = done)) });
    await r.start();
    r.controller.stop();
    answer({ wired: true, handleId: "sse-late" });
    await settle();
    expect(r.shell.named("neural_disconnect_events").map((c) => c.args)).toEqual([{ handleId: "sse-late" }]);
    expect(r.shell.named("neural_replay_frames")).toEqual([]);
  });

  it.each([
    ["the snapshot", 1],
    ["the subscribe", 2],
  ])("a run left while the settings read before %s is in flight asks the backend nothing more", async (_what, pendingRead) => {
    const config = { apiBaseUrl: "https://cmd.example", tenantId: "acme", dataMode: "live" };
    let release: () => void = () => undefined;
    let reads = 0;
    const r = rig({
      app_get_config: () => (++reads === pendingRead ? new Promise((done) => (release = () => done(config))) : config),
    });
    await r.start();
    r.controller.stop();
    release();
    await settle();
    expect(r.shell.named("neural_get_snapshot")).toHaveLength(pendingRead - 1);
    expect(r.shell.named("neural_connect_events")).toEqual([]);
  });

  it("a new tenant disconnects the old handle before its own run subscribes, inheriting nothing", async () => {
    const r = rig();
    await r.start();
    r.shell.emit(frame("sse-1", "act_started", v3("a1", { seq: 9 })));
    r.controller.start({ bridge: r.shell.bridge, audit: r.audit, dataMode: "live", tenant: "beta", runtime: "deskhost" });
    await settle();
    const order = r.shell.calls.map((c) => c.command).slice(5);
    expect(order).toEqual(["neural_disconnect_events", "app_get_config", "neural_get_snapshot", "app_get_config", "neural_connect_events", "neural_replay_frames"]);
    expect(r.shell.named("neural_connect_events").at(-1)!.args).toEqual({ baseUrl: "https://cmd.example", tenantId: "beta", streamVersion: "3" });
  });

  it("a return to the tab resumes the stream from the highest sequence seen", async () => {
    const r = rig();
    await r.start();
    r.shell.emit(frame("sse-1", "act_started", v3("a1", { seq: 41 })));
    r.controller.stop();
    await r.start();
    expect(r.shell.named("neural_connect_events").map((c) => c.args.lastEventId)).toEqual([undefined, "41"]);
  });

  it("the same inputs keep the run; the planner exists only for backend data on the desktop", async () => {
    const r = rig({ capability_plan_preview: () => ({ steps: [{ order: 1, labelZh: "检索", risk: "low" }], risks: [], humanApprovalPoints: [] }) });
    await r.start();
    await r.start();
    expect(r.shell.named("neural_get_snapshot")).toHaveLength(1);
    const fetch = r.controller.planPreviewFetcher();
    expect(r.controller.planPreviewFetcher()).toBe(fetch);
    const preview = await fetch!("调研竞品");
    expect(preview.steps.map((s) => s.label)).toEqual(["检索"]);
    expect(r.shell.named("capability_plan_preview")[0].args).toEqual({ baseUrl: "https://cmd.example", goalText: "调研竞品" });
    await r.start({ dataMode: "mock" });
    expect(r.controller.planPreviewFetcher()).toBeUndefined();
  });
});
