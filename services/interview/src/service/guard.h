#pragma once
// What every route does before its own work: the key check (401 without a
// key, 403 with another), and the reply of a RouteError a handler throws.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/reply.h"
#include "http/request.h"
#include "http/router.h"
#include "service/route_error.h"

namespace orvik::interview {

// Where a key may come from: the header always; the query key `key` only
// on the speech websockets, whose clients cannot set headers.
enum class KeyPlaces { header, header_or_query };

class Guard {
 public:
  explicit Guard(std::string key) : key_(std::move(key)) {}

  std::optional<http::Reply> refusal(const http::Request& request, KeyPlaces places = KeyPlaces::header) const;

  http::Handler wrap(http::Handler handler) const;
  http::AsyncHandler wrap(http::AsyncHandler handler, KeyPlaces places = KeyPlaces::header) const;

 private:
  std::string key_;
};

// The request body as a JSON object: BadRequest for anything else; an
// empty body is an empty object when `may_be_empty`.
Json body_object(const http::Request& request, bool may_be_empty = false);
// A text member of at most `max_chars` characters, nothing when absent or
// null; BadRequest for another type or a longer text.
std::optional<std::string> text_member(const Json& body, std::string_view key, std::size_t max_chars);
std::string required_text(const Json& body, std::string_view key, std::size_t max_chars);

}  // namespace orvik::interview
