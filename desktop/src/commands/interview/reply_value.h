#pragma once
// Reply bodies of the interview service as the page receives them, and the
// short form that error texts show.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvik {

// The proxies' reply value: an empty object for a body of nothing or only
// white space, the parsed JSON, else the whole text as a JSON string. The
// bytes are read as UTF-8, invalid sequences as U+FFFD.
nlohmann::json proxy_reply_value(std::string_view body);

// The speech upload's and turn stream's reply value: the parsed JSON, else
// the whole text (also an empty one) as a JSON string.
nlohmann::json reply_value(std::string_view body);

// At most 160 characters of the value: a string's content, anything else as
// compact JSON with keys in ascending order, with control characters
// (U+0000-U+001F, U+007F-U+009F) removed.
std::string reply_preview(const nlohmann::json& value);

}  // namespace orvik
