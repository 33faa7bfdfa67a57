// task_submit, task_cancel, task_prepare.
#include "contract/tasks_handlers.h"

#include <functional>

#include "commands/tasks/cmdcenter_request.h"
#include "commands/tasks/prepared_id.h"
#include "commands/tasks/task_validation.h"
#include "contract/texts.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"
#include "settings/tenant_profile.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr const char* kCommandsPath = "api/v1/neural/commands";
// Used by submit and prepare, which leave no audit line of their own when the request fails.
constexpr backend::Family kTaskRequest = cmdcenter_request("cmdcenter");
// Cancel alone adds a failure line; {subject} is filled from the call's subject, the run key. As
// `failed_from` is the gate step, a refusal of the key itself does not write it.
constexpr backend::Family kCancelRequest =
    cmdcenter_request("cmdcenter", {"error", "task_cancel run {subject} 失败: {error}"});

// One command of the command center's neural commands: its intent in the
// envelope of the actor, the idempotency key and the tenant.
struct NeuralCommand {
  // The three views borrow from the handler's arguments and its resolved profile, which must stay
  // alive until post_neural_command returns. The key, the intent and the subject are owned, so
  // they can be built in place.
  std::string_view base_url;
  std::string_view tenant;
  std::string_view actor;
  std::string idem_key;
  json intent;
  std::string subject = {};  // the family's failure line names it
};

// The command posted; a reply that came back is audited as "intent" with
// the line `summary` makes of it.
Reply post_neural_command(App& app, const backend::Family& family, NeuralCommand command,
                          const std::function<std::string(const json& reply)>& summary) {
  // The intent is moved out of the command, so it must not be read from there afterwards.
  json envelope = {{"actor", command.actor},
                   {"idem_key", command.idem_key},
                   {"intent", std::move(command.intent)},
                   {"tenant_id", command.tenant}};
  auto reply = backend::fetch_json(app, family,
                                   {.method = "POST",
                                    .base_url = std::string(command.base_url),
                                    .path = kCommandsPath,
                                    .body = backend::Body::json(envelope),
                                    .subject = std::move(command.subject)});
  // Without a reply there is no "intent" entry and `summary` is not called.
  if (!reply) return reply;
  write_audit(app, "intent", summary(*reply));
  return reply;
}

}  // namespace

Reply handlers::task_submit(App& app, const contract::TaskSubmitArgs& args) {
  const std::string& base_url = args.base_url;
  const std::string& tenant = args.tenant_id;
  const std::string& goal_text = args.goal_text;
  const std::string& idem_text = args.idem_key;
  // A copy, because the profile's grant may be added to it below.
  std::vector<std::string> grant_refs = args.grant_refs.value_or(std::vector<std::string>{});
  const std::optional<json>& inputs = args.inputs;
  const std::optional<json>& capability = args.capability;
  bool background = args.background.value_or(false);
  const std::optional<std::string>& prepared_id = args.prepared_id;

  // Goal and idempotency key are both trimmed first and measured in bytes, and both are checked
  // before the profile lookup.
  std::string goal(trim(goal_text));
  if (goal.empty() || goal.size() > 4000) return error_text(ErrorCode::ArgsInvalid, texts::kGoalTextLength);
  std::string idem_key(trim(idem_text));
  if (idem_key.empty() || idem_key.size() > 128) return error_text(ErrorCode::ArgsInvalid, texts::kIdemKeyLength);

  auto profile = resolve_tenant_profile(bridge_state(app), tenant);
  if (!profile) return std::move(profile).take_error();
  const std::string& grant = profile->grant_id;
  // The profile's own grant is put in front unless the caller already listed it: with grant "a",
  // ["b"] becomes ["a","b"], while ["b","a"] keeps its order. An empty grant adds nothing.
  if (!grant.empty() && std::find(grant_refs.begin(), grant_refs.end(), grant) == grant_refs.end())
    grant_refs.insert(grant_refs.begin(), grant);

  // Validation comes after the merge so that it sees the grants as they will be sent. On success
  // the result is the intent itself; on failure it is already the error reply.
  auto intent = validate_task_submit(goal, grant_refs, inputs, capability, background, prepared_id);
  if (!intent) return intent;

  // `idem_key` is copied into the command, so the summary can still read the local one; capturing
  // it by reference is fine because the summary runs before this call returns.
  return post_neural_command(app, kTaskRequest,
                             {.base_url = base_url,
                              .tenant = tenant,
                              .actor = profile->subject,
                              .idem_key = idem_key,
                              .intent = std::move(*intent)},
                             [&idem_key](const json& reply) {
                               return "task_submit（幂等 " + idem_key + "）→ run " +
                                      string_member_or(reply, "run_key", "?") + " 状态 " +
                                      string_member_or(reply, "status", "?");
                             });
}

