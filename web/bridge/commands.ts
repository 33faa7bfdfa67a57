// The bridge's own argument rules of every command the page may invoke. The
// commands themselves, how many values each method takes, the named
// arguments they become and the replies are the contract's
// (contract/contract.json, generated into ./generated/contract): a command
// without rules here, or rules of a command the contract does not know, fails
// the type check.
import { checkBlueprintPayload } from "./blueprintCheck";
import { ARITY, COMMAND_NAMES as NAMES, NAMED_ARGS, TEXTS, type CommandName, type Replies } from "./generated/contract";
import { buildNamedArgs } from "./namedArgs";
import {
  acceptChanged,
  artifactId,
  base,
  blueprintId,
  body,
  capabilityWithName,
  goalText,
  handle,
  handleId,
  HTTP_METHODS,
  isBoolean,
  METHOD_TEXT,
  noArgument,
  notEmpty,
  of,
  pathRule,
  pcm,
  purpose,
  rule,
  runKey,
  snapshot,
  startsHttp,
  tenant,
  textUpTo,
  whenPresent,
  type Args,
  type Rule,
} from "./rules";
import { field, isNonBlank, isObject, isPlainObject, isText, present, type Rec } from "./values";

export type { CommandName };

/** One command as the bridge checks it. */
export interface Command {
  /** Length of the value list the method hands to its rules and its named arguments. */
  readonly arity: 0 | 1 | 2;
  /** Tried in order; the first failing rule's text refuses the call. */
  readonly rules: readonly Rule[];
}

