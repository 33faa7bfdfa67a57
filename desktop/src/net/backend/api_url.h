#pragma once
// URLs of backend paths under the page's base URL.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace orvik::backend {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The base's scheme, host and port with `path` ("api/v1/...", no leading
// "/") as the whole path, the base's query kept, and tenant_id = `tenant`
// appended last. "ARGS_INVALID: base_url 非法: {}" for a base that does not
// parse.
Result<std::string> build_api_url(std::string_view base, std::string_view path, std::string_view tenant);

// The same URL without any tenant_id pair.
Result<std::string> tenant_query_url(std::string_view base, std::string_view path);

// `url` with the pairs form-encoded onto its query, in order.
// "ARGS_INVALID: {}" for a URL that does not parse.
Result<std::string> append_query_pairs(std::string_view url, const QueryPairs& pairs);

}  // namespace orvik::backend
