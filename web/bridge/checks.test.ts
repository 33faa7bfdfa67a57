import { describe, expect, it } from "vitest";
import { checkBlueprintPayload } from "./blueprintCheck";
import { checkBridgeArgs } from "./checks";
import { COMMAND_NAMES } from "./commands";
import { BridgeError } from "./errors";
import { guardCall } from "./guard";

const B = { baseUrl: "https://cmd.example", tenantId: "t1" };
const RUN = { ...B, runKey: "run-1" };
const ART = { ...RUN, artifactId: "a1" };
const SUBMIT = { ...B, goalText: "写周报", idemKey: "k1" };
const PREPARE = { ...B, capability: { name: "office.summary" }, inputs: {} };
const BP = { schema: "orvik.blueprint.v1", goal: "g", capabilities: ["a.b", "c"] };
const step = (id: string, capability = "c", extra: Record<string, unknown> = {}) => ({ step_id: id, capability, ...extra });
const sha = "A".repeat(32) + "f".repeat(32);

// [method, argument list, expected detail (undefined = passes)]
const CASES: [string, unknown[], string | undefined][] = [
  ["app_get_config", [], undefined],
  ["app_get_config", [{}], "app_get_config 无参数"],
  ["sidecar_start", [], undefined],
  ["sidecar_kill", [{ force: true }], "无参数"],
  ["localorvik_token", [undefined], "无参数"],
  ["app_set_config", [null], "app_set_config 需要 patch 对象"],
  ["app_set_config", [{ theme: "blue", colour: 1 }], "app_set_config 未知字段 colour"],
  ["app_set_config", [{ theme: "blue" }], "theme 取值非法"],
  ["app_set_config", [{ theme: "" }], undefined],
  ["app_set_config", [{ theme: "light", dataMode: "demo" }], "dataMode 取值非法"],
  ["app_set_config", [{ dataMode: false }], undefined],
  ["app_set_config", [{ apiBaseUrl: "ftp://x" }], "apiBaseUrl 必须 http(s)"],
  ["app_set_config", [{ apiBaseUrl: "" }], undefined],
  ["app_set_config", [{ tenantId: "" }], "tenantId 需 1..64 字符"],
  ["app_set_config", [{ tenantId: "x".repeat(65) }], "tenantId 需 1..64 字符"],
  ["app_set_config", [{ tenantId: "acme", dataMode: "live", layout: {} }], undefined],
  ["dialog_pick_file", [{ title: "  " }], "dialog_pick_file 需要 title"],
  ["dialog_pick_file", [{ title: "选择" }], undefined],
  ["notify_show", [{ title: "", body: "" }], undefined],
  ["notify_show", [{ title: "t" }], "notify_show 需要 title/body"],
  ["win_set_theme", ["dim"], "win_set_theme 参数非法"],
  ["win_set_theme", ["dark"], undefined],
  ["audit_append", [{ kind: "note", summary: "s" }], "audit kind 非法"],
  ["audit_append", [{ kind: "verification" }], "audit summary 必填"],
  ["audit_append", [{ kind: "intent", summary: "" }], undefined],
  ["audit_read_tail", [501], "n 取值 0..500"],
  ["audit_read_tail", ["5"], "n 取值 0..500"],
  ["audit_read_tail", [0], undefined],
  ["neural_get_snapshot", [{ baseUrl: "https://x", tenantId: "" }], "需要 baseUrl/tenantId"],
  ["neural_get_snapshot", [{ baseUrl: "ws://x", tenantId: "t" }], "baseUrl 必须 http(s)"],
  ["neural_get_snapshot", [{ baseUrl: "HTTPS://x", tenantId: "t" }], "baseUrl 必须 http(s)"],
  ["neural_get_snapshot", [{ baseUrl: "https://x", tenantId: "   " }], undefined],
  ["neural_connect_events", [{ ...B, lastEventId: 7 }], "lastEventId 需字符串"],
  ["neural_connect_events", [{ ...B, lastEventId: "" }], undefined],
  ["desktop_events_stream", [undefined], undefined],
  ["desktop_events_stream", [{ source: "fixture" }], undefined],
  ["desktop_events_stream", [{ source: "live" }], "第一阶段仅 fixture 源"],
  ["capability_catalog", [{ baseUrl: "x" }], "需要 baseUrl(http/s)"],
  ["capability_catalog", [{ baseUrl: "http://127.0.0.1:8377", workspace: 1 }], "workspace 需字符串"],
  ["neural_replay_frames", [""], "需要 handleId"],
  ["neural_disconnect_events", [3], "需要 handleId"],
  ["neural_disconnect_events", ["sse-3"], undefined],
  ["run_detail", [{ baseUrl: "ws://x", tenantId: "t", runKey: "r" }], "需要 baseUrl(http/s)"],
  ["run_detail", [{ baseUrl: "HTTP://x", tenantId: "t", runKey: "r" }], "需要 baseUrl(http/s)"],
  ["run_detail", [{ ...B, tenantId: "   ", runKey: "r" }], "需要 tenantId"],
  ["run_artifacts", [{ ...B, runKey: " " }], "需要 runKey"],
  ["artifact_content", [{ ...RUN, artifactId: "" }], "需要 artifactId"],
  ["artifact_content", [{ ...ART, acceptChanged: "yes" }], "acceptChanged 需布尔"],
  ["artifact_save", [{ ...ART, suggestedName: "a/b.txt" }], "suggestedName 需 ≤128 字符且不含路径分隔符"],
  ["artifact_save", [{ ...ART, suggestedName: "a\\b.txt" }], "suggestedName 需 ≤128 字符且不含路径分隔符"],
  ["artifact_save", [{ ...ART, suggestedName: "x".repeat(129) }], "suggestedName 需 ≤128 字符且不含路径分隔符"],
  ["artifact_save", [{ ...ART, suggestedName: "周报（终版）.docx" }], undefined],
  ["artifact_save", [{ ...ART, expectedRecordedSha256: "abc" }], "expectedRecordedSha256 需 64 位十六进制"],
  ["artifact_save", [{ ...ART, expectedRecordedSha256: sha, acceptChanged: 1 }], "acceptChanged 需布尔"],
  ["artifact_save", [{ ...ART, expectedRecordedSha256: sha }], undefined],
  ["task_submit", [{ ...SUBMIT, goalText: " " }], "goalText 需 1..4000 字符"],
  ["task_submit", [{ ...SUBMIT, goalText: "x".repeat(4001) }], "goalText 需 1..4000 字符"],
  ["task_submit", [{ ...SUBMIT, idemKey: "" }], "idemKey 需 1..128 字符"],
  ["task_submit", [{ ...SUBMIT, grantRefs: Array(9).fill("g") }], "grantRefs 至多 8 项字符串"],
  ["task_submit", [{ ...SUBMIT, grantRefs: ["x".repeat(129)] }], "grantRefs 至多 8 项字符串"],
  ["task_submit", [{ ...SUBMIT, inputs: [] }], "inputs 需对象"],
  ["task_submit", [{ ...SUBMIT, capability: { name: " " } }], "capability 需含非空 name"],
  ["task_submit", [{ ...SUBMIT, capability: { name: "c", version: 1 } }], "capability.version 需字符串"],
  ["task_submit", [{ ...SUBMIT, capability: { name: "c", digest: 1 } }], "capability.digest 需字符串"],
  ["task_submit", [{ ...SUBMIT, background: "no" }], "background 需布尔"],
  ["task_submit", [{ ...SUBMIT, preparedId: "" }], "preparedId 需 1..128 字符"],
  ["task_submit", [{ ...SUBMIT, grantRefs: ["g"], inputs: {}, capability: { name: "c" }, background: true, preparedId: "p" }], undefined],
  ["task_prepare", [{ ...PREPARE, capability: undefined }], "capability 需含非空 name"],
  ["task_prepare", [{ ...PREPARE, inputs: undefined }], "inputs 需对象"],
  ["task_prepare", [{ ...PREPARE, taskLabel: "x".repeat(65) }], "taskLabel 需 ≤64 字符"],
  ["task_prepare", [PREPARE], undefined],
  ["task_cancel", [{ ...RUN, expectedVersion: "" }], "需要 expectedVersion"],
  ["task_cancel", [{ ...RUN, expectedVersion: 3 }], "需要 expectedVersion"],
  ["capability_plan_preview", [{ baseUrl: "https://x", goalText: "g", catalogWatermark: 2 }], "catalogWatermark 需字符串"],
  ["capability_plan_preview", [{ baseUrl: "https://x", goalText: "g" }], undefined],
  ["blueprint_list", [{ baseUrl: "https://x" }], "需要 tenantId"],
  ["blueprint_get", [{ ...B, blueprintId: "x".repeat(129) }], "blueprintId 需 1..128 字符"],
  ["blueprint_prepare", [{ ...B, blueprintId: "bp-1" }], undefined],
  ["blueprint_save", [{ ...B, payload: { ...BP, steps: [step("one")] } }], "steps 需 2..50 步数组（单步用 capabilities 单能力链）"],
  ["blueprint_save", [{ ...B, payload: BP }], undefined],
  ["interview_api", ["GET /x"], "interview_api 需要 { method, path }"],
  ["interview_api", [{ method: "get", path: "/sessions" }], "method 非法（仅 GET/POST/PATCH/DELETE）"],
  ["interview_api", [{ method: "GET", path: "sessions" }], "path 非法（仅 /interview 端点族路径）"],
  ["interview_api", [{ method: "GET", path: "/a/../b" }], "path 非法（仅 /interview 端点族路径）"],
  ["interview_api", [{ method: "GET", path: "/a//b" }], "path 非法（仅 /interview 端点族路径）"],
  ["interview_api", [{ method: "GET", path: "/a?x=1" }], "path 非法（仅 /interview 端点族路径）"],
  ["interview_api", [{ method: "GET", path: "/" + "a".repeat(256) }], "path 非法（仅 /interview 端点族路径）"],
  ["interview_api", [{ method: "POST", path: "/sessions", body: [] }], "body 需对象"],
  ["interview_api", [{ method: "POST", path: "/sessions/s_1-a/turn", body: {} }], undefined],
  ["cao_api", [null], "cao_api 需要 { path }"],
  ["cao_api", [{ path: "/projects?x=1&y=%20", method: "post" }], undefined],
  ["cao_api", [{ path: "/projects#x" }], "path 非法（仅 /cao 端点族路径）"],
  ["cao_api", [{ path: "/projects", method: "PUT" }], "method 非法（仅 GET/POST/PATCH/DELETE）"],
  ["cao_api", [{ path: "/projects", body: "x" }], "body 需对象"],
  ["interview_asr", [undefined], undefined],
  ["interview_turn_stream", [{ body: null }], "需要 { body } 对象"],
  ["interview_turn_stream", [{ body: { session_id: " ", text: "hi" } }], "body.session_id 需非空字符串"],
  ["interview_turn_stream", [{ body: { session_id: "s", text: "" } }], "body.text 需 1..4000 字符"],
  ["interview_turn_stream", [{ body: { session_id: "s", text: "hi" }, once: 1 }], "once 需布尔"],
  ["interview_turn_stream", [{ body: { session_id: "s", text: "hi" }, once: true }], undefined],
  ["interview_turn_stream_abort", [{ handle: "1" }], "需要 { handle: number }"],
  ["moss_live_stop", [undefined], "需要 { handle: number }"],
  ["iv_asr_stream_close", [{ handle: 2 }], undefined],
  ["identity_set_key", ["admin", "12345678"], "purpose 取值受限（cmdcenter/capabilities_read）"],
  ["identity_set_key", ["cmdcenter", "  1234567  "], "Key 长度需 8~512 字符"],
  ["identity_set_key", ["cmdcenter", "x".repeat(513)], "Key 长度需 8~512 字符"],
  ["identity_set_key", ["capabilities_read", " 12345678 "], undefined],
  ["identity_clear_key", ["other"], "purpose 取值受限（cmdcenter/capabilities_read）"],
  ["moss_live_send", [{ action: { action: "x" } }], "需要 { handle, action }"],
  ["moss_live_send", [{ handle: 1, action: [] }], "action 需含 action 字符串字段的对象"],
  ["moss_live_send", [{ handle: 1, action: { action: 5 } }], "action 需含 action 字符串字段的对象"],
  ["moss_live_send", [{ handle: 1, action: { action: "response.create" } }], undefined],
  ["moss_live_audio", [{ pcm_base64: "AA" }], "需要 { handle, pcm_base64 }"],
  ["iv_asr_stream_audio", [{ handle: 1, pcm_base64: "" }], "pcm_base64 需非空字符串"],
  ["iv_asr_stream_audio", [{ handle: 1, pcmBase64: "AA" }], "pcm_base64 需非空字符串"],
  ["iv_asr_stream_start", [undefined], undefined],
  ["iv_asr_stream_start", ["asr"], "opts 需对象"],
  ["iv_asr_stream_start", [{ channel: "moss" }], "channel 仅 asr|seeduplex"],
  ["iv_asr_stream_start", [{ channel: "seeduplex", persona: [] }], "persona 需对象"],
  ["iv_asr_stream_start", [{ channel: "asr", persona: { id: "velka" } }], undefined],
  ["shell_exec", [], "未知方法 shell_exec"],
  ["toString", [], "未知方法 toString"],
];

