// neural_connect_events: opens the backend's neural event stream for one
// tenant, replaces the caller's older subscription of that tenant, and
// starts the stream's reader.
#include "contract/neural_handlers.h"

#include "backend/backend_call.h"
#include "commands/neural/subscription_start.h"
#include "core/error_text.h"
#include "core/utf8.h"
#include "settings/audit.h"

namespace orvik {

namespace {

using nlohmann::json;

// Every failure once the request is being formed is audited; the trust gate
// and the key refuse silently.
constexpr backend::StatusRule kStreamStatuses[] = {
    backend::success({200, 200}),
    backend::kRedirectRefused,
    backend::failure({401, 401}, ErrorCode::PermissionDenied, "HTTP {status}"),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, "HTTP {status}"),
};
constexpr backend::Family kEventStream{
    .order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
    .identity = {"cmdcenter"},
    .limit_seconds = 600,
    .statuses = kStreamStatuses,
    .failed = {"error", "SSE 订阅失败: {error}"},
    .failed_from = backend::Step::Url,
    .media_type =
        backend::MediaType{"text/event-stream", {ErrorCode::Offline, "内容类型非 text/event-stream（{type}）"}}};

}  // namespace

Reply handlers::neural_connect_events(App& app, const std::string& window,
                                      const contract::NeuralConnectEventsArgs& args) {
  const std::string& base_url = args.base_url;
  const std::string& tenant = args.tenant_id;
  const std::optional<std::string>& last_event_id = args.last_event_id;
  const std::optional<std::string>& stream_version = args.stream_version;
  if (trim(tenant).empty()) return error_text(ErrorCode::ArgsInvalid, "tenant_id 必填");

  backend::Call call{.base_url = base_url, .path = "api/v1/neural/events", .query = {{"tenant_id", tenant}}};
  if (stream_version == "3") call.query.emplace_back("v", "3");
  if (last_event_id) call.headers.push_back({"Last-Event-ID", *last_event_id});
  auto stream = backend::open(app, kEventStream, call);
  if (!stream) return std::move(stream).take_error();
  std::string handle = start_subscription(app, window, tenant, last_event_id, std::move(*stream));
  write_audit(app, "api_summary", "SSE 订阅建立（" + handle + "）");
  return json{{"handleId", handle}, {"wired", true}};
}

}  // namespace orvik
