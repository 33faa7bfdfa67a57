/*
 * Checks one recording, wraps it in a multipart body and posts it to the interview service. The
 * handler refuses a bad media type, bad base64, an empty clip or an oversized one before it
 * reaches fetch, so none of these costs a request. The status table then decides which error text
 * or log line a reply gives, and a successful body is returned as JSON.
 */
#include "commands/interview/asr_upload.h"

#include "contract/interview_handlers.h"

#include <algorithm>

#include "backend/backend_call.h"
#include "commands/interview/interview_family.h"
#include "commands/interview/reply_value.h"
#include "core/base64.h"
#include "core/error_text.h"
#include "core/json_order.h"
#include "core/unicode_case.h"
#include "core/utf8.h"

namespace orvik {

namespace {

using backend::failure;

// No line on any status but a success and the catch-all; 3xx, 404 and 409
// are offline like any other.
constexpr backend::StatusRule kUploadStatuses[] = {
    backend::success({200, 299}, {"api_summary", "interview_asr webm → {status}"}),
    failure({400, 400}, ErrorCode::ArgsInvalid, "HTTP 400 {detail}"),
    failure({401, 401}, ErrorCode::PermissionDenied, "HTTP {status} {detail}"),
    failure({403, 403}, ErrorCode::PermissionDenied, "HTTP {status} {detail}"),
    failure({429, 429}, ErrorCode::RateLimited, "请求超限，请稍后再试"),
    failure(backend::kEveryStatus, ErrorCode::Offline, "HTTP {status} {detail}",
            {"error", "interview_asr 失败 HTTP {status}"}),
};

// An untrusted base is refused without a line.
constexpr backend::Family kUploadRequest{
    .order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
    .identity = {"cmdcenter", backend::KeyMissing::Refuse, "未配置 cmdcenter 身份"},
    .limit_seconds = 60,
    .statuses = kUploadStatuses,
    .detail = reply_detail,
    .broken_failure_body = backend::BrokenBody::Fails,
    .appended = backend::AppendedRoute{kInterviewRoot, "{reason}"}};

// "{b}" stands for the boundary and "{t}" for the media type; append_filled puts them in.
constexpr std::string_view kHead =
    "--{b}\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"speech.webm\"\n"
    "Content-Type: {t}\n"
    "\n";
constexpr std::string_view kTail =
    "\n--{b}\n"
    "Content-Disposition: form-data; name=\"model\"\n"
    "\n"
    "sensevoice\n"
    "--{b}--\n";
// Head and tail together stay under 200 bytes with the boundary and the longest listed type, so
// one allocation holds the whole body.
constexpr std::size_t kRoom = 512;

// Every "{" in the text must open a three-character placeholder. For "--{b}\n" open is 2: "--" and
// the boundary are appended, at becomes 5, and the next search finds nothing, so the rest is
// copied and the loop returns.
void append_filled(std::string& out, std::string_view text, std::string_view type) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t open = text.find('{', at);
    out.append(text.substr(at, open - at));
    if (open == std::string_view::npos) return;
    out.append(text[open + 1] == 'b' ? kAsrBoundary : type);
    at = open + 3;
  }
}

}  // namespace

std::string asr_multipart_body(std::string_view content_type, std::string_view recording) {
  std::string body;
  body.reserve(recording.size() + kRoom);
  append_filled(body, kHead, content_type);
  // The recording is appended as it is, outside append_filled, so a "{" byte in the audio is not
  // taken for a placeholder.
  body.append(recording);
  append_filled(body, kTail, content_type);
  return body;
}

Reply handlers::interview_asr(App& app, const contract::InterviewAsrArgs& args) {
  std::string audio_base64 = args.audio_base64;
  // " Audio/WebM " becomes "audio/webm" and passes, but a type with parameters, such as
  // "audio/webm;codecs=opus", equals no entry and is refused.
  std::string content_type = lower_case_full(trim(args.content_type));
  if (std::find(ASR_CONTENT_TYPES.begin(), ASR_CONTENT_TYPES.end(), content_type) == ASR_CONTENT_TYPES.end())
    return error_text(ErrorCode::ArgsInvalid, "不支持的录音格式 " + content_type + "（需 webm/ogg/m4a/wav）");
  auto decoded = base64_decode_explained(trim(audio_base64));
  if (auto* refused = std::get_if<Base64Refusal>(&decoded))
    return error_text(ErrorCode::ArgsInvalid, "audio_base64 非法: " + refused->reason);
  const std::string& recording = std::get<std::string>(decoded);
  if (recording.empty()) return error_text(ErrorCode::ArgsInvalid, "空录音");
  // The limit counts decoded bytes: 12582912 still passes, which is 16777216 characters of base64.
  if (recording.size() > kMaxRecordingBytes) return error_text(ErrorCode::ArgsInvalid, "录音超过 12MB 上限");

  auto reply = backend::fetch(app, kUploadRequest,
                              {.method = "POST",
                               .base_url = configured_api_base(app),
                               .path = "/asr",
                               .body = backend::Body{"multipart/form-data; boundary=" + std::string(kAsrBoundary),
                                                     asr_multipart_body(content_type, recording)}});
  if (!reply) return std::move(reply).take_error();
  // A successful reply that is not JSON is no error; its text becomes a JSON string.
  return to_ordered_json(reply_value(reply->body));
}

}  // namespace orvik
