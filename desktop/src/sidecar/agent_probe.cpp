#include "sidecar/agent_probe.h"

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

#include "net/http/http_client.h"

namespace orvik {

namespace {

constexpr std::chrono::milliseconds kConnectLimit{600};
constexpr std::chrono::milliseconds kReadLimit{600};
constexpr std::size_t kReadCap = 256;
// Beside the two limits above, which end every probe sooner.
constexpr std::uint64_t kTotalLimitSeconds = 2;

}  // namespace

bool probe_sidecar_health(std::uint16_t port) {
  auto client = http::Client::build(kTotalLimitSeconds);
  if (!client) return false;
  client->set_connect_limit(kConnectLimit);
  std::string address = "127.0.0.1:" + std::to_string(port);
  http::Request request;
  request.url = "http://" + address + "/healthz";
  request.headers = {{"Host", address}, {"Connection", "close"}};
  auto reply = client->first_read(request, kReadCap, kReadLimit);
  auto* bytes = std::get_if<std::string>(&reply);
  if (bytes == nullptr) return false;
  // Invalid UTF-8 only ever stands in for non-ASCII bytes, so the members
  // are looked for in the bytes as they came.
  std::string_view text(*bytes);
  return text.find("\"status\":\"ok\"") != std::string_view::npos ||
         text.find("\"status\": \"ok\"") != std::string_view::npos;
}

std::optional<std::uint16_t> find_sidecar_port() {
  for (std::uint16_t port = kAgentFirstPort; port <= kAgentLastPort; ++port)
    if (probe_sidecar_health(port)) return port;
  return std::nullopt;
}

}  // namespace orvik
