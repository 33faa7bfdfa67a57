// The 52 native commands the page may invoke, each described once: how many
// positional values its bridge method takes, the bridge's own argument rules,
// the named arguments the command receives and the type of its reply. The
// desktop bridge, the argument check and the browser-preview mock are all
// derived from this table.
import { checkBlueprintPayload } from "./blueprintCheck";
import { audio, copy, copyThenGiven, value, type Builder } from "./namedArgs";
import type * as R from "./replies";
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

declare const REPLY: unique symbol;

/** One command's description; `Reply` exists for the type checker only. */
export interface Command<Reply> {
  /** Length of the value list the method hands to its rules and its builder. */
  readonly arity: 0 | 1 | 2;
  /** Tried in order; the first failing rule's text refuses the call. */
  readonly rules: readonly Rule[];
  /** The named-argument object; without one the command receives an empty object. */
  readonly args?: Builder;
  readonly [REPLY]?: Reply;
}

const noValue = <Reply>(text = "无参数"): Command<Reply> => ({ arity: 0, rules: [noArgument(text)] });
const oneValue = <Reply>(rules: readonly Rule[], args: Builder): Command<Reply> => ({ arity: 1, rules, args });
const twoValues = <Reply>(rules: readonly Rule[], args: Builder): Command<Reply> => ({ arity: 2, rules, args });

