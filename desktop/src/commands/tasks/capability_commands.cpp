// capability_catalog, capability_plan_preview.
#include "contract/tasks_handlers.h"

#include "commands/tasks/cmdcenter_request.h"
#include "contract/texts.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "settings/audit.h"

namespace orvik {

using nlohmann::json;

namespace {

// Both commands use the key for this purpose, not the "cmdcenter" one of the task commands. No
// failure line is given, so the family's `failed` stays at its default.
constexpr backend::Family kCapabilityRequest = cmdcenter_request("capabilities_read");

}  // namespace

Reply handlers::capability_catalog(App& app, const contract::CapabilityCatalogArgs& args) {
  const std::string& base_url = args.base_url;
  // An absent workspace becomes an empty value; the query pair is listed either way.
  std::string workspace = args.workspace.value_or("");
  auto reply = backend::fetch_json(
      app, kCapabilityRequest,
      {.base_url = base_url, .path = "api/v1/capability-catalog", .query = {{"workspace", workspace}}});
  if (!reply) return reply;
  // The reply is returned unchanged; only the size of `bricks` and the source mode go into the
  // audit, with "?" when the mode is missing.
  write_audit(app, "api_summary",
              "capability_catalog 成功（bricks " + std::to_string(array_member_size(*reply, "bricks")) +
                  "，sourceMode " + string_member_or(*reply, "sourceMode", "?") + "）");
  return reply;
}

Reply handlers::capability_plan_preview(App& app, const contract::CapabilityPlanPreviewArgs& args) {
  const std::string& base_url = args.base_url;
  const std::string& goal_text = args.goal_text;
  std::string watermark = args.catalog_watermark.value_or("");
  // The trimmed goal is both what the 4000-byte limit measures and what is sent.
  std::string goal(trim(goal_text));
  if (goal.empty() || goal.size() > 4000) return error_text(ErrorCode::ArgsInvalid, texts::kGoalTextLength);
  // A caller without a catalog watermark sends an empty string, so the body has the same two
  // members each time.
  json body = {{"catalogWatermark", watermark}, {"goalText", goal}};
  auto reply = backend::fetch_json(app, kCapabilityRequest,
                                   {.method = "POST",
                                    .base_url = base_url,
                                    .path = "api/v1/capability-studio/plan-preview",
                                    .body = backend::Body::json(body)});
  if (!reply) return reply;
  // Only a JSON true counts. A missing member, or the string "true", is audited as false; the type
  // test also keeps get<bool> from throwing.
  bool preview_only = false;
  if (reply->is_object()) {
    auto it = reply->find("isPreviewOnly");
    preview_only = it != reply->end() && it->is_boolean() && it->get<bool>();
  }
  write_audit(app, "api_summary",
              std::string("plan_preview 成功（isPreviewOnly ") + (preview_only ? "true" : "false") + "，命中 " +
                  std::to_string(array_member_size(*reply, "steps")) + " 步）");
  return reply;
}

}  // namespace orvik