describe("checkBridgeArgs", () => {
  it.each(CASES)("%s %j → %s", (method, args, expected) => {
    expect(checkBridgeArgs(method, args)).toBe(expected);
  });

  it("has a rule for every allowed command", () => {
    for (const name of COMMAND_NAMES) expect(checkBridgeArgs(name, [])).not.toBe(`未知方法 ${name}`);
  });
});

const BP_CASES: [unknown, string | undefined][] = [
  [[], "payload 需对象"],
  [{ ...BP, schema: "v2" }, "payload.schema 必须是 orvik.blueprint.v1"],
  [{ ...BP, goal: " " }, "payload.goal 需 1..4000 字符"],
  [{ ...BP, name: "x".repeat(121) }, "payload.name 需 ≤120 字符"],
  [{ ...BP, capabilities: [] }, "capabilities 需 1..200 项数组"],
  [{ ...BP, capabilities: Array.from({ length: 201 }, (_, i) => `c${i}`) }, "capabilities 需 1..200 项数组"],
  [{ ...BP, capabilities: ["Upper" + "x".repeat(80)] }, `能力键非法: ${("Upper" + "x".repeat(80)).slice(0, 60)}`],
  [{ ...BP, capabilities: [7] }, "能力键非法: 7"],
  [{ ...BP, capabilities: ["a", "a"] }, "能力键重复: a"],
  [{ ...BP, steps: null }, undefined],
  [{ ...BP, steps: Array(51).fill(step("s")) }, "steps 需 2..50 步数组（单步用 capabilities 单能力链）"],
  [{ ...BP, steps: [step("s1"), "s2"] }, "steps 项需对象"],
  [{ ...BP, steps: [step("s1"), step("_s2")] }, "step_id 需小写 slug（1..64）"],
  [{ ...BP, steps: [step("s1"), step("S2")] }, "step_id 需小写 slug（1..64）"],
  [{ ...BP, steps: [step("s1"), step("s1")] }, "step_id 重复: s1"],
  [{ ...BP, steps: [step("s1"), step("s2", "zzz")] }, "步骤 s2 引用了未在 capabilities 声明的能力"],
  [{ ...BP, steps: [step("s1"), step("s2", "c", { inputs: [] })] }, "步骤 s2 的 inputs 需对象"],
  [{ ...BP, steps: [step("s1"), step("s2", "c", { needs: "s1" })] }, "步骤 s2 的 needs 需字符串数组"],
  [{ ...BP, steps: [step("s1"), step("s2", "c", { entry: 1 })] }, "步骤 s2 的 entry 需字符串"],
  [{ ...BP, steps: [step("s1", "a.b"), step("s2", "c", { inputs: {}, needs: ["nope"], entry: "main" })] }, undefined],
  [{ ...BP, inputs: "x" }, "payload.inputs 需对象"],
  [{ ...BP, task_label: "x".repeat(65) }, "task_label 需 ≤64 字符"],
  [{ ...BP, extra_must_contain: ["ok", 1] }, "extra_must_contain 需字符串数组"],
];

describe("checkBlueprintPayload", () => {
  it.each(BP_CASES)("%j → %s", (payload, expected) => {
    expect(checkBlueprintPayload(payload)).toBe(expected);
  });
});

describe("guardCall", () => {
  it("refuses a name outside the allowed list before any argument check", async () => {
    const err = await guardCall("app_delete_everything", [1, 2]).catch((e: unknown) => e);
    expect(err).toBeInstanceOf(BridgeError);
    expect(err).toMatchObject({ code: "METHOD_UNKNOWN", message: "方法不在白名单：app_delete_everything" });
  });

  it("carries the failed rule's text as the message and the code apart", async () => {
    const err = await guardCall("sidecar_status", [{}]).catch((e: unknown) => e);
    expect(err).toMatchObject({ code: "ARGS_INVALID", message: "无参数" });
    expect(String(err)).not.toContain("ARGS_INVALID");
    await expect(guardCall("sidecar_status", [])).resolves.toBeUndefined();
  });
});
