/*
 * Opens a tenant's event stream and turns it into a subscription. Tenant, origin and identity are
 * checked in that order before the stream is requested, so no key is looked up for an origin that
 * is not trusted. Only a stream whose status and content type were accepted reaches
 * start_subscription; a failed attempt therefore leaves the window's older subscription running.
 */
#include "sse/neural_connect.h"

#include "app/app.h"
#include "commands/backend/trust_gate.h"
#include "commands/settings/audit.h"
#include "commands/settings/identity.h"
#include "core/ascii_case.h"
#include "core/error_text.h"
#include "core/utf8.h"
#include "net/backend/api_url.h"
#include "net/http/header_check.h"
#include "net/http/http_client.h"
#include "sse/subscription_start.h"

namespace orvik {

namespace {

using nlohmann::json;

constexpr std::uint64_t kStreamLimitSeconds = 600;
constexpr std::string_view kEventStreamType = "text/event-stream";

struct ConnectRequest {
  std::string base_url;
  std::string tenant;
  std::optional<std::string> last_event_id;
  std::optional<std::string> stream_version;
};

// The reply's content type as judged: empty when missing or not printable.
std::string judged_content_type(const http::ResponseHead& head) {
  // Media types are case-insensitive, so "Text/Event-Stream" has to match the lowercase constant.
  return ascii_lowercase(http::visible_header(head, "Content-Type").value_or(""));
}

// An accepted stream: status 200 and an event-stream content type.
Result<std::unique_ptr<http::Exchange>> open_stream(const ConnectRequest& req, const std::string& key) {
  auto url = backend::build_api_url(req.base_url, "api/v1/neural/events", req.tenant);
  if (!url) return std::move(url).take_error();
  // Only the exact value "3" adds the parameter; another version is ignored without an error. The
  // "&" needs a URL that already has a query.
  if (req.stream_version == "3") *url += "&v=3";
  auto client = http::Client::build(kStreamLimitSeconds);
  if (!client) return std::move(client).take_error();
  http::Request request{"GET", *url, {{"X-API-Key", key}}, std::nullopt};
  // The same id becomes the reader's first cursor, so frames without an id of their own still
  // report where the stream resumed.
  if (req.last_event_id) request.headers.push_back({"Last-Event-ID", *req.last_event_id});
  auto opened = client->open(request);
  if (auto* failed = std::get_if<http::TransportError>(&opened)) return error_text(ErrorCode::Offline, failed->message);
  auto exchange = std::get<std::unique_ptr<http::Exchange>>(std::move(opened));
  long status = exchange->head().status;
  // The narrower cases come first: 302 and 403 become PermissionDenied, while 500, or a 204 that
  // carries no stream, falls through to Offline.
  if (status >= 300 && status <= 399)
    return error_text(ErrorCode::PermissionDenied, "服务端要求重定向（宿主禁止跨 origin 转发）");
  if (status == 401 || status == 403) return error_text(ErrorCode::PermissionDenied, "HTTP " + std::to_string(status));
  if (status != 200) return error_text(ErrorCode::Offline, "HTTP " + std::to_string(status));
  std::string type = judged_content_type(exchange->head());
  // A prefix match, since parameters may follow: "text/event-stream; charset=utf-8" passes,
  // "application/json" and an empty type do not.
  if (type.rfind(kEventStreamType, 0) != 0)
    return error_text(ErrorCode::Offline, "内容类型非 text/event-stream（" + type + "）");
  return exchange;
}

}  // namespace

Reply neural_connect_events(Invocation& in) {
  ConnectRequest req{in.args.string("baseUrl"), in.args.string("tenantId"), in.args.optional_string("lastEventId"),
                     in.args.optional_string("streamVersion")};
  // Trimmed for this test alone. The tenant goes on as passed, and the registry compares it
  // exactly, so "a" and "a " count as two tenants.
  if (trim(req.tenant).empty()) return error_text(ErrorCode::ArgsInvalid, "tenant_id 必填");
  if (!base_url_trusted(in.app, req.base_url)) return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
  auto key = require_identity(in.app, "cmdcenter");
  if (!key) return std::move(key).take_error();

  auto stream = open_stream(req, *key);
  if (!stream) {
    write_audit(in.app, "error", "SSE 订阅失败: " + stream.error());
    return std::move(stream).take_error();
  }
  // The reader may emit frames before the page has received the handle returned below; the replay
  // command hands those over afterwards.
  std::string handle = start_subscription(in.app, in.window, req.tenant, req.last_event_id, std::move(*stream));
  write_audit(in.app, "api_summary", "SSE 订阅建立（" + handle + "）");
  return json{{"handleId", handle}, {"wired", true}};
}

}  // namespace orvik
