#include "commands/tasks/run_commands.h"

#include "commands/backend/backend_exchange.h"
#include "commands/backend/backend_path.h"
#include "commands/backend/trust_gate.h"
#include "commands/settings/audit.h"
#include "commands/settings/identity.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "net/backend/api_url.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr std::uint64_t kLimitSeconds = 15;

Result<json> run_read_request(App& app, const std::string& key, const std::string& base_url, const std::string& url) {
  if (!base_url_trusted(app, base_url)) return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
  auto reply = exchange(backend_request("GET", url, key, std::nullopt), kLimitSeconds, only_success_body);
  if (!reply) return std::move(reply).take_error();
  switch (reply->status) {
    case 200: return json_body(*reply);
    case 401:
    case 403: return error_text(ErrorCode::PermissionDenied, "HTTP 403（身份缺 scope 或被拒）");
    case 404: return error_text(ErrorCode::ArgsInvalid, "run 不存在或跨租户（404）");
    default: return error_text(ErrorCode::Offline, "HTTP " + std::to_string(reply->status));
  }
}

// The shared road of both reads; `path_of` turns the encoded run key into the path.
template <class PathOf, class Summary>
Reply read_run(Invocation& in, PathOf path_of, Summary summary) {
  std::string base_url = in.args.string("baseUrl");
  std::string tenant = in.args.string("tenantId");
  std::string run_key = in.args.string("runKey");

  auto key = require_identity(in.app, "cmdcenter");
  if (!key) return std::move(key).take_error();
  auto segment = path_segment(trim(run_key), "runKey");
  if (!segment) return std::move(segment).take_error();
  auto url = backend::tenant_query_url(base_url, path_of(*segment));
  if (!url) return std::move(url).take_error();
  url = backend::append_query_pairs(*url, {{"tenant_id", tenant}});
  if (!url) return std::move(url).take_error();
  auto reply = run_read_request(in.app, *key, base_url, *url);
  if (!reply) return reply;
  write_audit(in.app, "api_summary", summary(run_key, *reply));
  return reply;
}

Reply run_detail(Invocation& in) {
  return read_run(
      in, [](const std::string& segment) { return "api/v1/runs/" + segment; },
      [](const std::string& run_key, const json& reply) {
        std::string verdict = "无";
        if (reply.is_object()) {
          const json::json_pointer pointer("/verdict/verdict");
          if (reply.contains(pointer) && reply.at(pointer).is_string()) verdict = reply.at(pointer).get<std::string>();
        }
        return "run_detail " + run_key + " → status " + string_member_or(reply, "status", "?") + " verdict " + verdict;
      });
}

Reply run_artifacts(Invocation& in) {
  return read_run(
      in, [](const std::string& segment) { return "api/v1/runs/" + segment + "/artifacts"; },
      [](const std::string& run_key, const json& reply) {
        return "run_artifacts " + run_key + " → " + std::to_string(array_member_size(reply, "artifacts")) +
               " 项（verdict " + string_member_or(reply, "goal_verdict", "无") + "）";
      });
}

}  // namespace

std::vector<CommandSpec> run_commands() {
  return {
      {"run_detail", CommandKind::Async, false, run_detail},
      {"run_artifacts", CommandKind::Async, false, run_artifacts},
  };
}

}  // namespace orvik
