#pragma once
// The opening request of a websocket connection, checked whole before
// anything is sent.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "net/http/http_client.h"

namespace orvik::ws {

struct UpgradeRequest {
  bool tls = false;
  std::string host;  // to connect to and, with TLS, to verify; no brackets
  std::string port;
  std::string target;                 // path and query
  std::string host_header;            // the URL's host, with its port unless the scheme's default
  std::vector<http::Header> headers;  // after the standard ones, in this order
};

// From a ws: or wss: URL and the further headers. A failure says what cannot
// be built (the URL, a header name, a value holding a control character),
// never quoting a value: values may hold keys.
Result<UpgradeRequest> build_upgrade_request(std::string_view url, std::vector<http::Header> headers);

}  // namespace orvik::ws
