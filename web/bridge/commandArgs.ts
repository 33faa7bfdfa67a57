import { field, isText, present, type Rec } from "./values";

type Builder = (args: readonly unknown[]) => Rec;

/** Copies the named fields of the first argument under their own names. */
const copy =
  (...keys: string[]): Builder =>
  (args) =>
    Object.fromEntries(keys.map((k) => [k, field(args[0], k)]));

/** Adds each key whose value is given (not absent, not null). */
function withGiven(out: Rec, source: unknown, keys: string[]): Rec {
  for (const key of keys) {
    const value = field(source, key);
    if (present(value)) out[key] = value;
  }
  return out;
}

const copyThenGiven =
  (required: string[], optional: string[]): Builder =>
  (args) =>
    withGiven(copy(...required)(args), args[0], optional);

const value =
  (key: string): Builder =>
  (args) => ({ [key]: args[0] });

const audio: Builder = (args) => ({
  handle: field(args[0], "handle"),
  pcmBase64: field(args[0], "pcm_base64"),
});

const handle = copy("handle");
const base3 = copy("baseUrl", "tenantId", "runKey");
const base2 = copy("baseUrl", "tenantId");
const blueprint3 = copy("baseUrl", "tenantId", "blueprintId");

/** Method name → builder of the command's named arguments. */
export const COMMAND_ARGS: Readonly<Record<string, Builder>> = {
  app_set_config: value("patch"),
  identity_set_key: (args) => ({ purpose: args[0], key: args[1] }),
  identity_clear_key: value("purpose"),
  audit_append: value("entry"),
  audit_read_tail: value("n"),
  win_set_theme: value("theme"),
  dialog_pick_file: copy("title"),
  notify_show: copy("title", "body"),
  neural_get_snapshot: base2,
  neural_connect_events: (args) => {
    const out = base2(args);
    for (const key of ["lastEventId", "streamVersion"]) {
      const v = field(args[0], key);
      if (isText(v) && v !== "") out[key] = v;
    }
    return out;
  },
  neural_disconnect_events: (args) => ({ handleId: String(args[0]) }),
  neural_replay_frames: value("handleId"),
  desktop_events_stream: (args) => ({ source: field(args[0], "source") ?? null }),
  capability_catalog: copyThenGiven(["baseUrl"], ["workspace"]),
  capability_plan_preview: copyThenGiven(["baseUrl", "goalText"], ["catalogWatermark"]),
  task_prepare: (args) => {
    const out = copy("baseUrl", "tenantId", "capability", "inputs")(args);
    const label = field(args[0], "taskLabel");
    if (present(label) && label !== "") out.taskLabel = label;
    return out;
  },
  task_submit: copyThenGiven(
    ["baseUrl", "tenantId", "goalText", "idemKey"],
    ["grantRefs", "inputs", "capability", "background", "preparedId"],
  ),
  task_cancel: copy("baseUrl", "tenantId", "runKey", "expectedVersion"),
  run_detail: base3,
  run_artifacts: base3,
  artifact_content: copyThenGiven(["baseUrl", "tenantId", "runKey", "artifactId"], ["acceptChanged"]),
  artifact_save: copyThenGiven(
    ["baseUrl", "tenantId", "runKey", "artifactId"],
    ["suggestedName", "expectedRecordedSha256", "acceptChanged"],
  ),
  blueprint_save: copy("baseUrl", "tenantId", "payload"),
  blueprint_list: base2,
  blueprint_grants: base2,
  blueprint_get: blueprint3,
  blueprint_prepare: blueprint3,
  interview_api: (args) => {
    const out = copy("method", "path")(args);
    const body = field(args[0], "body");
    if (body !== undefined) out.body = body;
    return out;
  },
  cao_api: copyThenGiven(["path"], ["method", "body"]),
  interview_asr: (args) => ({
    audioBase64: field(args[0], "audio_base64"),
    contentType: field(args[0], "content_type"),
  }),
  interview_turn_stream: copyThenGiven(["body"], ["once"]),
  interview_turn_stream_abort: handle,
  iv_asr_stream_start: copyThenGiven([], ["channel", "persona"]),
  iv_asr_stream_audio: audio,
  iv_asr_stream_stop: handle,
  iv_asr_stream_close: handle,
  moss_live_send: copy("handle", "action"),
  moss_live_audio: audio,
  moss_live_stop: handle,
};

/** The named-argument object a method's argument list becomes; empty without a builder. */
export function toCommandArgs(name: string, args: readonly unknown[]): Rec {
  const build = Object.prototype.hasOwnProperty.call(COMMAND_ARGS, name) ? COMMAND_ARGS[name] : undefined;
  return build ? build(args) : {};
}
