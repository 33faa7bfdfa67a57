import { checkBlueprintPayload } from "./blueprintCheck";
import { field, isNonBlank, isObject, isPlainObject, isText, present } from "./values";

type Args = readonly unknown[];
/** One rule over the argument list: nothing when it passes, else its text. */
type Rule = (args: Args) => string | undefined;

const rule =
  (passes: (args: Args) => boolean, text: string): Rule =>
  (args) =>
    passes(args) ? undefined : text;

const SETTINGS_KEYS = new Set([
  "theme",
  "notificationsEnabled",
  "minimizeToTray",
  "apiBaseUrl",
  "tenantId",
  "dataMode",
  "layout",
]);
const DATA_MODES = ["mock", "replay", "controlled", "live"];
const AUDIT_KINDS = ["intent", "authz", "api_summary", "error", "verification"];
const METHODS = ["GET", "POST", "PATCH", "DELETE"];
const PURPOSES = ["cmdcenter", "capabilities_read"];
const FILE_NAME_FORBIDDEN = /[\\/:*?"<>|]/;
const SHA256_HEX = /^[0-9a-fA-F]{64}$/;
const INTERVIEW_PATH = /^[A-Za-z0-9_\-/]+$/;
const CAO_PATH = /^[A-Za-z0-9_\-/.?=&%]+$/;

const METHOD_TEXT = "method 非法（仅 GET/POST/PATCH/DELETE）";

const of = (key: string) => (args: Args) => field(args[0], key);

/** "When not empty": not absent, null, false or the empty text. */
function notEmpty(v: unknown): boolean {
  return present(v) && v !== false && v !== "";
}

function startsHttp(v: unknown): boolean {
  return isText(v) && (v.startsWith("http://") || v.startsWith("https://"));
}

function textUpTo(v: unknown, max: number): boolean {
  return isNonBlank(v) && v.length <= max;
}

function whenPresent(get: (args: Args) => unknown, test: (v: unknown) => boolean) {
  return (args: Args) => {
    const v = get(args);
    return !present(v) || test(v);
  };
}

function pathRule(pattern: RegExp) {
  return (args: Args) => {
    const path = field(args[0], "path");
    return (
      isText(path) &&
      path.startsWith("/") &&
      path.length <= 256 &&
      !path.includes("..") &&
      !path.includes("//") &&
      pattern.test(path)
    );
  };
}

const base: Rule = rule((a) => isObject(a[0]) && startsHttp(field(a[0], "baseUrl")), "需要 baseUrl(http/s)");
const tenant: Rule = rule((a) => isNonBlank(field(a[0], "tenantId")), "需要 tenantId");
const runKey: Rule = rule((a) => isNonBlank(field(a[0], "runKey")), "需要 runKey");
const artifactId: Rule = rule((a) => isNonBlank(field(a[0], "artifactId")), "需要 artifactId");
const acceptChanged: Rule = rule(whenPresent(of("acceptChanged"), (v) => typeof v === "boolean"), "acceptChanged 需布尔");
const goalText: Rule = rule((a) => textUpTo(field(a[0], "goalText"), 4000), "goalText 需 1..4000 字符");
const blueprintId: Rule = rule((a) => textUpTo(field(a[0], "blueprintId"), 128), "blueprintId 需 1..128 字符");
const body: Rule = rule(whenPresent(of("body"), isPlainObject), "body 需对象");
const handle = (text: string): Rule => rule((a) => present(a[0]) && typeof field(a[0], "handle") === "number", text);
const pcm: Rule[] = [
  handle("需要 { handle, pcm_base64 }"),
  rule((a) => isText(field(a[0], "pcm_base64")) && (field(a[0], "pcm_base64") as string).length > 0, "pcm_base64 需非空字符串"),
];
const purpose: Rule = rule((a) => PURPOSES.includes(a[0] as string), "purpose 取值受限（cmdcenter/capabilities_read）");
const none = (text: string): Rule[] => [rule((a) => a.length === 0, text)];
const snapshot: Rule[] = [
  rule(
    (a) => present(a[0]) && isText(field(a[0], "baseUrl")) && isText(field(a[0], "tenantId")) && (field(a[0], "tenantId") as string).length > 0,
    "需要 baseUrl/tenantId",
  ),
  rule((a) => startsHttp(field(a[0], "baseUrl")), "baseUrl 必须 http(s)"),
];
const capabilityWithName = (v: unknown) => isPlainObject(v) && isNonBlank(v.name);

const RULES: Record<string, readonly Rule[]> = {
  app_get_config: none("app_get_config 无参数"),
  app_set_config: [
    rule((a) => isObject(a[0]), "app_set_config 需要 patch 对象"),
    (a) => {
      const unknown = Object.keys(a[0] as object).find((k) => !SETTINGS_KEYS.has(k));
      return unknown === undefined ? undefined : `app_set_config 未知字段 ${unknown}`;
    },
    rule((a) => !notEmpty(field(a[0], "theme")) || ["dark", "light"].includes(field(a[0], "theme") as string), "theme 取值非法"),
    rule((a) => !notEmpty(field(a[0], "dataMode")) || DATA_MODES.includes(field(a[0], "dataMode") as string), "dataMode 取值非法"),
    rule((a) => !notEmpty(field(a[0], "apiBaseUrl")) || startsHttp(field(a[0], "apiBaseUrl")), "apiBaseUrl 必须 http(s)"),
    rule(whenPresent(of("tenantId"), (v) => textUpTo(v, 64)), "tenantId 需 1..64 字符"),
  ],
  dialog_pick_file: [rule((a) => present(a[0]) && isNonBlank(field(a[0], "title")), "dialog_pick_file 需要 title")],
  notify_show: [rule((a) => present(a[0]) && isText(field(a[0], "title")) && isText(field(a[0], "body")), "notify_show 需要 title/body")],
  win_set_theme: [rule((a) => a[0] === "dark" || a[0] === "light", "win_set_theme 参数非法")],
  audit_append: [
    rule((a) => present(a[0]) && AUDIT_KINDS.includes(field(a[0], "kind") as string), "audit kind 非法"),
    rule((a) => isText(field(a[0], "summary")), "audit summary 必填"),
  ],
  audit_read_tail: [rule((a) => typeof a[0] === "number" && a[0] >= 0 && a[0] <= 500, "n 取值 0..500")],
  neural_get_snapshot: snapshot,
  neural_connect_events: [...snapshot, rule(whenPresent(of("lastEventId"), isText), "lastEventId 需字符串")],
  desktop_events_stream: [rule((a) => !present(field(a[0], "source")) || field(a[0], "source") === "fixture", "第一阶段仅 fixture 源")],
  capability_catalog: [base, rule(whenPresent(of("workspace"), isText), "workspace 需字符串")],
  neural_replay_frames: [rule((a) => isText(a[0]) && a[0].length > 0, "需要 handleId")],
  neural_disconnect_events: [rule((a) => isText(a[0]) && a[0].length > 0, "需要 handleId")],
  run_detail: [base, tenant, runKey],
  run_artifacts: [base, tenant, runKey],
  artifact_content: [base, tenant, runKey, artifactId, acceptChanged],
  artifact_save: [
    base,
    tenant,
    runKey,
    artifactId,
    rule(
      whenPresent(of("suggestedName"), (v) => isText(v) && v.length <= 128 && !FILE_NAME_FORBIDDEN.test(v)),
      "suggestedName 需 ≤128 字符且不含路径分隔符",
    ),
    rule(whenPresent(of("expectedRecordedSha256"), (v) => isText(v) && SHA256_HEX.test(v)), "expectedRecordedSha256 需 64 位十六进制"),
    acceptChanged,
  ],
  task_submit: [
    base,
    tenant,
    goalText,
    rule((a) => textUpTo(field(a[0], "idemKey"), 128), "idemKey 需 1..128 字符"),
    rule(
      whenPresent(of("grantRefs"), (v) => Array.isArray(v) && v.length <= 8 && v.every((g) => isText(g) && g.length <= 128)),
      "grantRefs 至多 8 项字符串",
    ),
    rule(whenPresent(of("inputs"), isPlainObject), "inputs 需对象"),
    rule(whenPresent(of("capability"), capabilityWithName), "capability 需含非空 name"),
    rule(whenPresent((a) => field(field(a[0], "capability"), "version"), isText), "capability.version 需字符串"),
    rule(whenPresent((a) => field(field(a[0], "capability"), "digest"), isText), "capability.digest 需字符串"),
    rule(whenPresent(of("background"), (v) => typeof v === "boolean"), "background 需布尔"),
    rule(whenPresent(of("preparedId"), (v) => textUpTo(v, 128)), "preparedId 需 1..128 字符"),
  ],
  task_prepare: [
    base,
    tenant,
    rule((a) => capabilityWithName(field(a[0], "capability")), "capability 需含非空 name"),
    rule((a) => isPlainObject(field(a[0], "inputs")), "inputs 需对象"),
    rule(whenPresent(of("taskLabel"), (v) => isText(v) && v.length <= 64), "taskLabel 需 ≤64 字符"),
  ],
  task_cancel: [base, tenant, runKey, rule((a) => isNonBlank(field(a[0], "expectedVersion")), "需要 expectedVersion")],
  capability_plan_preview: [base, goalText, rule(whenPresent(of("catalogWatermark"), isText), "catalogWatermark 需字符串")],
  blueprint_save: [base, tenant, (a) => checkBlueprintPayload(field(a[0], "payload"))],
  blueprint_list: [base, tenant],
  blueprint_grants: [base, tenant],
  blueprint_get: [base, tenant, blueprintId],
  blueprint_prepare: [base, tenant, blueprintId],
  interview_api: [
    rule((a) => isObject(a[0]), "interview_api 需要 { method, path }"),
    rule((a) => METHODS.includes(field(a[0], "method") as string), METHOD_TEXT),
    rule(pathRule(INTERVIEW_PATH), "path 非法（仅 /interview 端点族路径）"),
    body,
  ],
  cao_api: [
    rule((a) => isObject(a[0]), "cao_api 需要 { path }"),
    rule(pathRule(CAO_PATH), "path 非法（仅 /cao 端点族路径）"),
    rule(whenPresent(of("method"), (v) => isText(v) && METHODS.includes(v.toUpperCase())), METHOD_TEXT),
    body,
  ],
  interview_asr: [],
  interview_turn_stream: [
    rule((a) => isObject(a[0]) && isPlainObject(field(a[0], "body")), "需要 { body } 对象"),
    rule((a) => isNonBlank(field(field(a[0], "body"), "session_id")), "body.session_id 需非空字符串"),
    rule((a) => textUpTo(field(field(a[0], "body"), "text"), 4000), "body.text 需 1..4000 字符"),
    rule(whenPresent(of("once"), (v) => typeof v === "boolean"), "once 需布尔"),
  ],
  interview_turn_stream_abort: [handle("需要 { handle: number }")],
  moss_live_stop: [handle("需要 { handle: number }")],
  iv_asr_stream_stop: [handle("需要 { handle: number }")],
  iv_asr_stream_close: [handle("需要 { handle: number }")],
  identity_set_key: [
    purpose,
    rule((a) => isText(a[1]) && a[1].trim().length >= 8 && a[1].trim().length <= 512, "Key 长度需 8~512 字符"),
  ],
  identity_clear_key: [purpose],
  moss_live_send: [
    handle("需要 { handle, action }"),
    rule((a) => isPlainObject(field(a[0], "action")) && isText(field(field(a[0], "action"), "action")), "action 需含 action 字符串字段的对象"),
  ],
  moss_live_audio: pcm,
  iv_asr_stream_audio: pcm,
  iv_asr_stream_start: [
    rule((a) => !present(a[0]) || isObject(a[0]), "opts 需对象"),
    rule(whenPresent(of("channel"), (v) => v === "asr" || v === "seeduplex"), "channel 仅 asr|seeduplex"),
    rule(whenPresent(of("persona"), isPlainObject), "persona 需对象"),
  ],
};

for (const name of [
  "win_minimize_to_tray",
  "neural_subscription_status",
  "avatar_extra_list",
  "update_check",
  "update_install",
  "identity_status",
  "moss_live_status",
  "moss_live_start",
  "sidecar_start",
  "sidecar_status",
  "sidecar_kill",
  "localorvik_token",
]) {
  RULES[name] = none("无参数");
}

/** The bridge's own argument check: nothing when the call passes, else the first failing rule's text. */
export function checkBridgeArgs(name: string, args: Args): string | undefined {
  const rules = Object.prototype.hasOwnProperty.call(RULES, name) ? RULES[name] : undefined;
  if (!rules) return `未知方法 ${name}`;
  for (const check of rules) {
    const failure = check(args);
    if (failure !== undefined) return failure;
  }
  return undefined;
}
