#pragma once
// Strict JSON reading: every JSON text from outside (a request, a reply, a
// message, a file) is read here, its nesting capped as it is read, before
// anything copies or walks the value (both recurse once per level).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvik {

struct JsonReadRules {
  // Arrays and objects nested deeper than this are refused.
  std::size_t max_depth = 128;
  // Refuse a top-level object that names one key twice (the reader would
  // otherwise keep the last one silently).
  bool unique_top_level_keys = false;
};

// One JSON value filling the whole text. Refused: a byte order mark, a NUL
// byte, invalid UTF-8, trailing content, and whatever `rules` forbid. The error text says
// why, without quoting the input.
Result<nlohmann::json> read_json(std::string_view text, const JsonReadRules& rules = {});
// The same, its objects keeping their keys in the order of the text.
Result<nlohmann::ordered_json> read_ordered_json(std::string_view text, const JsonReadRules& rules = {});

// A value read as read_json reads it, except that an escape of a lone UTF-16
// surrogate (\uD800 to \uDFFF without its pair) is read as U+FFFD instead of
// refused: where each was is kept, the string or the member whose key held it.
struct JsonWithLoneSurrogates {
  nlohmann::json value;
  std::vector<nlohmann::json::json_pointer> lone_surrogates;
};
Result<JsonWithLoneSurrogates> read_json_marking_lone_surrogates(std::string_view text,
                                                                 const JsonReadRules& rules = {});

// A text this program wrote itself from a value it holds (a frame around an
// event's data, read under the cap): read back as it is, with no rules of its
// own. Throws nlohmann::json::parse_error for anything else.
nlohmann::json read_own_json(std::string_view text);

// The reason read_json gives for a value nested deeper than `max_depth`.
std::string too_deep_reason(std::size_t max_depth);

}  // namespace orvik
