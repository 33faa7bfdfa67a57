/*
 * Decides which origins may read replies and builds the headers that tell the browser so. A
 * preflight is checked in order for origin, method and requested headers; the first failure gives
 * a 403 without grant headers, and success gives a 204 listing what is permitted. Other requests
 * go through grant_headers, which grant uses to fill a Reply. Nothing changes after construction,
 * so each answer depends only on the request and the configured lists.
 */
#include "http/cors.h"

#include <algorithm>

#include <boost/beast/core/string.hpp>

namespace orvik::http {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool same_ascii_case(std::string_view a, std::string_view b) {
  return boost::beast::iequals(boost::beast::string_view(a.data(), a.size()),
                               boost::beast::string_view(b.data(), b.size()));
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

}  // namespace

CorsPolicy::CorsPolicy(std::vector<std::string> origins, std::vector<std::string> request_headers,
                       std::chrono::seconds max_age)
    : origins_(std::move(origins)), request_headers_(std::move(request_headers)), max_age_(max_age) {}

bool CorsPolicy::allows(std::string_view origin) const {
  // Refused before the lookup, so listing "null" or an empty string among the origins has no
  // effect.
  if (origin.empty() || origin == "null") return false;
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

bool CorsPolicy::is_preflight(const Request& request) {
  return request.method() == Method::options && request.header("Origin") &&
         request.header("Access-Control-Request-Method");
}

Reply CorsPolicy::preflight(const Request& request, const std::vector<Method>& methods) const {
  std::string_view origin = request.header("Origin").value_or("");
  if (!allows(origin)) return Reply::error(403, "cross-origin request refused", "origin not allowed");
  // An absent or unrecognised method name becomes the unknown verb, which is refused unless
  // `methods` holds that verb too.
  auto asked = boost::beast::http::string_to_verb(request.header("Access-Control-Request-Method").value_or(""));
  if (std::find(methods.begin(), methods.end(), asked) == methods.end()) {
    return Reply::error(403, "cross-origin request refused", "method not allowed");
  }
  std::string_view headers = request.header("Access-Control-Request-Headers").value_or("");
  while (!headers.empty()) {
    auto comma = headers.find(',');
    std::string_view name = trim(headers.substr(0, comma));
    // Steps past the comma, or to an empty view after the last name, which ends the loop. "a, ,b"
    // gives "a", "" and "b"; the empty one is skipped, not refused.
    headers = comma == std::string_view::npos ? std::string_view() : headers.substr(comma + 1);
    if (name.empty()) continue;
    bool known = std::any_of(request_headers_.begin(), request_headers_.end(),
                             [&](const std::string& allowed) { return same_ascii_case(allowed, name); });
    if (!known) return Reply::error(403, "cross-origin request refused", "header not allowed");
  }
  std::vector<std::string> method_names;
  for (Method method : methods) method_names.emplace_back(boost::beast::http::to_string(method));
  Reply reply(204);
  reply.header("Access-Control-Allow-Origin", std::string(origin));
  reply.header("Access-Control-Allow-Methods", join(method_names));
  if (!request_headers_.empty()) reply.header("Access-Control-Allow-Headers", join(request_headers_));
  reply.header("Access-Control-Max-Age", std::to_string(max_age_.count()));
  // The grant names one origin, so a cache must not hand this reply to another.
  reply.header("Vary", "Origin");
  return reply;
}

HeaderList CorsPolicy::grant_headers(const Request& request) const {
  auto origin = request.header("Origin");
  if (!origin || !allows(*origin)) return {};
  return {{"Access-Control-Allow-Origin", std::string(*origin)}, {"Vary", "Origin"}};
}

void CorsPolicy::grant(const Request& request, Reply& reply) const {
  for (auto& [name, value] : grant_headers(request)) reply.header(name, value);
}

}  // namespace orvik::http
