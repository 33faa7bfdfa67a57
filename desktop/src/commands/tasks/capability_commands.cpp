#include "commands/tasks/capability_commands.h"

#include "commands/backend/cmdcenter_request.h"
#include "commands/settings/audit.h"
#include "commands/settings/bridge_state.h"
#include "commands/settings/identity.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/utf8.h"

namespace orvik {

using nlohmann::json;

namespace {

Reply capability_catalog(Invocation& in) {
  std::string base_url = in.args.string("baseUrl");
  std::string workspace = in.args.optional_string("workspace").value_or("");
  std::vector<std::string> origins = bridge_state(in.app).trusted_origins.get();
  auto key = require_identity(in.app, "capabilities_read");
  if (!key) return std::move(key).take_error();
  auto reply = cmdcenter_request(
      {*key, std::move(origins), base_url, "api/v1/capability-catalog", {{"workspace", workspace}}, std::nullopt, "GET"});
  if (!reply) return reply;
  write_audit(in.app, "api_summary",
              "capability_catalog 成功（bricks " + std::to_string(array_member_size(*reply, "bricks")) + "，sourceMode " +
                  string_member_or(*reply, "sourceMode", "?") + "）");
  return reply;
}

Reply capability_plan_preview(Invocation& in) {
  std::string base_url = in.args.string("baseUrl");
  std::string goal_text = in.args.string("goalText");
  std::string watermark = in.args.optional_string("catalogWatermark").value_or("");
  std::string goal(trim(goal_text));
  if (goal.empty() || goal.size() > 4000) return error_text(ErrorCode::ArgsInvalid, "goalText 需 1..4000 字符");
  json body = {{"catalogWatermark", watermark}, {"goalText", goal}};
  std::vector<std::string> origins = bridge_state(in.app).trusted_origins.get();
  auto key = require_identity(in.app, "capabilities_read");
  if (!key) return std::move(key).take_error();
  auto reply = cmdcenter_request(
      {*key, std::move(origins), base_url, "api/v1/capability-studio/plan-preview", {}, std::move(body), "POST"});
  if (!reply) return reply;
  bool preview_only = false;
  if (reply->is_object()) {
    auto it = reply->find("isPreviewOnly");
    preview_only = it != reply->end() && it->is_boolean() && it->get<bool>();
  }
  write_audit(in.app, "api_summary",
              std::string("plan_preview 成功（isPreviewOnly ") + (preview_only ? "true" : "false") + "，命中 " +
                  std::to_string(array_member_size(*reply, "steps")) + " 步）");
  return reply;
}

}  // namespace

std::vector<CommandSpec> capability_commands() {
  return {
      {"capability_catalog", CommandKind::Async, false, capability_catalog},
      {"capability_plan_preview", CommandKind::Async, false, capability_plan_preview},
  };
}

}  // namespace orvik
