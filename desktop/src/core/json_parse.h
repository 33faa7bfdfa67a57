#pragma once
// JSON text (RFC 8259) from outside: nesting deeper than 128 arrays or
// objects counts as invalid, so no reply can exhaust the stack later.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik {

inline constexpr int kJsonMaxDepth = 128;

// The value, or nothing with the reason in `error` when given.
std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error = nullptr);

}  // namespace orvik
