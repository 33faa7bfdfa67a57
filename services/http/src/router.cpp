/*
 * Keeps routes in the order they were added and finds one by comparing a path's segments with each
 * pattern. Patterns and request paths go through the same split, so they compare position by
 * position. Plain handlers are wrapped as asynchronous ones, leaving a single handler type to
 * call.
 */
#include "http/router.h"

#include <algorithm>
#include <stdexcept>

namespace orvik::http {

namespace {

// Keeps empty segments: "/a/" gives "a" and "", and "/" gives one empty segment. A path without a
// leading slash gives none and so matches no route, as every pattern has at least one.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  if (path.empty() || path.front() != '/') return parts;
  path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

bool is_named(std::string_view segment) {
  // More than two characters, so "{}" is a literal segment.
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::vector<std::pair<std::string, std::string>>> match_segments(
    const std::vector<std::string>& pattern, const std::vector<std::string_view>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (!is_named(pattern[i])) {
      if (pattern[i] != path[i]) return std::nullopt;
      continue;
    }
    if (path[i].empty()) return std::nullopt;
    auto value = percent_decode(path[i]);
    // The check follows decoding, so "a%2Fb" is refused although the split saw one segment.
    if (!value || value->find('/') != std::string::npos || value->find('\0') != std::string::npos) return std::nullopt;
    params.emplace_back(pattern[i].substr(1, pattern[i].size() - 2), std::move(*value));
  }
  return params;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must be there: for "%4" at i = 0, 2 >= 2 gives nothing.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[i + 1]);
    int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%41" gives 4 * 16 + 1 = 65, which is "A".
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

Router& Router::route(Method method, std::string_view pattern, Handler handler, RouteOptions options) {
  return route_async(
      method, pattern,
      [handler = std::move(handler)](const Request& request, Exchange exchange) { exchange.reply(handler(request)); },
      options);
}

Router& Router::route_async(Method method, std::string_view pattern, AsyncHandler handler, RouteOptions options) {
  if (pattern.empty() || pattern.front() != '/') throw std::invalid_argument("route pattern must start with /");
  Route route{method, {}, std::move(handler), options};
  for (std::string_view segment : split_path(pattern)) route.segments.emplace_back(segment);
  routes_.push_back(std::move(route));
  return *this;
}

Router::Match Router::match(Method method, std::string_view path) const {
  Match result;
  auto parts = split_path(path);
  // The loop goes on after a match, so `allowed` gathers each method routed for the path; the
  // first matching route added wins.
  for (const Route& route : routes_) {
    auto params = match_segments(route.segments, parts);
    if (!params) continue;
    if (std::find(result.allowed.begin(), result.allowed.end(), route.method) == result.allowed.end()) {
      result.allowed.push_back(route.method);
    }
    if (route.method == method && result.route == nullptr) {
      // Points into routes_, so adding a route later may leave it dangling.
      result.route = &route;
      result.params = std::move(*params);
    }
  }
  return result;
}

}  // namespace orvik::http
