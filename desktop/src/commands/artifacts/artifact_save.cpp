// artifact_save: the user picks a file, the artifact is downloaded, and it is
// written only when its bytes have the digest they are meant to have.
#include <exception>

#include "app/app.h"
#include "app/pick_save_path.h"
#include "commands/artifacts/artifact_request.h"
#include "commands/artifacts/verified_write.h"
#include "contract/artifacts_handlers.h"
#include "core/error_text.h"
#include "core/sha256.h"
#include "core/utf8.h"
#include "net/http/header_check.h"
#include "runtime/blocking_call.h"
#include "settings/audit.h"

namespace orvik::artifacts {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Unlike artifact_content, a 409 here has a fixed text, so the reply body is not searched for a
// reason or digests.
constexpr backend::StatusRule kSaveStatuses[] = {
    backend::success({200, 200}),
    backend::failure({401, 401}, ErrorCode::PermissionDenied, kArtifactRefused),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, kArtifactRefused),
    backend::failure({404, 404}, ErrorCode::ArgsInvalid, "产物不存在或已下线"),
    backend::failure({409, 409}, ErrorCode::ArtifactChanged,
                     "产物自记录后已变化——默认拒绝冒充原交付；如确需当前字节请显式选择另存已变化内容"),
};
constexpr backend::Family kSaveRequest =
    artifact_request(kSaveStatuses, 60, "artifact_save origin 被拒绝（零请求）: {base}", "产物超过 10MiB 受限保存上限");
// These labels name the digest a save was checked against, in the error text and in the audit
// line.
constexpr const char* kRecorded = "recorded(记录字节)";
constexpr const char* kChanged = "changed(当前字节)";

using PickResult = Result<std::optional<fs::path>>;

// The save dialog as one blocking-pool task; this worker waits for it.
PickResult pick_on_blocking_pool(App& app, std::string title, std::string suggested_name) {
  // The lambda borrows all three arguments by reference, which works because this call does not
  // return before the task is done. An exception from the task becomes a Runtime error here, so
  // the handler deals with results only.
  try {
    return run_blocking(app.runtime(),
                        [&app, &title, &suggested_name] { return pick_save_path(app, title, suggested_name); });
  } catch (const std::exception& e) {
    return error_text(ErrorCode::Runtime, std::string("保存对话框任务失败: ") + e.what());
  }
}

// The digest the download must match, and the label telling where that digest came from.
struct Basis {
  std::string expected;
  const char* label;
};

// Picks one digest and never falls back to the other. With accept_changed the server's current
// digest counts and the recorded one is ignored; without it the recorded one counts, whatever the
// server reports. If the chosen digest is absent, the save is refused, since there would be
// nothing to check the bytes against.
Result<Basis> digest_basis(bool accept_changed, const std::optional<std::string>& recorded,
                           const std::string& current) {
  if (accept_changed) {
    if (trim(current).empty())
      return error_text(ErrorCode::Integrity, "changed 另存但服务端未回传当前摘要——拒存（不默认 intact）");
    return Basis{current, kChanged};
  }
  if (!recorded)
    return error_text(ErrorCode::Integrity, "服务端清单缺 recorded_sha256（元数据缺失）——拒存（不默认 intact）");
  return Basis{*recorded, kRecorded};
}

}  // namespace

}  // namespace orvik::artifacts

namespace orvik {

using namespace artifacts;

Reply handlers::artifact_save(App& app, const contract::ArtifactSaveArgs& args) {
  ArtifactQuery query{args.base_url, args.tenant_id, args.run_key, args.artifact_id};
  const std::string& suggested_name = args.suggested_name;
  std::optional<std::string> recorded = args.expected_recorded_sha256;
  query.accept_changed = args.accept_changed.value_or(false);

  // The gate comes before the dialog: an untrusted base shows none.
  if (Status trusted = backend::gate(app, kSaveRequest, query.base_url); !trusted.ok())
    return std::move(trusted).take_error();
  std::string title = "保存产物 " + query.artifact_id + "（来自 run ";
  title += std::string(utf8_prefix(query.run_key, 28).text) + "）";
  auto picked = pick_on_blocking_pool(app, std::move(title), suggested_name);
  if (!picked.ok()) return std::move(picked).take_error();
  // The outer result is fine but holds no path: the user cancelled. This is a normal reply with a
  // null path, not an error, and it returns before anything is fetched.
  if (!*picked) {
    write_audit(app, "api_summary", "artifact_save " + query.artifact_id + ": 用户取消（未创建文件、未下载）");
    return json{{"path", nullptr}, {"result", "cancelled"}};
  }
  const fs::path& target = **picked;

  // Must be declared before the fetch and outlive it, because the callback updates it by
  // reference.
  Sha256 hash;  // taken while the body arrives, so the bytes are read once
  auto reply =
      backend::fetch(app, kSaveRequest, artifact_call(query), [&hash](std::string_view piece) { hash.update(piece); });
  if (!reply.ok()) return std::move(reply).take_error();
  std::string integrity = http::visible_header(reply->head, "X-Integrity").value_or("unknown");
  std::string current = http::visible_header(reply->head, "X-Current-Sha256").value_or("");
  const std::string& body = reply->body;

  // Can only be settled after the download, as the current digest arrives in the reply's headers.
  // Nothing has been written to the target at this point, so a refusal leaves an existing file as
  // it was.
  auto basis = digest_basis(query.accept_changed, recorded, current);
  if (!basis.ok()) return std::move(basis).take_error();
  // Checks the form of the expected digest before any file work; the label in the error tells
  // which of the two digests was malformed.
  auto expected = check_sha256_hex(basis->expected);
  if (!expected.ok()) return fail(expected.error() + "（基准=" + basis->label + "）");

  // Receives the digest of the received bytes next to the expected one, so the body is not hashed
  // again here.
  auto saved = save_artifact_file(target, HashedBytes{body, hash.hex()}, *expected, basis->label);
  if (!saved.ok()) return std::move(saved).take_error();
  json result = std::move(*saved);
  result["integrity"] = integrity;
  // Written after the save has succeeded. The line reads "path" and "saved_sha256" as strings, so
  // the JSON from save_artifact_file must hold both.
  write_audit(app, "api_summary",
              "artifact_save " + query.artifact_id + " (run " + query.run_key + ") saved → " +
                  result["path"].get<std::string>() + " (" + std::to_string(body.size()) + "B sha256=" +
                  result["saved_sha256"].get<std::string>().substr(0, 12) + "… 校验基准=" + basis->label + ")");
  return result;
}

}  // namespace orvik
