#pragma once
// The settings record's two JSON forms and the reading of config.json.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/settings/bridge_state.h"
#include "core/result.h"

namespace orvik {

// The record as the page sees it: keys in ascending byte order.
nlohmann::json app_config_to_value(const AppConfig& config);

// The written form of config.json: indented, keys in declared order.
Result<std::string> app_config_to_pretty_json(const AppConfig& config);

// The record held by config.json's text; nothing when the text is not the
// accepted form (an unknown, repeated or missing key, a wrong type).
std::optional<AppConfig> parse_app_config(std::string_view text);

}  // namespace orvik
