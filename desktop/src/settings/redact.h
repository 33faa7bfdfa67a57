#pragma once
// What an audit line may show of a value: sensitive keys masked, secrets in
// text masked, long texts and arrays cut.
#include <nlohmann/json.hpp>

namespace orvik {

// A redacted copy of `value`.
nlohmann::json redact_value(const nlohmann::json& value);

}  // namespace orvik
