// blueprint_grants, blueprint_list, blueprint_get, blueprint_prepare, blueprint_save.
#include "contract/tasks_handlers.h"

#include "backend/backend_call.h"
#include "commands/tasks/blueprint_validation.h"
#include "commands/tasks/prepared_id.h"
#include "contract/texts.h"
#include "core/error_text.h"
#include "core/json_members.h"
#include "core/json_read.h"
#include "core/utf8.h"
#include "net/backend/backend_path.h"
#include "settings/audit.h"
#include "settings/bridge_state.h"
#include "settings/tenant_profile.h"

namespace orvik {

using nlohmann::json;

namespace {

// "：detail" from a failure reply's top-level `detail` (first 200 characters).
std::string detail_suffix(std::string_view body) {
  // A body that is not JSON and a reply without a string `detail` both give an empty suffix, so
  // the status text ends without a dangling colon.
  auto parsed = read_json(body);
  std::string full = parsed ? string_member_or(*parsed, "detail", "") : std::string();
  // The cut counts characters, not bytes, so Chinese text is not split inside a character.
  std::string detail(utf8_prefix(full, 200).text);
  return detail.empty() ? "" : "：" + detail;
}

// One text serves 401 and 403; the {status} placeholder keeps the two apart for the reader.
constexpr std::string_view kRefused = "HTTP {status}（身份缺 cmdcenter scope 或未绑定该租户主体）{detail}";
constexpr backend::StatusRule kBlueprintStatuses[] = {
    backend::success({200, 200}),
    backend::kRedirectRefused,
    backend::failure({401, 401}, ErrorCode::PermissionDenied, kRefused),
    backend::failure({403, 403}, ErrorCode::PermissionDenied, kRefused),
    backend::failure({404, 404}, ErrorCode::ArgsInvalid, "蓝图不存在或跨租户（404）{detail}"),
    backend::failure({409, 409}, ErrorCode::Conflict, "修订并发冲突（409，重新拉取最新修订再改）{detail}"),
    backend::failure({422, 422}, ErrorCode::Rejected, "服务端拒绝（422）{detail}"),
};
// The gate comes before the identity here, the reverse of cmdcenter_request, so a refused origin
// ends the call before the key step. Unlike that family, this one has a `refused` line, audited as
// "authz", and fills {detail} in its status texts through detail_suffix.
constexpr backend::Family kBlueprintRequest{.order = {backend::Step::Gate, backend::Step::Identity, backend::Step::Url},
                                            .identity = {"cmdcenter"},
                                            .limit_seconds = 15,
                                            .statuses = kBlueprintStatuses,
                                            .refused = {"authz", "blueprint 链 origin 被拒绝（零请求）: {base}"},
                                            .detail = detail_suffix};

Result<json> blueprint_request(App& app, const char* method, const std::string& base_url, std::string path,
                               backend::QueryPairs query, std::optional<json> body = std::nullopt) {
  // The method is passed apart from the body because prepare is a POST without one; only
  // blueprint_save supplies a body.
  backend::Call call{.method = method, .base_url = base_url, .path = std::move(path), .query = std::move(query)};
  if (body) call.body = backend::Body::json(*body);
  return backend::fetch_json(app, kBlueprintRequest, call);
}

// The trimmed tenant, 1 to 64 bytes.
Result<std::string> bounded_tenant(const std::string& tenant_text) {
  // The limit is checked after trimming and counts bytes, so surrounding spaces cost nothing,
  // while a name in three-byte Chinese characters may have at most 21 of them (63 bytes).
  std::string tenant(trim(tenant_text));
  if (tenant.empty() || tenant.size() > 64) return error_text(ErrorCode::ArgsInvalid, texts::kTenantIdLength);
  return tenant;
}

// grants and list: the same road with their own path and summary.
Reply read_tenant_list(App& app, const std::string& base_url, const std::string& tenant_id, const char* path,
                       const char* label, const char* items) {
  // Tenant and profile are settled before the request, so a bad tenant or a failed lookup returns
  // its own error with nothing sent. The subject in the query comes from the profile, not from the
  // page's arguments.
  auto tenant = bounded_tenant(tenant_id);
  if (!tenant) return std::move(tenant).take_error();
  auto profile = resolve_tenant_profile(bridge_state(app), *tenant);
  if (!profile) return std::move(profile).take_error();
  auto reply =
      blueprint_request(app, "GET", base_url, path, {{"tenant_id", *tenant}, {"subject_id", profile->subject}});
  // A failed request goes back as it is; the summary below is written only for a reply that
  // arrived.
  if (!reply) return reply;
  // A reply without a usable `count` is audited as 0 and still returned whole to the page.
  write_audit(app, "api_summary",
              std::string(label) + "（租户 " + *tenant + "）→ " +
                  std::to_string(int64_member_or_zero(*reply, "count")) + items);
  return reply;
}

// get and prepare: one blueprint by id.
Reply one_blueprint(App& app, const std::string& base_url, const std::string& tenant_id,
                    const std::string& blueprint_id, bool prepare) {
  std::string tenant(trim(tenant_id));
  std::string id(trim(blueprint_id));
  // The id is measured after trimming, in bytes, and the trimmed form is also what the path and
  // the audit line use.
  if (id.empty() || id.size() > 128) return error_text(ErrorCode::ArgsInvalid, texts::kBlueprintIdLength);
  auto profile = resolve_tenant_profile(bridge_state(app), tenant);
  if (!profile) return std::move(profile).take_error();
  // The id must pass as a single path segment before it joins the path; a failure here ends the
  // command with no request. For an id "bp1", get reads api/v1/blueprints/bp1 and prepare posts to
  // api/v1/blueprints/bp1/prepare.
  auto segment = backend::path_segment(id, "blueprintId");
  if (!segment) return std::move(segment).take_error();
  std::string path = "api/v1/blueprints/" + *segment + (prepare ? "/prepare" : "");
  auto reply = blueprint_request(app, prepare ? "POST" : "GET", base_url, std::move(path),
                                 {{"tenant_id", tenant}, {"subject_id", profile->subject}});
  if (!reply) return reply;
  // The two commands differ in their audit entry: prepare is recorded under "authz" with the
  // subject and the preparation id, get under "api_summary" with the revision, which shows as 0
  // when the reply has none.
  if (prepare) {
    write_audit(app, "authz",
                "blueprint_prepare " + id + "（租户 " + tenant + "·主体 " + profile->subject + "）→ prepared_id " +
                    prepared_id_of(*reply) + "（零执行零扣费）");
  } else {
    write_audit(app, "api_summary",
                "blueprint_get " + id + "（租户 " + tenant + "）→ 修订 " +
                    std::to_string(int64_member_or_zero(*reply, "revision")));
  }
  return reply;
}

}  // namespace

Reply handlers::blueprint_grants(App& app, const contract::BlueprintGrantsArgs& args) {
  return read_tenant_list(app, args.base_url, args.tenant_id, "api/v1/blueprints/grants", "blueprint_grants",
                          " 项可用授权");
}

Reply handlers::blueprint_list(App& app, const contract::BlueprintListArgs& args) {
  return read_tenant_list(app, args.base_url, args.tenant_id, "api/v1/blueprints", "blueprint_list", " 项");
}

Reply handlers::blueprint_get(App& app, const contract::BlueprintGetArgs& args) {
  return one_blueprint(app, args.base_url, args.tenant_id, args.blueprint_id, false);
}

Reply handlers::blueprint_prepare(App& app, const contract::BlueprintPrepareArgs& args) {
  return one_blueprint(app, args.base_url, args.tenant_id, args.blueprint_id, true);
}

Reply handlers::blueprint_save(App& app, const contract::BlueprintSaveArgs& args) {
  const json& payload = args.payload;
  auto tenant = bounded_tenant(args.tenant_id);
  if (!tenant) return std::move(tenant).take_error();
  // The document is checked locally before the profile lookup and the request, so a malformed one
  // is reported with its first fault and never reaches the server.
  if (Status valid = validate_blueprint(payload); !valid) return std::move(valid).take_error();
  auto profile = resolve_tenant_profile(bridge_state(app), *tenant);
  if (!profile) return std::move(profile).take_error();
  // Tenant and subject travel in the body here, which is why the query is left empty, unlike the
  // other blueprint requests. The payload goes in unchanged, as validated.
  json body = {{"payload", payload}, {"subject_id", profile->subject}, {"tenant_id", *tenant}};
  auto reply = blueprint_request(app, "POST", args.base_url, "api/v1/blueprints", {}, std::move(body));
  if (!reply) return reply;
  // The save counts as done once the reply is in; a reply lacking the id or revision is still
  // audited, as "?" and 0.
  write_audit(app, "authz",
              "blueprint_save（租户 " + *tenant + "·主体 " + profile->subject + "）→ " +
                  string_member_or(*reply, "blueprint_id", "?") + " 修订 " +
                  std::to_string(int64_member_or_zero(*reply, "revision")) + "（零执行）");
  return reply;
}

}  // namespace orvik
