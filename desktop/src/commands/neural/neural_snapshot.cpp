// neural_get_snapshot: the command center's current neural picture of one
// tenant, passed on unchanged.
#include "contract/neural_handlers.h"

#include "backend/backend_call.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/utf8.h"
#include "settings/audit.h"

namespace orvik {

namespace {

// Just 200 counts as success, so a 204 falls to the last rule and is reported as Offline with
// "HTTP 204". Keep the catch-all last, as it overlaps the rows above it. 401 and 403 are audited
// as "authz", the remaining failures as "error".
constexpr backend::StatusRule kSnapshotStatuses[] = {
    backend::success({200, 200}),
    backend::kRedirectRefused,
    backend::failure({401, 401}, ErrorCode::PermissionDenied, "HTTP {status}",
                     {"authz", "neural_get_snapshot 鉴权失败（401/403）"}),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, "HTTP {status}",
                     {"authz", "neural_get_snapshot 鉴权失败（401/403）"}),
    backend::failure(backend::kEveryStatus, ErrorCode::Offline, "HTTP {status}",
                     {"error", "neural_get_snapshot 失败 HTTP {status}（前端将有界退避重试）"}),
};
// The gate stands ahead of the identity step, so a refused base URL is turned away before the key
// matters.
constexpr backend::Family kSnapshotRequest{.order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
                                           .identity = {"cmdcenter"},
                                           .limit_seconds = 10,
                                           .statuses = kSnapshotStatuses,
                                           .refused = {"authz", "neural_get_snapshot origin 被拒绝: {base}"}};

}  // namespace

Reply handlers::neural_get_snapshot(App& app, const contract::NeuralGetSnapshotArgs& args) {
  const std::string& base_url = args.base_url;
  const std::string& tenant = args.tenant_id;
  // Trimming serves this test alone: a tenant of blanks is refused before any request, while one
  // such as " a " is sent on with its blanks.
  if (trim(tenant).empty()) return error_text(ErrorCode::ArgsInvalid, "tenant_id 必填");
  auto snapshot =
      backend::fetch_json(app, kSnapshotRequest,
                          {.base_url = base_url, .path = "api/v1/neural/snapshot", .query = {{"tenant_id", tenant}}});
  if (!snapshot) return std::move(snapshot).take_error();
  // The node count is for the audit line only and must be read before the snapshot is moved out
  // below.
  write_audit(app, "api_summary",
              "neural_get_snapshot 成功（节点 " + std::to_string(array_member_size(*snapshot, "nodes")) + "）");
  return std::move(snapshot).value();
}

}  // namespace orvik
