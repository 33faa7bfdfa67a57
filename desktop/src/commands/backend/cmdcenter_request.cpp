/*
 * Runs one call in a fixed order: key and origin checks, URL building, the exchange, then a
 * mapping from status to error text or JSON. The checks come first so that the key is never sent
 * to an origin outside the call's trusted list.
 */
#include "commands/backend/cmdcenter_request.h"

#include "commands/backend/backend_exchange.h"
#include "commands/settings/trusted_origin.h"
#include "core/error_text.h"
#include "net/backend/api_url.h"

namespace orvik {

namespace {
constexpr std::uint64_t kLimitSeconds = 15;
}

Result<nlohmann::json> cmdcenter_request(const CmdcenterCall& call) {
  if (call.key.empty()) return error_text(ErrorCode::PermissionDenied, "未配置测试身份（ORVIK_DESKTOP_TEST_KEY）");
  if (!is_trusted_origin(call.base_url, call.trusted_origins))
    return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
  auto url = backend::tenant_query_url(call.base_url, call.path);
  if (!url) return std::move(url).take_error();
  if (!call.query.empty()) {
    url = backend::append_query_pairs(*url, call.query);
    if (!url) return std::move(url).take_error();
  }
  auto reply = exchange(backend_request(call.method, *url, call.key, call.body), kLimitSeconds, only_success_body);
  if (!reply) return std::move(reply).take_error();
  // For any status but 200 the body was left unread, so the code alone picks the error text.
  long status = reply->status;
  if (status >= 300 && status <= 399)
    return error_text(ErrorCode::PermissionDenied, "服务端要求重定向（宿主禁止跨 origin 转发）");
  if (status == 401 || status == 403)
    return error_text(ErrorCode::PermissionDenied, "HTTP 403（身份缺所需 scope 或被拒）");
  // Other 2xx codes, such as 204, end here as well.
  if (status != 200) return error_text(ErrorCode::Offline, "HTTP " + std::to_string(status));
  return json_body(*reply);
}

}  // namespace orvik
