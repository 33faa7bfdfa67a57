#pragma once
// The settings record's two JSON forms and the reading of config.json.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "settings/bridge_state.h"

namespace orvik {

// The record as the page sees it: keys in ascending byte order.
nlohmann::json app_config_to_value(const AppConfig& config);

// The written form of config.json: indented, keys in declared order.
Result<std::string> app_config_to_pretty_json(const AppConfig& config);

// The record held by config.json's text, or why the text is not the accepted
// form (larger than a settings source may be, not JSON within the reader's
// rules, an unknown, repeated or missing key, a wrong type).
Result<AppConfig> parse_app_config(std::string_view text);

}  // namespace orvik
