// interview_api and cao_api: one checked request of the page to the
// interview routes or the task-board routes, its reply as the result.
#include "contract/interview_handlers.h"

#include "commands/interview/interview_family.h"
#include "commands/interview/interview_path.h"
#include "commands/interview/reply_value.h"
#include "core/ascii_case.h"
#include "core/error_text.h"
#include "core/json_order.h"
#include "core/utf8.h"
#include "settings/audit.h"

namespace orvik {

namespace {

using backend::failure;
using backend::success;
using nlohmann::json;

// Shared by both status tables, so a 429 reads the same from either proxy.
constexpr std::string_view kRateLimited = "请求超限，请稍后再试";

// The two tables differ on purpose: the task board has no 400 and 409 rows.
constexpr backend::StatusRule kInterviewStatuses[] = {
    success({200, 299}, {"api_summary", "interview_api {subject} → {status}"}),
    backend::kRedirectRefused,
    failure({400, 400}, ErrorCode::ArgsInvalid, "HTTP 400 {detail}"),
    failure({401, 401}, ErrorCode::PermissionDenied, "HTTP {status} {detail}",
            {"authz", "interview_api {subject} → 鉴权失败 HTTP {status}"}),
    failure({403, 403}, ErrorCode::PermissionDenied, "HTTP {status} {detail}",
            {"authz", "interview_api {subject} → 鉴权失败 HTTP {status}"}),
    failure({404, 404}, ErrorCode::NotFound, "{detail}", {"api_summary", "interview_api {subject} → 404"}),
    failure({409, 409}, ErrorCode::Conflict, "{detail}"),
    failure({429, 429}, ErrorCode::RateLimited, kRateLimited),
    failure(backend::kEveryStatus, ErrorCode::Offline, "HTTP {status} {detail}",
            {"error", "interview_api {subject} 失败 HTTP {status}"}),
};

// A 400 or 409 from the task board is left to the last row: it becomes Offline with an "error"
// line, where the interview table answers ArgsInvalid or Conflict without one.
constexpr backend::StatusRule kTaskBoardStatuses[] = {
    success({200, 299}, {"api_summary", "cao_api {subject} → {status}"}),
    backend::kRedirectRefused,
    failure({401, 401}, ErrorCode::PermissionDenied, "HTTP {status} {detail}",
            {"authz", "cao_api {subject} → 鉴权失败 HTTP {status}"}),
    failure({403, 403}, ErrorCode::PermissionDenied, "HTTP {status} {detail}",
            {"authz", "cao_api {subject} → 鉴权失败 HTTP {status}"}),
    failure({404, 404}, ErrorCode::NotFound, "{detail}", {"api_summary", "cao_api {subject} → 404"}),
    failure({429, 429}, ErrorCode::RateLimited, kRateLimited),
    failure(backend::kEveryStatus, ErrorCode::Offline, "HTTP {status} {detail}",
            {"error", "cao_api {subject} 失败 HTTP {status}"}),
};

// The key goes along only when one is configured.
constexpr backend::Family proxy_family(std::span<const backend::StatusRule> statuses, std::string_view refused,
                                       std::string_view root) {
  // The family keeps views of the rows and texts it is given, so they must live as long as it
  // does; the constants and literals passed below last for the whole program.
  return {.order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
          .identity = {"cmdcenter", backend::KeyMissing::SendWithout},
          .limit_seconds = 30,
          .statuses = statuses,
          .refused = {"authz", refused},
          .detail = proxy_reply_detail,
          .broken_failure_body = backend::BrokenBody::Fails,
          .appended = backend::AppendedRoute{root, "url 非法: {reason}"}};
}

constexpr backend::Family kInterviewRequest =
    proxy_family(kInterviewStatuses, "interview_api origin 被拒绝（零请求）: {base}", kInterviewRoot);
// Differs from the interview family only in its status rows, the refusal line and the root that
// paths are appended to.
constexpr backend::Family kTaskBoardRequest =
    proxy_family(kTaskBoardStatuses, "cao_api origin 被拒绝（零请求）: {base}", kTaskBoardRoot);

// Compares upper-case names exactly, so the method has to go through normalised_method first.
bool known_method(std::string_view method) {
  return method == "GET" || method == "POST" || method == "PATCH" || method == "DELETE";
}

// " post " becomes "POST"; the result is used for the checks, the log subject and the request
// alike.
std::string normalised_method(std::string_view method) { return ascii_uppercase(trim(method)); }

// The shared last step of both handlers. It checks neither method nor path itself, so callers must
// have validated both.
Reply send(App& app, const backend::Family& family, std::string method, std::string path,
           std::optional<backend::Body> body) {
  // Built before the request, because method and path are moved away there. It fills "{subject}"
  // in the status lines, for example "GET /projects".
  std::string subject = method + " " + path;
  auto reply = backend::fetch(app, family,
                              {.method = std::move(method),
                               .base_url = configured_api_base(app),
                               .path = std::move(path),
                               .body = std::move(body),
                               .subject = std::move(subject)});
  if (!reply) return std::move(reply).take_error();
  // A successful reply with a blank body gives the page an empty object, not an empty string.
  return to_ordered_json(proxy_reply_value(reply->body));
}

}  // namespace

// Any of the four methods may go to any path that passes validation; unlike cao_api there is no
// list of permitted writes.
Reply handlers::interview_api(App& app, const contract::InterviewApiArgs& args) {
  const std::string& given_method = args.method;
  const std::string& path = args.path;
  const std::optional<json>& body = args.body;
  std::string method = normalised_method(given_method);
  // The refusal quotes the method as the page gave it, before trimming and upper-casing.
  if (!known_method(method))
    return error_text(ErrorCode::ArgsInvalid, "method 非法（仅 GET/POST/PATCH/DELETE，收到 " + given_method + "）");
  if (!validate_interview_path(path))
    return error_text(ErrorCode::ArgsInvalid, "path 非法（仅允许 /interview 端点族路径字符）");
  // A body that is present but holds JSON null is refused too, since null is no object.
  if (body && !body->is_object()) return error_text(ErrorCode::ArgsInvalid, "body 需为对象");
  std::optional<backend::Body> sent;
  // Without a body argument nothing is attached, even to a POST; with one, it is attached whatever
  // the method.
  if (body) sent = backend::Body::json(*body);
  return send(app, kInterviewRequest, std::move(method), path, std::move(sent));
}

Reply handlers::cao_api(App& app, const contract::CaoApiArgs& args) {
  const std::string& path = args.path;
  // Only an absent method means GET. An empty string stays empty after trimming and is refused
  // below.
  std::string method = normalised_method(args.method.value_or("GET"));
  const std::optional<json>& body = args.body;
  if (!known_method(method)) return error_text(ErrorCode::ArgsInvalid, "method 非法（收到 " + method + "）");
  if (!validate_interview_path(path))
    return error_text(ErrorCode::ArgsInvalid, "path 非法（仅允许 /cao 端点族路径字符）");
  // Reads need only a valid path, while every other method needs a row in PROJECT_WRITE_ROUTES.
  // "DELETE /projects/cao_0123456789/workers" passes; the same path with "?x=1" does not, and
  // PATCH is refused here on any path because no row names it.
  if (method != "GET" && !match_project_route(method, path)) {
    // The refusal returns before send, so no status row would record it; the line has to be
    // written here.
    write_audit(app, "authz", "cao_api " + method + " " + path + " → 写白名单拒绝");
    return error_text(ErrorCode::PermissionDenied, "该写端点不在白名单");
  }
  std::optional<backend::Body> sent;
  // A write without a body argument sends "{}", and a body given with GET is dropped. The method
  // is tested here before the next statement moves it away.
  if (method != "GET") sent = backend::Body::json(body.value_or(json::object()));
  return send(app, kTaskBoardRequest, std::move(method), path, std::move(sent));
}

}  // namespace orvik
