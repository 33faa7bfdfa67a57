// interview_turn_stream posts one interview turn and hands its reply, an
// event stream, to a reader of its own; interview_turn_stream_abort stops
// a stream the page no longer wants.
#include "contract/interview_handlers.h"

#include "backend/backend_call.h"
#include "commands/interview/interview_family.h"
#include "commands/interview/turn_events.h"
#include "core/error_text.h"

namespace orvik {

namespace {

using backend::failure;

// A failed start writes no line; its body is read for the preview, and one
// that breaks off counts as empty.
constexpr backend::StatusRule kTurnStatuses[] = {
    backend::success({200, 299}, {"api_summary", "interview_turn_stream POST /turn/stream → 200"}),
    failure({400, 400}, ErrorCode::ArgsInvalid, "HTTP 400 {detail}"),
    failure({401, 401}, ErrorCode::PermissionDenied, "HTTP {status} {detail}"),
    failure({403, 403}, ErrorCode::PermissionDenied, "HTTP {status} {detail}"),
    failure({404, 404}, ErrorCode::NotFound, "{detail}"),
    failure({409, 409}, ErrorCode::Conflict, "{detail}"),
    failure({429, 429}, ErrorCode::RateLimited, "请求超限，请稍后再试"),
    failure(backend::kEveryStatus, ErrorCode::Offline, "HTTP {status} {detail}"),
};

constexpr backend::Family kTurnStream{
    .order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
    .identity = {"cmdcenter", backend::KeyMissing::Refuse, "未配置 cmdcenter 身份"},
    .limit_seconds = 150,
    .statuses = kTurnStatuses,
    .refused = {"authz", "interview_turn_stream origin 被拒绝（零请求）: {base}"},
    .detail = reply_detail,
    // Compared as written: any other spelling is taken for a service without
    // the stream, and the page falls back to the whole turn.
    .media_type =
        backend::MediaType{"text/event-stream",
                           {ErrorCode::Runtime, "非 SSE 响应 content-type={type}（旧版 orvik？回退整块 /turn）"},
                           backend::TypeCase::Matters},
    .appended = backend::AppendedRoute{kInterviewRoot, "url 非法: {reason}"}};

}  // namespace

Reply handlers::interview_turn_stream(App& app, const contract::InterviewTurnStreamArgs& args) {
  const nlohmann::json& body = args.body;
  bool once = args.once.value_or(false);
  if (!body.is_object()) return error_text(ErrorCode::ArgsInvalid, "body 需为对象");
  auto stream = backend::open(app, kTurnStream,
                              {.method = "POST",
                               .base_url = configured_api_base(app),
                               .path = std::string("/turn/stream?once=") + (once ? "1" : "0"),
                               .body = backend::Body::json(body),
                               .headers = {{"Accept", "text/event-stream"}}});
  if (!stream) return std::move(stream).take_error();
  return start_turn_reader(app, std::move(*stream));
}

Reply handlers::interview_turn_stream_abort(App& app, const contract::InterviewTurnStreamAbortArgs& args) {
  return turn_streams(app)->remove(args.handle);
}

}  // namespace orvik
