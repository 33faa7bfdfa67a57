#pragma once
// Cross-origin grants for a fixed set of origins, compared exactly (scheme,
// host and port as the browser serialises them). There is no wildcard and
// "null" is never granted. The server answers preflights on its own: a
// granted one with 204 and the methods routed for the path, a refused one
// with a 403 error and no grant; every other reply to a granted origin
// carries Access-Control-Allow-Origin with that origin.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/reply.h"
#include "http/request.h"

namespace orvik::http {

class CorsPolicy {
 public:
  // `request_headers`: the non-safelisted request headers pages may send
  // (for example "X-Local-Token", "Content-Type"); compared case-insensitively.
  CorsPolicy(std::vector<std::string> origins, std::vector<std::string> request_headers,
             std::chrono::seconds max_age = std::chrono::seconds(600));

  bool allows(std::string_view origin) const;

  // A preflight is an OPTIONS request with Origin and
  // Access-Control-Request-Method.
  static bool is_preflight(const Request& request);
  // The answer to a preflight for a path routed for `methods`.
  Reply preflight(const Request& request, const std::vector<Method>& methods) const;
  // Adds the grant to a reply for `request` when its origin is allowed.
  void grant(const Request& request, Reply& reply) const;
  // The grant headers for `request`, empty when its origin is not allowed.
  HeaderList grant_headers(const Request& request) const;

 private:
  std::vector<std::string> origins_;
  std::vector<std::string> request_headers_;
  std::chrono::seconds max_age_;
};

}  // namespace orvik::http
