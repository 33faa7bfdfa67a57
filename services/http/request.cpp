/*
 * Keeps the message, splits its target into path and query once at construction, and looks up
 * headers and parameters, giving nullopt for a missing name.
 */
#include "http/request.h"

namespace orvik::http {

Request::Request(RequestMessage message) : message_(std::move(message)) {
  std::string_view target = this->target();
  auto mark = target.find('?');
  // Only the first '?' counts: "/a?b?c" gives path "/a" and query "b?c"; without one, npos makes
  // substr take the whole target.
  path_ = std::string(target.substr(0, mark));
  if (mark != std::string_view::npos) query_ = std::string(target.substr(mark + 1));
}

std::optional<std::string_view> Request::header(std::string_view name) const {
  auto it = message_.find(boost::beast::string_view(name.data(), name.size()));
  if (it == message_.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

std::optional<std::string_view> Request::param(std::string_view name) const {
  for (const auto& [key, value] : params_) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace orvik::http
