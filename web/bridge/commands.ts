// The 52 native commands the page may invoke and how many positional values
// each bridge method takes.

const NO_ARGUMENT = [
  "app_get_config",
  "identity_status",
  "avatar_extra_list",
  "win_minimize_to_tray",
  "update_check",
  "update_install",
  "neural_subscription_status",
  "moss_live_start",
  "moss_live_status",
  "sidecar_start",
  "sidecar_status",
  "sidecar_kill",
  "localorvik_token",
] as const;

const TWO_VALUES = ["identity_set_key"] as const;

const ONE_VALUE = [
  "app_set_config",
  "identity_clear_key",
  "audit_append",
  "audit_read_tail",
  "win_set_theme",
  "dialog_pick_file",
  "notify_show",
  "neural_get_snapshot",
  "neural_connect_events",
  "neural_disconnect_events",
  "neural_replay_frames",
  "desktop_events_stream",
  "capability_catalog",
  "capability_plan_preview",
  "task_prepare",
  "task_submit",
  "task_cancel",
  "run_detail",
  "run_artifacts",
  "artifact_content",
  "artifact_save",
  "blueprint_save",
  "blueprint_list",
  "blueprint_grants",
  "blueprint_get",
  "blueprint_prepare",
  "interview_api",
  "cao_api",
  "interview_asr",
  "interview_turn_stream",
  "interview_turn_stream_abort",
  "iv_asr_stream_start",
  "iv_asr_stream_audio",
  "iv_asr_stream_stop",
  "iv_asr_stream_close",
  "moss_live_send",
  "moss_live_audio",
  "moss_live_stop",
] as const;

export type CommandName =
  | (typeof NO_ARGUMENT)[number]
  | (typeof TWO_VALUES)[number]
  | (typeof ONE_VALUE)[number];

export const COMMAND_NAMES: readonly CommandName[] = [...NO_ARGUMENT, ...TWO_VALUES, ...ONE_VALUE];

export const ALLOWED_COMMANDS: ReadonlySet<string> = new Set(COMMAND_NAMES);

export const NO_ARGUMENT_COMMANDS: ReadonlySet<string> = new Set(NO_ARGUMENT);

/** Length of the argument list a bridge method hands to its check and builder. */
export function arityOf(name: CommandName): 0 | 1 | 2 {
  if (NO_ARGUMENT_COMMANDS.has(name)) return 0;
  return (TWO_VALUES as readonly string[]).includes(name) ? 2 : 1;
}

/** The fixed-length argument list of one method call. */
export function argumentList(name: CommandName, given: readonly unknown[]): unknown[] {
  const arity = arityOf(name);
  return arity === 0 ? [] : arity === 1 ? [given[0]] : [given[0], given[1]];
}
