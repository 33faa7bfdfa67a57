/*
 * Turns a URL and extra headers into the parts of a connection request without touching the
 * network, returning at the first check that fails.
 */
#include "net/ws/upgrade_request.h"

#include "net/http/header_check.h"
#include "net/url/url.h"

namespace orvik::ws {

Result<UpgradeRequest> build_upgrade_request(std::string_view url, std::vector<http::Header> headers) {
  auto parsed = url::Url::parse(url);
  if (!parsed) return fail("invalid websocket URL");
  const bool tls = parsed->scheme() == "wss";
  if (!tls && parsed->scheme() != "ws") return fail("URL scheme is not ws or wss");
  std::string host = parsed->hostname();
  if (host.empty()) return fail("URL has no host");
  // An IPv6 host such as "[::1]" becomes "::1" for connecting, while the host header keeps its
  // brackets.
  if (host.front() == '[') host = host.substr(1, host.size() - 2);
  // Empty for a default port, which is filled in below as 443 or 80.
  auto port = parsed->port_number();

  if (auto problem = http::header_problem(headers, http::ValueRule::NoControlCharacters)) return fail(*problem);
  return UpgradeRequest{tls,
                        std::move(host),
                        std::to_string(port ? *port : (tls ? 443 : 80)),
                        parsed->pathname() + parsed->search(),
                        parsed->host(),
                        std::move(headers)};
}

}  // namespace orvik::ws