Reply handlers::task_cancel(App& app, const contract::TaskCancelArgs& args) {
  const std::string& base_url = args.base_url;
  const std::string& tenant = args.tenant_id;
  const std::string& run_text = args.run_key;
  const std::string& version_text = args.expected_version;

  std::string run_key(trim(run_text));
  std::string version(trim(version_text));
  // Both are needed, since the idempotency key and the intent below are built from them.
  if (run_key.empty() || version.empty())
    return error_text(ErrorCode::ArgsInvalid, "runKey/expectedVersion 必填（版本取自最新快照 controls.targets）");

  auto profile = resolve_tenant_profile(bridge_state(app), tenant);
  if (!profile) return std::move(profile).take_error();

  // The idempotency key is derived, not supplied: run "r1" at version "7" gives "cancel-r1-7" with
  // target "task:r1". Repeating the same cancel repeats the key, while a newer version makes a new
  // one.
  return post_neural_command(
      app, kCancelRequest,
      {.base_url = base_url,
       .tenant = tenant,
       .actor = profile->subject,
       .idem_key = "cancel-" + run_key + "-" + version,
       .intent = {{"expectedVersion", version}, {"kind", "cancel"}, {"targetId", "task:" + run_key}},
       .subject = run_key},
      [&run_key](const json& reply) {
        return "task_cancel run " + run_key + " → " + string_member_or(reply, "status", "?") + " " +
               string_member_or(reply, "reason", "");
      });
}

Reply handlers::task_prepare(App& app, const contract::TaskPrepareArgs& args) {
  const std::string& base_url = args.base_url;
  const std::string& tenant = args.tenant_id;
  const json& capability = args.capability;
  const json& inputs = args.inputs;
  std::string label_text = args.task_label.value_or("");

  // The profile is resolved before the other arguments are checked, so a tenant failure is
  // reported ahead of a bad capability, inputs or label; task_submit checks its goal and key
  // first.
  auto profile = resolve_tenant_profile(bridge_state(app), tenant);
  if (!profile) return std::move(profile).take_error();
  if (!is_named_capability(capability)) return error_text(ErrorCode::ArgsInvalid, "capability 需含 name");
  if (!inputs.is_object()) return error_text(ErrorCode::ArgsInvalid, texts::kInputsObject);
  std::string label(trim(label_text));
  if (label.size() > 64) return error_text(ErrorCode::ArgsInvalid, texts::kTaskLabelLength);

  json body = {{"capability", capability}, {"inputs", inputs}, {"subject_id", profile->subject}, {"tenant_id", tenant}};
  // A label that is absent or only spaces is left out of the body instead of being sent empty.
  if (!label.empty()) body["task_label"] = label;
  // This goes straight to fetch_json because the body is a plain object, without the actor,
  // idem_key and intent envelope of the neural commands.
  auto reply = backend::fetch_json(
      app, kTaskRequest,
      {.method = "POST", .base_url = base_url, .path = "api/v1/runs/prepare", .body = backend::Body::json(body)});
  if (!reply) return reply;
  // Recorded under "authz" like blueprint_prepare, with the subject it was prepared for; the id
  // falls back to `plan_id` and then "?".
  write_audit(app, "authz",
              "task_prepare（租户 " + tenant + "·主体 " + profile->subject + "）→ prepared_id " +
                  prepared_id_of(*reply) + "（零执行零扣费）");
  return reply;
}

}  // namespace orvik
