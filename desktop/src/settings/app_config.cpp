/*
 * Converts the settings record to JSON in two forms and reads it back strictly. The reader checks
 * size, syntax, object shape, unknown keys and member types in that order, and returns a config
 * only when all of them pass.
 */
#include "settings/app_config.h"

#include <set>

#include "core/json_read.h"
#include "core/json_write.h"
#include "settings/settings_folders.h"

namespace orvik {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// These names must match those in both writers and the reader; a key written but not listed here
// makes the reader refuse the file.
const std::set<std::string, std::less<>> kConfigKeys = {
    "theme", "notificationsEnabled", "minimizeToTray", "apiBaseUrl", "tenantId", "dataMode", "layout"};

}  // namespace

json app_config_to_value(const AppConfig& config) {
  return json{{"theme", config.theme},
              {"notificationsEnabled", config.notifications_enabled},
              {"minimizeToTray", config.minimize_to_tray},
              {"apiBaseUrl", config.api_base_url},
              {"tenantId", config.tenant_id},
              {"dataMode", config.data_mode},
              {"layout", config.layout}};
}

Result<std::string> app_config_to_pretty_json(const AppConfig& config) {
  // An ordered object keeps insertion order, so theme comes first and layout last; the plain json
  // type above sorts its keys and would put apiBaseUrl first.
  ordered_json record = ordered_json::object();
  record["theme"] = config.theme;
  record["notificationsEnabled"] = config.notifications_enabled;
  record["minimizeToTray"] = config.minimize_to_tray;
  record["apiBaseUrl"] = config.api_base_url;
  record["tenantId"] = config.tenant_id;
  record["dataMode"] = config.data_mode;
  record["layout"] = ordered_json(config.layout);  // keeps layout's ascending key order
  return pretty_json_text(record);
}

Result<AppConfig> parse_app_config(std::string_view text) {
  // A text of exactly the cap is still accepted.
  if (text.size() > kSettingsFileCap) return fail("larger than " + std::to_string(kSettingsFileCap) + " bytes");
  // Duplicate keys have to be caught during parsing, because the parsed object holds one value per
  // key and the loop below could not see them.
  auto parsed = read_json(text, {.unique_top_level_keys = true});
  if (!parsed) return std::move(parsed).take_error();
  if (!parsed->is_object()) return fail("not an object");
  const json& file = *parsed;
  for (const auto& [key, value] : file.items())
    if (!kConfigKeys.contains(key)) return fail("unknown key " + key);

  auto string_member = [&](const char* key, std::string& out) {
    auto it = file.find(key);
    if (it == file.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  // Nothing is converted: the number 1 or the text "true" fails here, and `out` is then left
  // unchanged.
  auto bool_member = [&](const char* key, bool& out) {
    auto it = file.find(key);
    if (it == file.end() || !it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };

  AppConfig config;
  // Six keys are required. For layout only presence is checked, so it may hold any JSON value,
  // null included.
  if (!string_member("theme", config.theme) || !bool_member("notificationsEnabled", config.notifications_enabled) ||
      !bool_member("minimizeToTray", config.minimize_to_tray) || !string_member("apiBaseUrl", config.api_base_url) ||
      !string_member("dataMode", config.data_mode) || !file.contains("layout"))
    return fail("a key missing or of the wrong type");
  // tenantId alone may be absent, which leaves the value a new AppConfig starts with; a tenantId
  // of null is present and therefore fails.
  if (file.contains("tenantId") && !string_member("tenantId", config.tenant_id)) return fail("tenantId not a string");
  config.layout = file["layout"];
  return config;
}

}  // namespace orvik
