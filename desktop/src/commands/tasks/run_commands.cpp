// run_detail, run_artifacts.
#include "contract/tasks_handlers.h"

#include "backend/backend_call.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "settings/audit.h"

namespace orvik {

using nlohmann::json;

namespace {

// The key and the URL come before the trust gate, which writes no line; a
// redirect has no text of its own.
constexpr backend::StatusRule kRunStatuses[] = {
    backend::success({200, 200}),
    backend::failure({401, 401}, ErrorCode::PermissionDenied, "HTTP 403（身份缺 scope 或被拒）"),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, "HTTP 403（身份缺 scope 或被拒）"),
    backend::failure({404, 404}, ErrorCode::ArgsInvalid, "run 不存在或跨租户（404）"),
};
// Run reads have a rule for 404 and none for redirects, so they keep their own family instead of
// using cmdcenter_request.
constexpr backend::Family kRunRead{.order = {backend::Step::Identity, backend::Step::Url, backend::Step::Gate},
                                   .identity = {"cmdcenter"},
                                   .limit_seconds = 15,
                                   .statuses = kRunStatuses};

// The shared road of both reads: `path` holds "{}" for the run key.
template <class Summary>
Reply read_run(App& app, const std::string& base_url, const std::string& tenant, const std::string& run_key,
               const char* path, Summary summary) {
  // The trimmed run key takes the place of "{}" in the path: " r1 " with the artifacts path asks
  // for api/v1/runs/r1/artifacts. The name "runKey" goes along with it as the segment's label, and
  // the tenant is sent as given.
  auto reply = backend::fetch_json(app, kRunRead,
                                   {.base_url = base_url,
                                    .path = path,
                                    .segment = backend::Segment{std::string(trim(run_key)), "runKey"},
                                    .query = {{"tenant_id", tenant}}});
  // `summary` runs only on a reply that arrived, so it can rely on having JSON, though not on its
  // shape. It receives the run key as the caller gave it, untrimmed.
  if (!reply) return reply;
  write_audit(app, "api_summary", summary(run_key, *reply));
  return reply;
}

}  // namespace

Reply handlers::run_detail(App& app, const contract::RunDetailArgs& args) {
  return read_run(app, args.base_url, args.tenant_id, args.run_key, "api/v1/runs/{}",
                  [](const std::string& run_key, const json& reply) {
                    // This stays in the audit line unless a string verdict is found.
                    std::string verdict = "无";
                    if (reply.is_object()) {
                      const json::json_pointer pointer("/verdict/verdict");
                      // The verdict sits one level down: {"verdict":{"verdict":"pass"}} yields
                      // "pass". contains has to come first because at throws when the path does
                      // not exist, and a non-string value keeps the default.
                      if (reply.contains(pointer) && reply.at(pointer).is_string())
                        verdict = reply.at(pointer).get<std::string>();
                    }
                    return "run_detail " + run_key + " → status " + string_member_or(reply, "status", "?") +
                           " verdict " + verdict;
                  });
}

Reply handlers::run_artifacts(App& app, const contract::RunArtifactsArgs& args) {
  return read_run(app, args.base_url, args.tenant_id, args.run_key, "api/v1/runs/{}/artifacts",
                  [](const std::string& run_key, const json& reply) {
                    // Here the verdict is a top-level member, `goal_verdict`, unlike the nested
                    // one in run_detail.
                    return "run_artifacts " + run_key + " → " + std::to_string(array_member_size(reply, "artifacts")) +
                           " 项（verdict " + string_member_or(reply, "goal_verdict", "无") + "）";
                  });
}

}  // namespace orvik
