#pragma once
// The health probe of the local agent on the loopback ports it may use.
#include <cstdint>
#include <optional>

namespace orvik {

inline constexpr std::uint16_t kAgentFirstPort = 8860;  // also the port the agent is given
inline constexpr std::uint16_t kAgentLastPort = 8870;

// Whether a healthy agent answers "GET /healthz" on 127.0.0.1:`port`: the
// first read of its reply (at most 256 bytes, within 600 ms of a connection
// made within 600 ms) holds "status":"ok" or "status": "ok". The status line
// is not looked at and nothing after the first read counts. Every failure is
// "not healthy".
bool probe_sidecar_health(std::uint16_t port);

// The first port of 8860-8870 that answers healthy, probed one by one in
// ascending order.
std::optional<std::uint16_t> find_sidecar_port();

}  // namespace orvik
