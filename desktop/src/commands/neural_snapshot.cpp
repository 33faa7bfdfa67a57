/*
 * Fetches one tenant's snapshot from the backend and returns the parsed JSON unchanged. The checks
 * run from cheap to costly: tenant, trust in the base URL, key, URL, client, and only then the
 * request. Each step returns its own error at once, so later steps can rely on the earlier
 * results.
 */
#include "commands/neural_snapshot.h"

#include <limits>

#include "commands/audit.h"
#include "commands/backend_path.h"
#include "commands/identity.h"
#include "commands/trust_gate.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "core/utf8.h"
#include "net/backend/api_url.h"
#include "net/http/http_client.h"

namespace orvik {

namespace {

using nlohmann::json;

constexpr std::uint64_t kSnapshotLimitSeconds = 10;

// Anything but an object with a "nodes" array counts as 0, so an odd snapshot is still returned
// and merely audited with no nodes.
std::size_t node_count(const json& snapshot) {
  if (!snapshot.is_object()) return 0;
  auto nodes = snapshot.find("nodes");
  return nodes != snapshot.end() && nodes->is_array() ? nodes->size() : 0;
}

}  // namespace

Reply neural_get_snapshot(Invocation& in) {
  std::string base_url = in.args.string("baseUrl");
  std::string tenant = in.args.string("tenantId");
  if (trim(tenant).empty()) return error_text(ErrorCode::ArgsInvalid, "tenant_id 必填");
  // Keep this ahead of the key lookup and the request, so the key is never sent to a base URL that
  // fails the check.
  if (!base_url_trusted(in.app, base_url)) {
    write_audit(in.app, "authz", "neural_get_snapshot origin 被拒绝: " + audit_base_url(base_url));
    return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
  }
  auto key = require_identity(in.app, "cmdcenter");
  if (!key) return std::move(key).take_error();
  auto url = backend::build_api_url(base_url, "api/v1/neural/snapshot", tenant);
  if (!url) return std::move(url).take_error();
  auto client = http::Client::build(kSnapshotLimitSeconds);
  if (!client) return std::move(client).take_error();

  auto opened = client->open({"GET", *url, {{"X-API-Key", *key}}, std::nullopt});
  // A failure to open the exchange is Offline, while one that breaks off in the body further down
  // is Runtime.
  if (auto* failed = std::get_if<http::TransportError>(&opened)) return error_text(ErrorCode::Offline, failed->message);
  // The reference points into `opened`, which must stay alive and unchanged until the body is
  // read.
  auto& exchange = std::get<std::unique_ptr<http::Exchange>>(opened);
  long status = exchange->head().status;
  std::string status_text = std::to_string(status);
  // Redirects are tested before the general case below, which would otherwise report a 302 as
  // Offline.
  if (status >= 300 && status <= 399)
    return error_text(ErrorCode::PermissionDenied, "服务端要求重定向（宿主禁止跨 origin 转发）");
  if (status == 401 || status == 403) {
    write_audit(in.app, "authz", "neural_get_snapshot 鉴权失败（401/403）");
    return error_text(ErrorCode::PermissionDenied, "HTTP " + status_text);
  }
  // Other successful codes land here too: a 204 is answered as Offline with "HTTP 204".
  if (status != 200) {
    write_audit(in.app, "error", "neural_get_snapshot 失败 HTTP " + status_text + "（前端将有界退避重试）");
    return error_text(ErrorCode::Offline, "HTTP " + status_text);
  }

  // No size cap of its own: the 10 s limit bounds the body.
  auto body = http::read_body(*exchange, std::numeric_limits<std::size_t>::max());
  if (auto* failed = std::get_if<http::TransportError>(&body)) return error_text(ErrorCode::Runtime, failed->message);
  auto snapshot = read_json(std::get<std::string>(body));
  if (!snapshot) return error_text(ErrorCode::Runtime, "error decoding response body: " + snapshot.error());
  // Count the nodes before the move on the next line empties the snapshot.
  write_audit(in.app, "api_summary", "neural_get_snapshot 成功（节点 " + std::to_string(node_count(*snapshot)) + "）");
  return std::move(snapshot).value();
}

}  // namespace orvik