const SETTINGS_KEYS = new Set(["theme", "notificationsEnabled", "minimizeToTray", "apiBaseUrl", "tenantId", "dataMode", "layout"]);
const DATA_MODES = ["mock", "replay", "controlled", "live"];
const AUDIT_KINDS = ["intent", "authz", "api_summary", "error", "verification"];
const FILE_NAME_FORBIDDEN = /[\\/:*?"<>|]/;
const SHA256_HEX = /^[0-9a-fA-F]{64}$/;
const INTERVIEW_PATH = /^[A-Za-z0-9_\-/]+$/;
const CAO_PATH = /^[A-Za-z0-9_\-/.?=&%]+$/;

const run: readonly Rule[] = [base, tenant, runKey];
const artifact: readonly Rule[] = [...run, artifactId];
const stopHandle = handle("需要 { handle: number }");

const RULES: { readonly [K in CommandName]: readonly Rule[] } = {
  app_get_config: [noArgument("app_get_config 无参数")],
  app_set_config: [
    rule((a) => isObject(a[0]), "app_set_config 需要 patch 对象"),
    (a) => {
      const unknown = Object.keys(a[0] as object).find((k) => !SETTINGS_KEYS.has(k));
      return unknown === undefined ? undefined : `app_set_config 未知字段 ${unknown}`;
    },
    rule((a) => !notEmpty(field(a[0], "theme")) || ["dark", "light"].includes(field(a[0], "theme") as string), "theme 取值非法"),
    rule((a) => !notEmpty(field(a[0], "dataMode")) || DATA_MODES.includes(field(a[0], "dataMode") as string), "dataMode 取值非法"),
    rule((a) => !notEmpty(field(a[0], "apiBaseUrl")) || startsHttp(field(a[0], "apiBaseUrl")), TEXTS.apiBaseUrlScheme),
    rule(whenPresent(of("tenantId"), (v) => textUpTo(v, 64)), TEXTS.tenantIdLength),
  ],
  identity_status: [noArgument("无参数")],
  identity_set_key: [purpose, rule((a) => isText(a[1]) && a[1].trim().length >= 8 && a[1].trim().length <= 512, "Key 长度需 8~512 字符")],
  identity_clear_key: [purpose],
  audit_append: [
    rule((a) => present(a[0]) && AUDIT_KINDS.includes(field(a[0], "kind") as string), TEXTS.auditKind),
    rule((a) => isText(field(a[0], "summary")), "audit summary 必填"),
  ],
  audit_read_tail: [rule((a) => typeof a[0] === "number" && a[0] >= 0 && a[0] <= 500, "n 取值 0..500")],
  avatar_extra_list: [noArgument("无参数")],
  win_set_theme: [rule((a) => a[0] === "dark" || a[0] === "light", "win_set_theme 参数非法")],
  win_minimize_to_tray: [noArgument("无参数")],
  dialog_pick_file: [rule((a) => present(a[0]) && isNonBlank(field(a[0], "title")), "dialog_pick_file 需要 title")],
  notify_show: [rule((a) => present(a[0]) && isText(field(a[0], "title")) && isText(field(a[0], "body")), "notify_show 需要 title/body")],
  update_check: [noArgument("无参数")],
  update_install: [noArgument("无参数")],
  neural_get_snapshot: snapshot,
  neural_connect_events: [...snapshot, rule(whenPresent(of("lastEventId"), isText), "lastEventId 需字符串")],
  neural_disconnect_events: [handleId],
  neural_replay_frames: [handleId],
  neural_subscription_status: [noArgument("无参数")],
  desktop_events_stream: [rule((a) => !present(field(a[0], "source")) || field(a[0], "source") === "fixture", "第一阶段仅 fixture 源")],
  capability_catalog: [base, rule(whenPresent(of("workspace"), isText), "workspace 需字符串")],
  capability_plan_preview: [base, goalText, rule(whenPresent(of("catalogWatermark"), isText), "catalogWatermark 需字符串")],
  task_prepare: [
    base,
    tenant,
    rule((a) => capabilityWithName(field(a[0], "capability")), "capability 需含非空 name"),
    rule((a) => isPlainObject(field(a[0], "inputs")), TEXTS.inputsObject),
    rule(whenPresent(of("taskLabel"), (v) => isText(v) && v.length <= 64), TEXTS.taskLabelLength),
  ],
  task_submit: [
    base,
    tenant,
    goalText,
    rule((a) => textUpTo(field(a[0], "idemKey"), 128), TEXTS.idemKeyLength),
    rule(
      whenPresent(of("grantRefs"), (v) => Array.isArray(v) && v.length <= 8 && v.every((g) => isText(g) && g.length <= 128)),
      "grantRefs 至多 8 项字符串",
    ),
    rule(whenPresent(of("inputs"), isPlainObject), TEXTS.inputsObject),
    rule(whenPresent(of("capability"), capabilityWithName), "capability 需含非空 name"),
    rule(whenPresent((a) => field(field(a[0], "capability"), "version"), isText), "capability.version 需字符串"),
    rule(whenPresent((a) => field(field(a[0], "capability"), "digest"), isText), "capability.digest 需字符串"),
    rule(whenPresent(of("background"), isBoolean), "background 需布尔"),
    rule(whenPresent(of("preparedId"), (v) => textUpTo(v, 128)), "preparedId 需 1..128 字符"),
  ],
  task_cancel: [...run, rule((a) => isNonBlank(field(a[0], "expectedVersion")), "需要 expectedVersion")],
  run_detail: run,
  run_artifacts: run,
  artifact_content: [...artifact, acceptChanged],
  artifact_save: [
    ...artifact,
    rule(
      whenPresent(of("suggestedName"), (v) => isText(v) && v.length <= 128 && !FILE_NAME_FORBIDDEN.test(v)),
      "suggestedName 需 ≤128 字符且不含路径分隔符",
    ),
    rule(whenPresent(of("expectedRecordedSha256"), (v) => isText(v) && SHA256_HEX.test(v)), "expectedRecordedSha256 需 64 位十六进制"),
    acceptChanged,
  ],
  blueprint_save: [base, tenant, (a) => checkBlueprintPayload(field(a[0], "payload"))],
  blueprint_list: [base, tenant],
  blueprint_grants: [base, tenant],
  blueprint_get: [base, tenant, blueprintId],
  blueprint_prepare: [base, tenant, blueprintId],
  interview_api: [
    rule((a) => isObject(a[0]), "interview_api 需要 { method, path }"),
    rule((a) => HTTP_METHODS.includes(field(a[0], "method") as string), METHOD_TEXT),
    rule(pathRule(INTERVIEW_PATH), "path 非法（仅 /interview 端点族路径）"),
    body,
  ],
  cao_api: [
    rule((a) => isObject(a[0]), "cao_api 需要 { path }"),
    rule(pathRule(CAO_PATH), "path 非法（仅 /cao 端点族路径）"),
    rule(whenPresent(of("method"), (v) => isText(v) && HTTP_METHODS.includes(v.toUpperCase())), METHOD_TEXT),
    body,
  ],
  interview_asr: [],
  interview_turn_stream: [
    rule((a) => isObject(a[0]) && isPlainObject(field(a[0], "body")), "需要 { body } 对象"),
    rule((a) => isNonBlank(field(field(a[0], "body"), "session_id")), "body.session_id 需非空字符串"),
    rule((a) => textUpTo(field(field(a[0], "body"), "text"), 4000), "body.text 需 1..4000 字符"),
    rule(whenPresent(of("once"), isBoolean), "once 需布尔"),
  ],
  interview_turn_stream_abort: [stopHandle],
  iv_asr_stream_start: [
    rule((a) => !present(a[0]) || isObject(a[0]), "opts 需对象"),
    rule(whenPresent(of("channel"), (v) => v === "asr" || v === "seeduplex"), "channel 仅 asr|seeduplex"),
    rule(whenPresent(of("persona"), isPlainObject), "persona 需对象"),
  ],
  iv_asr_stream_audio: pcm,
  iv_asr_stream_stop: [stopHandle],
  iv_asr_stream_close: [stopHandle],
  moss_live_start: [noArgument("无参数")],
  moss_live_status: [noArgument("无参数")],
  moss_live_send: [
    handle("需要 { handle, action }"),
    rule((a) => isPlainObject(field(a[0], "action")) && isText(field(field(a[0], "action"), "action")), "action 需含 action 字符串字段的对象"),
  ],
  moss_live_audio: pcm,
  moss_live_stop: [stopHandle],
  sidecar_start: [noArgument("无参数")],
  sidecar_status: [noArgument("无参数")],
  sidecar_kill: [noArgument("无参数")],
  localorvik_token: [noArgument("无参数")],
};

/** What a command's promise fulfils with. */
export type ReplyOf<K extends CommandName> = Replies[K];

export const COMMAND_NAMES: readonly CommandName[] = NAMES;

export const ALLOWED_COMMANDS: ReadonlySet<string> = new Set(COMMAND_NAMES);

/** The description of an allowed name, nothing for any other (inherited names included). */
export function commandOf(name: string): Command | undefined {
  if (!ALLOWED_COMMANDS.has(name)) return undefined;
  const known = name as CommandName;
  return { arity: ARITY[known], rules: RULES[known] };
}

/** The fixed-length value list of one method call. */
export function argumentList(name: CommandName, given: Args): unknown[] {
  const arity = ARITY[name];
  return arity === 0 ? [] : arity === 1 ? [given[0]] : [given[0], given[1]];
}

/** The named-argument object a method's value list becomes; empty for a command without arguments. */
export function toCommandArgs(name: string, args: Args): Rec {
  return ALLOWED_COMMANDS.has(name) ? buildNamedArgs(NAMED_ARGS[name as CommandName], args) : {};
}
