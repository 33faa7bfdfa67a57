#pragma once
// The checks a settings patch from the page must pass before anything of it
// is applied.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/bridge_state.h"

namespace orvik {

// The accepted values of a patch; absent members keep their old value.
struct ConfigPatch {
  std::optional<std::string> theme;
  std::optional<bool> notifications_enabled;
  std::optional<bool> minimize_to_tray;
  std::optional<std::string> api_base_url;
  std::optional<std::string> tenant_id;  // trimmed
  std::optional<std::string> data_mode;
  std::optional<nlohmann::json> layout;
};

// The first failed check's text, or the accepted values.
Result<ConfigPatch> check_config_patch(const nlohmann::json& patch);

void apply_config_patch(AppConfig& config, const ConfigPatch& patch);

}  // namespace orvik
