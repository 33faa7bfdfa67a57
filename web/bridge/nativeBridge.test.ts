import { afterEach, describe, expect, it } from "vitest";
import DESCRIPTION from "../../contract/contract.json";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { COMMAND_NAMES } from "./commands";
import { DESKHOST_GLOBAL } from "./deskhost";
import { createNativeBridge, type NativeBridge } from "./nativeBridge";
import { chooseRuntime } from "./runtime";

const loadDemo = async () => PREVIEW_DEMO;

function recordingBridge() {
  const sent: { command: string; args: Record<string, unknown> }[] = [];
  const bridge = createNativeBridge(async (command, args) => {
    sent.push({ command, args });
    return { echoed: command };
  });
  return { bridge, sent };
}

const B = { baseUrl: "https://cmd.example", tenantId: "t1" };
const ART = { ...B, runKey: "r1", artifactId: "a1" };

// [method, positional values, named arguments the command receives]
const MAPPING: [keyof NativeBridge, unknown[], Record<string, unknown>][] = [
  ["sidecar_start", [{ extra: 1 }], {}],
  ["sidecar_status", ["ignored"], {}],
  ["sidecar_kill", [1, 2], {}],
  ["localorvik_token", [{}], {}],
  ["app_get_config", [{ any: 1 }], {}],
  ["app_set_config", [{ dataMode: "live" }], { patch: { dataMode: "live" } }],
  ["identity_set_key", ["cmdcenter", "  secret-key-1  "], { purpose: "cmdcenter", key: "  secret-key-1  " }],
  ["identity_clear_key", ["capabilities_read"], { purpose: "capabilities_read" }],
  ["audit_append", [{ kind: "intent", summary: "s" }], { entry: { kind: "intent", summary: "s" } }],
  ["audit_read_tail", [0], { n: 0 }],
  ["win_set_theme", ["light"], { theme: "light" }],
  ["dialog_pick_file", [{ title: "选择文件", other: 1 }], { title: "选择文件" }],
  ["notify_show", [{ title: "t", body: "b" }], { title: "t", body: "b" }],
  ["neural_get_snapshot", [{ ...B, extra: 1 }], B],
  ["neural_connect_events", [{ ...B, lastEventId: "", streamVersion: "3" }], { ...B, streamVersion: "3" }],
  ["neural_connect_events", [{ ...B, lastEventId: "41", streamVersion: null }], { ...B, lastEventId: "41" }],
  ["neural_disconnect_events", ["sse-1"], { handleId: "sse-1" }],
  ["neural_replay_frames", ["sse-2"], { handleId: "sse-2" }],
  ["desktop_events_stream", [undefined], { source: null }],
  ["desktop_events_stream", [{ source: "fixture" }], { source: "fixture" }],
  ["capability_catalog", [{ baseUrl: B.baseUrl, workspace: null }], { baseUrl: B.baseUrl }],
  ["capability_catalog", [{ baseUrl: B.baseUrl, workspace: "w" }], { baseUrl: B.baseUrl, workspace: "w" }],
  ["capability_plan_preview", [{ baseUrl: B.baseUrl, goalText: "g", catalogWatermark: "wm" }], { baseUrl: B.baseUrl, goalText: "g", catalogWatermark: "wm" }],
  ["task_prepare", [{ ...B, capability: { name: "c" }, inputs: {}, taskLabel: "" }], { ...B, capability: { name: "c" }, inputs: {} }],
  ["task_prepare", [{ ...B, capability: { name: "c" }, inputs: {}, taskLabel: "周报" }], { ...B, capability: { name: "c" }, inputs: {}, taskLabel: "周报" }],
  [
    "task_submit",
    [{ ...B, goalText: "g", idemKey: "k", grantRefs: null, background: false, preparedId: "p1" }],
    { ...B, goalText: "g", idemKey: "k", background: false, preparedId: "p1" },
  ],
  ["task_cancel", [{ ...B, runKey: "r1", expectedVersion: "7", reason: "x" }], { ...B, runKey: "r1", expectedVersion: "7" }],
  ["run_detail", [{ ...B, runKey: "r1" }], { ...B, runKey: "r1" }],
  ["run_artifacts", [{ ...B, runKey: "r1" }], { ...B, runKey: "r1" }],
  ["artifact_content", [{ ...ART, acceptChanged: false }], { ...ART, acceptChanged: false }],
  ["artifact_save", [{ ...ART, suggestedName: "a.txt" }], { ...ART, suggestedName: "a.txt" }],
  ["blueprint_list", [B], B],
  ["blueprint_grants", [B], B],
  ["blueprint_get", [{ ...B, blueprintId: "bp" }], { ...B, blueprintId: "bp" }],
  ["blueprint_prepare", [{ ...B, blueprintId: "bp" }], { ...B, blueprintId: "bp" }],
  [
    "blueprint_save",
    [{ ...B, payload: { schema: "orvik.blueprint.v1", goal: "g", capabilities: ["c"] } }],
    { ...B, payload: { schema: "orvik.blueprint.v1", goal: "g", capabilities: ["c"] } },
  ],
  ["interview_api", [{ method: "GET", path: "/sessions" }], { method: "GET", path: "/sessions" }],
  ["interview_api", [{ method: "POST", path: "/s", body: null }], { method: "POST", path: "/s", body: null }],
  ["cao_api", [{ path: "/projects?page=2", method: "post" }], { path: "/projects?page=2", method: "post" }],
  ["cao_api", [{ path: "/projects", body: null }], { path: "/projects" }],
  ["interview_asr", [{ audio_base64: "UklGRg==", content_type: "audio/wav" }], { audioBase64: "UklGRg==", contentType: "audio/wav" }],
  ["interview_turn_stream", [{ body: { session_id: "s", text: "hi" }, once: true }], { body: { session_id: "s", text: "hi" }, once: true }],
  ["interview_turn_stream_abort", [{ handle: 4 }], { handle: 4 }],
  ["iv_asr_stream_start", [undefined], {}],
  ["iv_asr_stream_start", [{ channel: "seeduplex", persona: { id: "p" } }], { channel: "seeduplex", persona: { id: "p" } }],
  ["iv_asr_stream_audio", [{ handle: 1, pcm_base64: "AAA=" }], { handle: 1, pcmBase64: "AAA=" }],
  ["iv_asr_stream_stop", [{ handle: 1 }], { handle: 1 }],
  ["iv_asr_stream_close", [{ handle: 1 }], { handle: 1 }],
  ["moss_live_send", [{ handle: 2, action: { action: "ping" } }], { handle: 2, action: { action: "ping" } }],
  ["moss_live_audio", [{ handle: 2, pcm_base64: "AAA=" }], { handle: 2, pcmBase64: "AAA=" }],
  ["moss_live_stop", [{ handle: 2 }], { handle: 2 }],
];

