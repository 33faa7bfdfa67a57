#pragma once
// What app-event frames of every stream carry of one server-sent event.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik {

// The event's data parsed as JSON, else {"raw": text}.
nlohmann::json sse_frame_data(std::string_view text);

// A text or null: the event's id as a frame's "seq", a cursor.
nlohmann::json text_or_null(const std::optional<std::string>& text);

}  // namespace orvik
