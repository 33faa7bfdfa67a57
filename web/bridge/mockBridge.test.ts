import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { DESKTOP_EVENTS_FIXTURE } from "./desktopEventsFixture";
import { createMockBridge } from "./mockBridge";

describe("mock bridge: state and records", () => {
  it("keeps settings changes, refuses unknown keys and changes nothing then", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    expect(await mock.app_set_config({ dataMode: "live" })).toMatchObject({ dataMode: "live", theme: "dark" });
    expect(await mock.app_get_config()).toMatchObject({ dataMode: "live", tenantId: "default" });
    await expect(mock.app_set_config({ dataMode: "mock", colour: "red" })).rejects.toMatchObject({
      code: "ARGS_INVALID",
      message: "app_set_config 未知字段 colour",
    });
    expect((await mock.app_get_config()).dataMode).toBe("live");
    // a returned copy cannot change the mock's own settings
    ((await mock.app_get_config()).layout as { tabs: string[] }).tabs.push("x");
    expect((await mock.app_get_config()).layout).toEqual({ tabs: ["neural", "studio", "command", "desktop"] });
    await mock.win_set_theme("light");
    expect((await mock.app_get_config()).theme).toBe("light");
    expect(mock.calls.map((c) => c.method)).toEqual(["app_set_config", "app_get_config", "app_get_config", "app_get_config", "app_get_config", "win_set_theme", "app_get_config"]);
  });

  it("tracks the one subscription handle", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    const base = { baseUrl: "https://x", tenantId: "t" };
    expect(await mock.neural_connect_events(base)).toEqual({ handleId: "mock-handle-1" });
    expect(await mock.neural_connect_events(base)).toEqual({ handleId: "mock-handle-1" });
    expect(await mock.neural_subscription_status()).toEqual({ active: 1 });
    expect(await mock.neural_replay_frames("mock-handle-1")).toEqual({ handleId: "mock-handle-1", frames: [] });
    expect(await mock.neural_disconnect_events("mock-handle-1")).toEqual({ cancelled: true });
    expect(await mock.neural_disconnect_events("mock-handle-1")).toEqual({ cancelled: false });
    expect(await mock.neural_subscription_status()).toEqual({ active: 0 });
  });

  it("keeps appended audit entries and reads back the tail", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    for (const summary of ["a", "b", "c"]) await mock.audit_append({ kind: "intent", summary });
    expect((await mock.audit_read_tail(2)).map((e: { summary: string }) => e.summary)).toEqual(["b", "c"]);
    expect(await mock.audit_read_tail(0)).toEqual([]);
    expect(mock.audit).toHaveLength(3);
  });

  it("does not log a refused call", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    await expect(mock.run_detail({ baseUrl: "https://x", tenantId: "t" })).rejects.toMatchObject({ message: "需要 runKey" });
    // the no-argument methods drop what they are given, so the check passes
    await expect(mock.sidecar_kill("now")).resolves.toBeUndefined();
    expect(mock.calls).toEqual([{ method: "sidecar_kill", args: [] }]);
  });
});

