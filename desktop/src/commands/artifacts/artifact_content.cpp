// artifact_content: one artifact's bytes for the page to show, with the
// digest of what arrived and what the server says about it.
#include "contract/artifacts_handlers.h"
#include "commands/artifacts/artifact_request.h"
#include "core/base64.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/json_read.h"
#include "core/sha256.h"
#include "core/utf8.h"
#include "net/http/header_check.h"
#include "settings/audit.h"

namespace orvik::artifacts {

namespace {

using nlohmann::json;

// A conflict reply is only read for its reason; anything longer is no reason.
constexpr std::size_t kConflictBodyCap = 64 * 1024;

// The string at `pointer`, else the top-level member `key` when that one is
// a string; `fall_back_only_if_missing` stops at a non-string found at the
// pointer.
std::string string_member(const json& body, const char* pointer, const char* key, bool fall_back_only_if_missing) {
  const json* found = nullptr;
  // at() throws when the path does not resolve, for instance when "detail" is missing or is plain
  // text. The catch leaves `found` null, which leads to the top-level lookup below.
  try {
    found = &body.at(json::json_pointer(pointer));
  } catch (const json::exception&) {
  }
  if (found != nullptr) {
    if (found->is_string()) return found->get<std::string>();
    // The two modes differ only here: with {"detail": {"reason": 5}, "reason": "x"} a false flag
    // goes on to "x", while true gives an empty string.
    if (fall_back_only_if_missing) return "";
  }
  return string_member_or(body, key, "");
}

// A body that is not JSON, or not an object, is replaced by an empty object, so it ends as the
// plain "HTTP 409" conflict instead of a parse error. Only the reason "artifact_changed" produces
// ArtifactChanged, with both digests cut by utf8_prefix at 12 to keep the message short.
ErrorText conflict(std::string_view text) {
  auto read = read_json(text);
  json body = read && read->is_object() ? std::move(*read) : json::object();
  if (string_member(body, "/detail/reason", "reason", false) != "artifact_changed")
    return error_text(ErrorCode::Conflict, "HTTP 409");
  std::string recorded = string_member(body, "/detail/recorded_sha256", "recorded_sha256", true);
  std::string current = string_member(body, "/detail/current_sha256", "current_sha256", true);
  std::string detail = "产物自记录后已变化 recorded=" + std::string(utf8_prefix(recorded, 12).text);
  detail += " current=" + std::string(utf8_prefix(current, 12).text);
  detail += " 默认拒绝冒充原交付; 如确需当前字节请在界面显式选择另存已变化内容";
  return error_text(ErrorCode::ArtifactChanged, detail);
}

// 409 is the one status whose text depends on the reply body, through conflict(); the other
// failures have fixed texts.
constexpr backend::StatusRule kContentStatuses[] = {
    backend::success({200, 200}),
    backend::failure({401, 401}, ErrorCode::PermissionDenied, kArtifactRefused),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, kArtifactRefused),
    backend::failure({404, 404}, ErrorCode::ArgsInvalid, "产物不存在（artifact_id 与 run 绑定核验失败或已下线）"),
    backend::failure_from_body({409, 409}, conflict),
};
constexpr backend::Family kContentRequest =
    artifact_request(kContentStatuses, 30, "artifact_content origin 被拒绝（零请求）: {base}",
                     "产物超过 10MiB 受限查看上限", kConflictBodyCap);

}  // namespace

}  // namespace orvik::artifacts

namespace orvik {

using namespace artifacts;

Reply handlers::artifact_content(App& app, const contract::ArtifactContentArgs& args) {
  // An omitted accept_changed counts as false and is sent as "0", so accepting changed bytes takes
  // an explicit true.
  ArtifactQuery query{args.base_url, args.tenant_id, args.run_key, args.artifact_id,
                      args.accept_changed.value_or(false)};
  auto reply = backend::fetch(app, kContentRequest, artifact_call(query));
  if (!reply.ok()) return std::move(reply).take_error();
  const http::ResponseHead& head = reply->head;
  std::string integrity = http::visible_header(head, "X-Integrity").value_or("intact");
  std::string current = http::visible_header(head, "X-Current-Sha256").value_or("");
  std::string mime = http::visible_header(head, "Content-Type").value_or("application/octet-stream");
  std::string disposition = http::visible_header(head, "Content-Disposition").value_or("");
  const std::string& body = reply->body;

  // sha256 is computed here from the bytes received, while server_current_sha256 is the header's
  // text; the two are returned side by side without being compared. size counts the raw bytes, not
  // the base64 text: 3 bytes give size 3 and 4 characters in data_b64.
  json result = {
      {"data_b64", base64_encode(body)},  {"disposition", disposition}, {"integrity", integrity}, {"mime", mime},
      {"server_current_sha256", current}, {"sha256", sha256_hex(body)}, {"size", body.size()}};
  // Reached only after a successful fetch; a failed one has already returned its error without
  // this line.
  write_audit(app, "api_summary",
              "artifact_content " + query.artifact_id + " (run " + query.run_key + ") " + std::to_string(body.size()) +
                  " bytes " + mime + " integrity=" + integrity);
  return result;
}

}  // namespace orvik
