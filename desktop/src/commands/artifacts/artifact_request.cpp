#include "commands/artifacts/artifact_request.h"

#include "app/app.h"
#include "commands/backend/backend_path.h"
#include "commands/backend/trust_gate.h"
#include "commands/settings/audit.h"
#include "commands/settings/identity.h"
#include "core/error_text.h"
#include "core/utf8.h"
#include "net/backend/api_url.h"

namespace orvik::artifacts {

namespace {

Result<std::string> artifact_content_url(const ArtifactQuery& query) {
  auto segment = path_segment(trim(query.artifact_id), "artifact_id");
  if (!segment.ok()) return std::move(segment).take_error();
  auto url = backend::tenant_query_url(query.base_url, "api/v1/artifacts/" + *segment + "/content");
  if (!url.ok()) return url;
  return backend::append_query_pairs(*url, {{"run_key", std::string(trim(query.run_key))},
                                            {"tenant_id", query.tenant_id},
                                            {"accept_changed", query.accept_changed ? "1" : "0"}});
}

}  // namespace

Status trust_gate(App& app, std::string_view command, std::string_view base_url) {
  if (base_url_trusted(app, base_url)) return done();
  write_audit(app, "authz", std::string(command) + " origin 被拒绝（零请求）: " + audit_base_url(base_url));
  return error_text(ErrorCode::PermissionDenied, "origin 不在可信白名单");
}

Result<std::unique_ptr<http::Exchange>> request_artifact(App& app, const ArtifactQuery& query, std::uint64_t seconds) {
  auto key = require_identity(app, "cmdcenter");
  if (!key.ok()) return std::move(key).take_error();
  auto url = artifact_content_url(query);
  if (!url.ok()) return std::move(url).take_error();
  auto client = http::Client::build(seconds);
  if (!client.ok()) return std::move(client).take_error();
  http::Request request;
  request.url = std::move(*url);
  request.headers.push_back({"X-API-Key", std::move(*key)});
  auto opened = client->open(request);
  if (auto* failure = std::get_if<http::TransportError>(&opened))
    return error_text(ErrorCode::Offline, failure->message);
  return std::move(std::get<std::unique_ptr<http::Exchange>>(opened));
}

ErrorText artifact_refused() {
  return error_text(ErrorCode::PermissionDenied, "产物内容被拒（授权撤销/非本 run 归属）");
}

}  // namespace orvik::artifacts
