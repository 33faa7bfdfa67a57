#pragma once
// Routes by method and path pattern. A pattern is literal segments and named
// segments: "/api/artifacts/{id}/download". A named segment matches one
// non-empty segment; its value is percent-decoded and may not hold "/" or
// NUL. Paths compare segment by segment as sent, so "/a/" is not "/a".
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/exchange.h"
#include "http/reply.h"
#include "http/request.h"

namespace orvik::http {

// Runs on a server thread; keep it short. An exception becomes a 500 error.
using Handler = std::function<Reply(const Request&)>;
// Answers through the exchange, now or later, from any thread. The request
// lives until the handler returns: copy what a later answer needs.
using AsyncHandler = std::function<void(const Request&, Exchange)>;

struct RouteOptions {
  std::optional<std::size_t> body_limit;  // bytes; the server's limit when unset
};

class Router {
 public:
  Router& route(Method method, std::string_view pattern, Handler handler, RouteOptions options = {});
  Router& route_async(Method method, std::string_view pattern, AsyncHandler handler, RouteOptions options = {});

  struct Route;
  struct Match {
    const Route* route = nullptr;                             // set when method and path match
    std::vector<std::pair<std::string, std::string>> params;  // of the matched route
    std::vector<Method> allowed;                              // methods routed for the path
  };
  Match match(Method method, std::string_view path) const;

  struct Route {
    Method method;
    std::vector<std::string> segments;  // "{name}" for a named segment
    AsyncHandler handler;
    RouteOptions options;
  };

 private:
  std::vector<Route> routes_;
};

// "%41" → "A"; nothing for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace orvik::http
