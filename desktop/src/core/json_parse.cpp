/*
 * Adapts read_json to an optional, moving the value out or copying the reason into `error`.
 */
#include "core/json_parse.h"

#include "core/json_read.h"

namespace orvik {

std::optional<nlohmann::json> parse_json(std::string_view text, std::string* error) {
  auto read = read_json(text);
  if (read) return std::move(read).value();
  if (error) *error = read.error();
  return std::nullopt;
}

}  // namespace orvik
