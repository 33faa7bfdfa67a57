#pragma once
// What app-event frames of every stream carry of one server-sent event,
// written straight to JSON text, exactly as the JSON writer writes it.
#include <optional>
#include <string>
#include <string_view>

namespace orvik {

// An event's data as JSON text: the data read as JSON and written again,
// else {"raw": data}.
std::string event_data_json(std::string_view data);

// Appends a JSON string, or null when there is no text (an event's id as a
// frame's "seq", a cursor).
void append_text_or_null(std::string& out, const std::optional<std::string>& text);

}  // namespace orvik
