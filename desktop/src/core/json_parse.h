#pragma once
// JSON replies from outside, read with the strict reader's rules (nesting
// deeper than 128 levels refused), as an optional with the reason beside it.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik {

// The value, or nothing with the reason in `error` when given.
std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error = nullptr);

}  // namespace orvik
