#pragma once
// The agent's settings, all from its environment:
//   YASKEL_PORT             port on 127.0.0.1 (default 8860; 0 takes an
//                           ephemeral one, which the start line reports)
//   YASKEL_LOCAL_TOKEN      the access token every route but /healthz needs;
//                           without one the agent does not start
//   YASKEL_ALLOWED_ORIGINS  more page origins granted cross-origin access,
//                           comma-separated (the browser preview's own
//                           origin); the desktop page's is always granted
//   YASKEL_STEP_MS          time of one progress tick of a step (default 300)
//   YASKEL_LIFELINE_FD      the reading end of a pipe whose writing end the
//                           starter holds: when that end closes (the starter
//                           has gone, however it ended), the agent stops as
//                           on SIGTERM
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvik::agent {

inline constexpr std::uint16_t kDefaultPort = 8860;
inline constexpr const char* kAppOrigin = "orvik://localhost";

struct AgentSettings {
  std::uint16_t port = kDefaultPort;
  std::string token;
  std::vector<std::string> origins;  // kAppOrigin first
  std::chrono::milliseconds tick{300};
  std::optional<int> lifeline;
};

using GetEnv = const char* (*)(const char*);

// The settings, or the message saying which variable is wrong. The message
// never holds the token.
std::variant<AgentSettings, std::string> settings_from_env(GetEnv get);

}  // namespace orvik::agent
