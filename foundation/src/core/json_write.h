#pragma once
// JSON writing. `nlohmann::json` keeps object keys in ascending byte order;
// `nlohmann::ordered_json` keeps them in the order they were added, for the
// records written in their declared order.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvik {

// Indented by two blanks per level, UTF-8 unescaped, no line break at the
// end. Text that is not valid UTF-8 is an error (the writer's message).
Result<std::string> pretty_json_text(const nlohmann::ordered_json& value);

// The value as compact JSON text: the same bytes as
// value.dump(-1, ' ', false, error_handler_t::replace), with text of valid
// UTF-8 copied in runs rather than byte by byte.
std::string json_text(const nlohmann::json& value);
std::string json_text(const nlohmann::ordered_json& value);
void append_json_text(std::string& out, const nlohmann::json& value);
void append_json_text(std::string& out, const nlohmann::ordered_json& value);

// Appends `text` (valid UTF-8) as a JSON string, escaped as the JSON writer
// escapes it: quote, backslash and control characters; everything else as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace orvik
