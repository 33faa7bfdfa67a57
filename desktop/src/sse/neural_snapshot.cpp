/*
 * Fetches a tenant's snapshot with one GET and returns the parsed body. Tenant, origin and
 * identity are checked before the request is built, so a refused call never reaches the backend.
 * The reply's status is then sorted into permission and offline errors, and the body is parsed
 * only for a 200.
 */
#include "sse/neural_snapshot.h"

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

namespace {

constexpr std::uint64_t kSnapshotLimitSeconds = 10;

}  // namespace

Reply neural_get_snapshot(Invocation& in) {
  std::string base_url = in.args.string("baseUrl");
  std::string tenant = in.args.string("tenantId");
  if (trim(tenant).empty()) return error_text(ErrorCode::ArgsInvalid, "tenant_id 必填");
  if (!base_url_trusted(in.app, base_url)) {
    write_audit(in.app, "authz", "neural_get_snapshot origin 被拒绝: " + audit_base_url(base_url));
    return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
  }
  auto key = require_identity(in.app, "cmdcenter");
  if (!key) return std::move(key).take_error();
  auto url = backend::build_api_url(base_url, "api/v1/neural/snapshot", tenant);
  if (!url) return std::move(url).take_error();
  auto reply = exchange(backend_request("GET", *url, *key, std::nullopt), kSnapshotLimitSeconds, only_success_body);
  if (!reply) return std::move(reply).take_error();
  const std::string status_text = std::to_string(reply->status);
  // A redirect ends the call here; its target is not asked, as it could be another origin.
  if (reply->status >= 300 && reply->status <= 399)
    return error_text(ErrorCode::PermissionDenied, "服务端要求重定向（宿主禁止跨 origin 转发）");
  if (reply->status == 401 || reply->status == 403) {
    write_audit(in.app, "authz", "neural_get_snapshot 鉴权失败（401/403）");
    return error_text(ErrorCode::PermissionDenied, "HTTP " + status_text);
  }
  // Whatever is neither a redirect nor refused access ends as Offline: a 500, but also a 204,
  // since only a 200 is taken to carry a snapshot.
  if (reply->status != 200) {
    write_audit(in.app, "error", "neural_get_snapshot 失败 HTTP " + status_text + "（前端将有界退避重试）");
    return error_text(ErrorCode::Offline, "HTTP " + status_text);
  }
  // A 200 can still fail on its body; the error is then returned and no success is audited.
  auto snapshot = json_body(*reply);
  if (!snapshot) return std::move(snapshot).take_error();
  // The audit gets the number of nodes, not their content.
  write_audit(in.app, "api_summary", "neural_get_snapshot 成功（节点 " + std::to_string(array_member_size(*snapshot, "nodes")) + "）");
  return std::move(snapshot).value();
}

}  // namespace orvik