describe("mock bridge: canned answers", () => {
  // [method, values, rejection text]
  const REFUSALS: [string, unknown[], string][] = [
    ["interview_asr", [{ audio_base64: "AA" }], "OFFLINE: 浏览器预览无语音识别（桌面运行时可用）"],
    ["interview_turn_stream", [{ body: { session_id: "s", text: "t" } }], "OFFLINE: 浏览器预览无流式轮次（桌面运行时可用；自动回退整块 /turn）"],
    // no check here: a channel the real bridge refuses fails like any other start
    ["iv_asr_stream_start", [{ channel: "moss" }], "OFFLINE: 浏览器预览无流式 ASR（桌面运行时可用；自动回退整段路径）"],
    ["moss_live_start", [], "PERMISSION_DENIED: MOSS_API_KEY 未配置（浏览器预览无宿主 env）"],
    ["sidecar_start", [], "OFFLINE: 浏览器预览无宿主 spawn 能力（桌面运行时可启动本地orvik）"],
    ["localorvik_token", [], "PERMISSION_DENIED: 本地orvik令牌未托管（桌面运行时可用）"],
    ["interview_api", [{ method: "GET", path: "/sessions" }], "OFFLINE: 浏览器预览未接入本地 orvik（需求访谈需桌面运行时 + orvik 服务；或 URL 加 ?e2e=cloud 直连云端）"],
    ["cao_api", [{ path: "/projects" }], "OFFLINE: 浏览器预览无 CAO 数据（桌面运行时 + 云端orvik可用；或 URL 加 ?e2e=cloud 直连云端）"],
  ];

  it.each(REFUSALS)("%s fails with its own text", async (method, values, text) => {
    const mock = createMockBridge(PREVIEW_DEMO) as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
    const err = await mock[method](...values).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe(text);
  });

  it("answers the identity methods after awaiting an override", async () => {
    const order: string[] = [];
    const mock = createMockBridge(PREVIEW_DEMO, {
      identity_set_key: async () => {
        order.push("set");
      },
    });
    expect(await mock.identity_set_key("capabilities_read", "a-valid-key")).toEqual({ cmdcenter: false, capabilities_read: true });
    expect(await mock.identity_clear_key("cmdcenter")).toEqual({ cmdcenter: false, capabilities_read: false });
    expect(order).toEqual(["set"]);
    const withStatus = createMockBridge(PREVIEW_DEMO, { identity_status: () => ({ cmdcenter: true, capabilities_read: true }) });
    expect(await withStatus.identity_clear_key("cmdcenter")).toEqual({ cmdcenter: true, capabilities_read: true });
  });

  it("lets an override replace a canned answer, but not a stateful one", async () => {
    const mock = createMockBridge(PREVIEW_DEMO, { run_detail: () => ({ status: "running" }), neural_connect_events: () => "ignored" });
    expect(await mock.run_detail({ baseUrl: "https://x", tenantId: "t", runKey: "r" })).toEqual({ status: "running" });
    expect(await mock.neural_connect_events({ baseUrl: "https://x", tenantId: "t" })).toEqual({ handleId: "mock-handle-1" });
  });

  it("lists the demo catalog with office.summary once and no watermark", async () => {
    const catalog = (await createMockBridge(PREVIEW_DEMO).capability_catalog({ baseUrl: "https://x" })) as { bricks: { id: string }[] };
    expect(catalog.bricks).toHaveLength(21);
    expect(catalog.bricks.filter((b: { id: string }) => b.id === "office.summary")).toHaveLength(1);
    expect(catalog.bricks[20]).toMatchObject({ id: "office.summary", kind: "tool", name: "办公汇总", health: "unknown", evidence: "unverified" });
    expect(catalog).not.toHaveProperty("watermark");
  });

  it("previews plans with the rule planner and echoes run arguments", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    const plan = await mock.capability_plan_preview({ baseUrl: "https://x", goalText: "写一份周报" });
    expect(plan).toMatchObject({ isPreviewOnly: true, provenance: { planner: "fixture-rules" } });
    expect(await mock.run_artifacts({ baseUrl: "https://x", tenantId: "t", runKey: "r9" })).toEqual({
      run_key: "r9",
      tenant_id: "t",
      goal_verdict: null,
      artifacts: [],
    });
    expect(await mock.task_prepare({ baseUrl: "https://x", tenantId: "t", capability: { name: "c" }, inputs: {} })).toMatchObject({
      target: { name: "c", version: "1.0.0", digest: "mock-digest" },
      acceptance_spec: { files: [] },
    });
  });
});

describe("desktop events fixture", () => {
  it("is the shared file byte for byte: 15 CR LF lines from task_started to task_finished", async () => {
    const file = readFileSync(new URL("./fixtures/desktop-events.jsonl", import.meta.url), "utf8");
    expect(DESKTOP_EVENTS_FIXTURE).toBe(file);
    expect(DESKTOP_EVENTS_FIXTURE.endsWith("\r\n")).toBe(true);
    const lines = DESKTOP_EVENTS_FIXTURE.split("\r\n").slice(0, -1);
    expect(lines).toHaveLength(15);
    expect(lines.every((l) => !l.includes("\n"))).toBe(true);
    const events = lines.map((l) => JSON.parse(l));
    expect(events[0].kind).toBe("task_started");
    expect(events[14].kind).toBe("task_finished");
    expect(await createMockBridge(PREVIEW_DEMO).desktop_events_stream()).toEqual([{ jsonl: file }]);
  });
});
