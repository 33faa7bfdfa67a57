/*
 * Splits the request target once at construction and answers lookups for headers, query values and
 * route parameters, giving nothing when a name is absent. Query text stays encoded until a lookup
 * decodes it.
 */
#include "http/request.h"

#include "http/router.h"

namespace orvik::http {

Request::Request(RequestMessage message) : message_(std::move(message)) {
  std::string_view target = this->target();
  auto mark = target.find('?');
  path_ = std::string(target.substr(0, mark));
  if (mark != std::string_view::npos) query_ = std::string(target.substr(mark + 1));
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  auto it = message_.find(boost::beast::string_view(name.data(), name.size()));
  if (it == message_.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

std::optional<std::string> Request::query_value(std::string_view name) const {
  std::string_view rest = query_;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    auto eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // "+" is replaced before the percent escapes are decoded, so "a%2Bb+c" becomes "a+b c" and an
    // escaped plus survives.
    for (char& c : key)
      if (c == '+') c = ' ';
    // A key with a broken escape decodes to nothing and is skipped; a broken value under the right
    // key ends the search with nothing.
    if (percent_decode(key) != std::optional<std::string>(name)) continue;
    for (char& c : value)
      if (c == '+') c = ' ';
    return percent_decode(value);
  }
  return std::nullopt;
}

std::optional<std::string_view> Request::param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace orvik::http
