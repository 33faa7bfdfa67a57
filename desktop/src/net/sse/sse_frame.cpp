/*
 * Makes the JSON values of event frames. Data that does not parse is kept as text, and an empty id
 * stays distinct from a missing one.
 */
#include "net/sse/sse_frame.h"

#include "core/json_read.h"

namespace orvik {

nlohmann::json sse_frame_data(std::string_view text) {
  if (auto parsed = read_json(text)) return std::move(parsed).value();
  return nlohmann::json{{"raw", text}};
}

nlohmann::json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace orvik
