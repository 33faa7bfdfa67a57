/*
 * Checks a JSON settings patch in full, then copies its values onto a settings record. The check
 * fills a separate ConfigPatch and touches no record, so a refusal at any member leaves the
 * settings as they were. Unknown keys are refused first, then the known members are checked in a
 * fixed order, and the first failure ends the check. Applying tests nothing but presence, so it
 * relies on values that came through the check.
 */
#include "settings/config_patch.h"

#include <array>
#include <string_view>

#include "contract/texts.h"
#include "core/error_text.h"
#include "core/utf8.h"

namespace orvik {

using nlohmann::json;

namespace {

constexpr std::array<std::string_view, 7> kConfigKeys = {
    "theme", "notificationsEnabled", "minimizeToTray", "apiBaseUrl", "tenantId", "dataMode", "layout"};

constexpr std::size_t kMaxTenantBytes = 64;

ErrorText refuse(std::string_view detail) { return error_text(ErrorCode::ArgsInvalid, detail); }

bool one_of(const std::string& value, std::initializer_list<std::string_view> allowed) {
  for (std::string_view a : allowed)
    if (value == a) return true;
  return false;
}

}  // namespace

Result<ConfigPatch> check_config_patch(const json& patch) {
  if (!patch.is_object()) return refuse("patch 必须是对象");
  for (const auto& [key, value] : patch.items()) {  // ascending byte order
    bool known = false;
    for (std::string_view k : kConfigKeys) known = known || key == k;
    if (!known) return refuse("未知字段 " + key);
  }

  ConfigPatch out;
  // Points into `patch`, or is null when the key is absent. A member holding JSON null is present,
  // so it fails its type check instead of being skipped.
  auto member = [&](const char* key) -> const json* {
    auto it = patch.find(key);
    return it == patch.end() ? nullptr : &*it;
  };
  if (const json* v = member("theme")) {
    if (!v->is_string()) return refuse("theme 需字符串");
    if (!one_of(v->get<std::string>(), {"dark", "light"})) return refuse("theme 非法");
    out.theme = v->get<std::string>();
  }
  if (const json* v = member("apiBaseUrl")) {
    if (!v->is_string()) return refuse("apiBaseUrl 需字符串");
    if (!v->get_ref<const std::string&>().starts_with("http")) return refuse(texts::kApiBaseUrlScheme);
    out.api_base_url = v->get<std::string>();
  }
  if (const json* v = member("tenantId")) {
    if (!v->is_string()) return refuse("tenantId 需字符串");
    std::string_view tenant = trim(v->get_ref<const std::string&>());
    // Counted in bytes after trimming, not characters: 21 three-byte characters (63 bytes) pass,
    // 22 (66 bytes) do not.
    if (tenant.empty() || tenant.size() > kMaxTenantBytes) return refuse(texts::kTenantIdLength);
    out.tenant_id = std::string(tenant);
  }
  if (const json* v = member("dataMode")) {
    if (!v->is_string()) return refuse("dataMode 需字符串");
    if (!one_of(v->get<std::string>(), {"controlled", "replay", "mock", "live"})) return refuse("dataMode 非法");
    out.data_mode = v->get<std::string>();
  }
  if (const json* v = member("notificationsEnabled")) {
    if (!v->is_boolean()) return refuse("notificationsEnabled 需布尔");
    out.notifications_enabled = v->get<bool>();
  }
  if (const json* v = member("minimizeToTray")) {
    if (!v->is_boolean()) return refuse("minimizeToTray 需布尔");
    out.minimize_to_tray = v->get<bool>();
  }
  if (const json* v = member("layout")) {
    if (!v->is_object()) return refuse("layout 需对象");
    out.layout = *v;
  }
  return out;
}

void apply_config_patch(AppConfig& config, const ConfigPatch& patch) {
  if (patch.theme) config.theme = *patch.theme;
  // Asks whether a value is there, not what it is, so a patch's false is applied too.
  if (patch.notifications_enabled) config.notifications_enabled = *patch.notifications_enabled;
  if (patch.minimize_to_tray) config.minimize_to_tray = *patch.minimize_to_tray;
  if (patch.api_base_url) config.api_base_url = *patch.api_base_url;
  if (patch.tenant_id) config.tenant_id = *patch.tenant_id;
  if (patch.data_mode) config.data_mode = *patch.data_mode;
  // Replaced whole, not merged: keys that the new layout leaves out are gone.
  if (patch.layout) config.layout = *patch.layout;
}

}  // namespace orvik
