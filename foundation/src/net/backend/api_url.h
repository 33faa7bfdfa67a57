#pragma once
// URLs of backend paths under the page's base URL.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"
#include "net/url/url.h"

namespace orvik::backend {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// A base URL parsed once, for every URL of one call built under it.
class ApiBase {
 public:
  // Every trailing "/" of `base` becomes one, then it parses as an absolute
  // URL; "ARGS_INVALID: base_url 非法: {}" when it does not.
  static Result<ApiBase> parse(std::string_view base);

  // The base's scheme, host and port with `path` ("api/v1/...", no leading
  // "/") as the whole path, the base's query kept and `pairs` form-encoded
  // after it, in order.
  std::string url(std::string_view path, const QueryPairs& pairs = {}) const;

 private:
  explicit ApiBase(url::Url parsed) : parsed_(std::move(parsed)) {}
  url::Url parsed_;
};

// The base's scheme, host and port with `path` ("api/v1/...", no leading
// "/") as the whole path, the base's query kept, and tenant_id = `tenant`
// appended last. "ARGS_INVALID: base_url 非法: {}" for a base that does not
// parse.
Result<std::string> build_api_url(std::string_view base, std::string_view path, std::string_view tenant);

// The same URL without any tenant_id pair.
Result<std::string> tenant_query_url(std::string_view base, std::string_view path);

// The URL of a route of a family that lives below the base's own path:
// `base` as written with every trailing "/" removed, then `root`
// ("/api/v1/interview") and `route` ("/session?x=1"), then `pairs`. Refused,
// with the reason, when the text does not parse or when the URL has left the
// base's origin or no longer lies under the base's path followed by `root`
// (a base with a query or fragment would swallow the route; a dot segment
// would climb out).
struct RouteRefusal {
  std::string reason;
};
std::variant<std::string, RouteRefusal> appended_route_url(std::string_view base, std::string_view root,
                                                           std::string_view route, const QueryPairs& pairs = {});

// `url` with the pairs form-encoded onto its query, in order.
// "ARGS_INVALID: {}" for a URL that does not parse.
Result<std::string> append_query_pairs(std::string_view url, const QueryPairs& pairs);

}  // namespace orvik::backend