const SETTINGS_KEYS = new Set(["theme", "notificationsEnabled", "minimizeToTray", "apiBaseUrl", "tenantId", "dataMode", "layout"]);
const DATA_MODES = ["mock", "replay", "controlled", "live"];
const AUDIT_KINDS = ["intent", "authz", "api_summary", "error", "verification"];
const FILE_NAME_FORBIDDEN = /[\\/:*?"<>|]/;
const SHA256_HEX = /^[0-9a-fA-F]{64}$/;
const INTERVIEW_PATH = /^[A-Za-z0-9_\-/]+$/;
const CAO_PATH = /^[A-Za-z0-9_\-/.?=&%]+$/;

const runArgs = copy("baseUrl", "tenantId", "runKey");
const tenantArgs = copy("baseUrl", "tenantId");
const blueprintArgs = copy("baseUrl", "tenantId", "blueprintId");
const handleArgs = copy("handle");
const run: readonly Rule[] = [base, tenant, runKey];
const artifact: readonly Rule[] = [...run, artifactId];
const stopHandle = handle("需要 { handle: number }");

export const COMMANDS = {
  app_get_config: noValue<R.AppConfig>("app_get_config 无参数"),
  app_set_config: oneValue<R.AppConfig>(
    [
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
    value("patch"),
  ),
  identity_status: noValue<R.IdentityStatus>(),
  identity_set_key: twoValues<R.IdentityStatus>(
    [purpose, rule((a) => isText(a[1]) && a[1].trim().length >= 8 && a[1].trim().length <= 512, "Key 长度需 8~512 字符")],
    (a) => ({ purpose: a[0], key: a[1] }),
  ),
  identity_clear_key: oneValue<R.IdentityStatus>([purpose], value("purpose")),
  audit_append: oneValue<void>(
    [
      rule((a) => present(a[0]) && AUDIT_KINDS.includes(field(a[0], "kind") as string), "audit kind 非法"),
      rule((a) => isText(field(a[0], "summary")), "audit summary 必填"),
    ],
    value("entry"),
  ),
  audit_read_tail: oneValue<R.AuditLine[]>([rule((a) => typeof a[0] === "number" && a[0] >= 0 && a[0] <= 500, "n 取值 0..500")], value("n")),
  avatar_extra_list: noValue<R.ExtraAvatar[]>(),
  win_set_theme: oneValue<void>([rule((a) => a[0] === "dark" || a[0] === "light", "win_set_theme 参数非法")], value("theme")),
  win_minimize_to_tray: noValue<void>(),
  dialog_pick_file: oneValue<string | null>(
    [rule((a) => present(a[0]) && isNonBlank(field(a[0], "title")), "dialog_pick_file 需要 title")],
    copy("title"),
  ),
  notify_show: oneValue<void>(
    [rule((a) => present(a[0]) && isText(field(a[0], "title")) && isText(field(a[0], "body")), "notify_show 需要 title/body")],
    copy("title", "body"),
  ),
  update_check: noValue<R.UpdateCheck>(),
  update_install: noValue<R.UpdateInstall>(),

  neural_get_snapshot: oneValue<R.NeuralSnapshotReply>(snapshot, tenantArgs),
  neural_connect_events: oneValue<R.NeuralSubscription>(
    [...snapshot, rule(whenPresent(of("lastEventId"), isText), "lastEventId 需字符串")],
    (a) => {
      const out = tenantArgs(a);
      // an empty resume point or version is no resume point or version
      for (const key of ["lastEventId", "streamVersion"]) {
        const v = field(a[0], key);
        if (isText(v) && v !== "") out[key] = v;
      }
      return out;
    },
  ),
  neural_disconnect_events: oneValue<R.NeuralDisconnect>([handleId], (a) => ({ handleId: String(a[0]) })),
  neural_replay_frames: oneValue<R.NeuralReplay>([handleId], value("handleId")),
  neural_subscription_status: noValue<R.NeuralSubscriptionStatus>(),
  desktop_events_stream: oneValue<R.DesktopEventsReply>(
    [rule((a) => !present(field(a[0], "source")) || field(a[0], "source") === "fixture", "第一阶段仅 fixture 源")],
    (a) => ({ source: field(a[0], "source") ?? null }),
  ),

  capability_catalog: oneValue<R.CapabilityCatalogReply>(
    [base, rule(whenPresent(of("workspace"), isText), "workspace 需字符串")],
    copyThenGiven(["baseUrl"], ["workspace"]),
  ),
  capability_plan_preview: oneValue<R.PlanPreviewReply>(
    [base, goalText, rule(whenPresent(of("catalogWatermark"), isText), "catalogWatermark 需字符串")],
    copyThenGiven(["baseUrl", "goalText"], ["catalogWatermark"]),
  ),
  task_prepare: oneValue<R.TaskPrepareReply>(
    [
      base,
      tenant,
      rule((a) => capabilityWithName(field(a[0], "capability")), "capability 需含非空 name"),
      rule((a) => isPlainObject(field(a[0], "inputs")), "inputs 需对象"),
      rule(whenPresent(of("taskLabel"), (v) => isText(v) && v.length <= 64), "taskLabel 需 ≤64 字符"),
    ],
    (a) => {
      const out = copy("baseUrl", "tenantId", "capability", "inputs")(a);
      const label = field(a[0], "taskLabel");
      if (present(label) && label !== "") out.taskLabel = label;
      return out;
    },
  ),
  task_submit: oneValue<R.TaskSubmitReply>(
    [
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
      rule(whenPresent(of("background"), isBoolean), "background 需布尔"),
      rule(whenPresent(of("preparedId"), (v) => textUpTo(v, 128)), "preparedId 需 1..128 字符"),
    ],
    copyThenGiven(["baseUrl", "tenantId", "goalText", "idemKey"], ["grantRefs", "inputs", "capability", "background", "preparedId"]),
  ),
  task_cancel: oneValue<R.TaskCancelReply>(
    [...run, rule((a) => isNonBlank(field(a[0], "expectedVersion")), "需要 expectedVersion")],
    copy("baseUrl", "tenantId", "runKey", "expectedVersion"),
  ),
  run_detail: oneValue<R.RunDetailReply>(run, runArgs),
  run_artifacts: oneValue<R.RunArtifactsReply>(run, runArgs),
  artifact_content: oneValue<R.ArtifactContent>(
    [...artifact, acceptChanged],
    copyThenGiven(["baseUrl", "tenantId", "runKey", "artifactId"], ["acceptChanged"]),
  ),
  artifact_save: oneValue<R.ArtifactSave>(
    [
      ...artifact,
      rule(
        whenPresent(of("suggestedName"), (v) => isText(v) && v.length <= 128 && !FILE_NAME_FORBIDDEN.test(v)),
        "suggestedName 需 ≤128 字符且不含路径分隔符",
      ),
      rule(whenPresent(of("expectedRecordedSha256"), (v) => isText(v) && SHA256_HEX.test(v)), "expectedRecordedSha256 需 64 位十六进制"),
      acceptChanged,
    ],
    copyThenGiven(["baseUrl", "tenantId", "runKey", "artifactId"], ["suggestedName", "expectedRecordedSha256", "acceptChanged"]),
  ),
  blueprint_save: oneValue<R.BlueprintSaveReply>(
    [base, tenant, (a) => checkBlueprintPayload(field(a[0], "payload"))],
    copy("baseUrl", "tenantId", "payload"),
  ),
  blueprint_list: oneValue<R.BlueprintListReply>([base, tenant], tenantArgs),
  blueprint_grants: oneValue<R.BlueprintGrantsReply>([base, tenant], tenantArgs),
  blueprint_get: oneValue<R.BlueprintGetReply>([base, tenant, blueprintId], blueprintArgs),
  blueprint_prepare: oneValue<R.BlueprintPrepareReply>([base, tenant, blueprintId], blueprintArgs),

  interview_api: oneValue<R.ProxyReply>(
    [
      rule((a) => isObject(a[0]), "interview_api 需要 { method, path }"),
      rule((a) => HTTP_METHODS.includes(field(a[0], "method") as string), METHOD_TEXT),
      rule(pathRule(INTERVIEW_PATH), "path 非法（仅 /interview 端点族路径）"),
      body,
    ],
    (a) => {
      const out = copy("method", "path")(a);
      // a null body is sent as null; only an absent one is left out
      const given = field(a[0], "body");
      if (given !== undefined) out.body = given;
      return out;
    },
  ),
  cao_api: oneValue<R.ProxyReply>(
    [
      rule((a) => isObject(a[0]), "cao_api 需要 { path }"),
      rule(pathRule(CAO_PATH), "path 非法（仅 /cao 端点族路径）"),
      rule(whenPresent(of("method"), (v) => isText(v) && HTTP_METHODS.includes(v.toUpperCase())), METHOD_TEXT),
      body,
    ],
    copyThenGiven(["path"], ["method", "body"]),
  ),
  interview_asr: oneValue<R.ProxyReply>([], (a) => ({
    audioBase64: field(a[0], "audio_base64"),
    contentType: field(a[0], "content_type"),
  })),
  interview_turn_stream: oneValue<R.StreamHandle>(
    [
      rule((a) => isObject(a[0]) && isPlainObject(field(a[0], "body")), "需要 { body } 对象"),
      rule((a) => isNonBlank(field(field(a[0], "body"), "session_id")), "body.session_id 需非空字符串"),
      rule((a) => textUpTo(field(field(a[0], "body"), "text"), 4000), "body.text 需 1..4000 字符"),
      rule(whenPresent(of("once"), isBoolean), "once 需布尔"),
    ],
    copyThenGiven(["body"], ["once"]),
  ),
  interview_turn_stream_abort: oneValue<boolean>([stopHandle], handleArgs),
  iv_asr_stream_start: oneValue<R.StreamHandle>(
    [
      rule((a) => !present(a[0]) || isObject(a[0]), "opts 需对象"),
      rule(whenPresent(of("channel"), (v) => v === "asr" || v === "seeduplex"), "channel 仅 asr|seeduplex"),
      rule(whenPresent(of("persona"), isPlainObject), "persona 需对象"),
    ],
    copyThenGiven([], ["channel", "persona"]),
  ),
  iv_asr_stream_audio: oneValue<boolean>(pcm, audio),
  iv_asr_stream_stop: oneValue<boolean>([stopHandle], handleArgs),
  iv_asr_stream_close: oneValue<boolean>([stopHandle], handleArgs),
  moss_live_start: noValue<R.StreamHandle>(),
  moss_live_status: noValue<R.MossLiveStatus>(),
  moss_live_send: oneValue<boolean>(
    [
      handle("需要 { handle, action }"),
      rule((a) => isPlainObject(field(a[0], "action")) && isText(field(field(a[0], "action"), "action")), "action 需含 action 字符串字段的对象"),
    ],
    copy("handle", "action"),
  ),
  moss_live_audio: oneValue<boolean>(pcm, audio),
  moss_live_stop: oneValue<boolean>([stopHandle], handleArgs),

  sidecar_start: noValue<R.SidecarStatus>(),
  sidecar_status: noValue<R.SidecarStatus>(),
  sidecar_kill: noValue<void>(),
  localorvik_token: noValue<R.LocalAgentToken>(),
} satisfies Record<string, Command<unknown>>;

export type CommandName = keyof typeof COMMANDS;

/** What a command's promise fulfils with. */
export type ReplyOf<K extends CommandName> = (typeof COMMANDS)[K] extends Command<infer Reply> ? Reply : never;

export const COMMAND_NAMES = Object.keys(COMMANDS) as readonly CommandName[];

export const ALLOWED_COMMANDS: ReadonlySet<string> = new Set(COMMAND_NAMES);

/** The description of an allowed name, nothing for any other (inherited names included). */
export function commandOf(name: string): Command<unknown> | undefined {
  return ALLOWED_COMMANDS.has(name) ? COMMANDS[name as CommandName] : undefined;
}

/** The fixed-length value list of one method call. */
export function argumentList(name: CommandName, given: Args): unknown[] {
  const arity = COMMANDS[name].arity;
  return arity === 0 ? [] : arity === 1 ? [given[0]] : [given[0], given[1]];
}

/** The named-argument object a method's value list becomes; empty without a builder. */
export function toCommandArgs(name: string, args: Args): Rec {
  const build = commandOf(name)?.args;
  return build ? build(args) : {};
}