describe("createNativeBridge", () => {
  it("has exactly the described commands", () => {
    const { bridge } = recordingBridge();
    expect(Object.keys(bridge).sort()).toEqual([...COMMAND_NAMES].sort());
    expect(new Set(COMMAND_NAMES).size).toBe(DESCRIPTION.commands.length);
  });

  it.each(MAPPING)("%s %j sends %j", async (method, values, named) => {
    const { bridge, sent } = recordingBridge();
    await expect(bridge[method](...values)).resolves.toEqual({ echoed: method });
    expect(sent).toHaveLength(1);
    expect(sent[0].command).toBe(method);
    // JSON is what crosses to the shell: keys holding undefined do not exist there
    expect(JSON.parse(JSON.stringify(sent[0].args))).toEqual(named);
  });

  it("invokes nothing for a refused call and rejects with the bridge's error", async () => {
    const { bridge, sent } = recordingBridge();
    await expect(bridge.neural_disconnect_events(7)).rejects.toMatchObject({ code: "ARGS_INVALID", message: "需要 handleId" });
    await expect(bridge.interview_turn_stream({ body: null })).rejects.toMatchObject({ message: "需要 { body } 对象" });
    expect(sent).toEqual([]);
  });

  it("passes a native failure text through unchanged", async () => {
    const bridge = createNativeBridge(() => Promise.reject("PERMISSION_DENIED: origin 不在可信白名单"));
    await expect(bridge.run_detail({ ...B, runKey: "r" })).rejects.toBe("PERMISSION_DENIED: origin 不在可信白名单");
  });
});

describe("chooseRuntime", () => {
  afterEach(() => {
    delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
  });

  it("takes the mock without the injected interface, or when it has no invoke", async () => {
    expect((await chooseRuntime(loadDemo)).runtime).toBe("mock");
    (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL] = { listen() {} };
    const choice = await chooseRuntime(loadDemo);
    expect(choice.runtime).toBe("mock");
    expect(await choice.bridge.update_check()).toEqual({ available: false, current: "0.0.0-mock" });
  });

  it("takes the desktop bridge over the injected interface, read at call time", async () => {
    const seen: unknown[] = [];
    (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL] = {
      invoke: async (cmd: string, args: unknown) => {
        seen.push([cmd, args]);
        return "first";
      },
    };
    const choice = await chooseRuntime(loadDemo);
    expect(choice.runtime).toBe("deskhost");
    expect(await choice.bridge.app_get_config()).toBe("first");
    (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL] = { invoke: async () => "replaced" };
    expect(await choice.bridge.identity_status()).toBe("replaced");
    expect(seen).toEqual([["app_get_config", {}]]);
  });

  it("loads the mock's demo data only without the shell", async () => {
    let loads = 0;
    const counted = async () => {
      loads++;
      return PREVIEW_DEMO;
    };
    (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL] = { invoke: async () => null };
    await chooseRuntime(counted);
    expect(loads).toBe(0);
    delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
    await chooseRuntime(counted);
    expect(loads).toBe(1);
  });
});
