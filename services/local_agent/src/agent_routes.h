#pragma once
// The agent's HTTP interface. "/healthz" is open; every other route needs
// the access token in "X-Local-Token" (403 otherwise). Every route refuses
// a Host other than the loopback names (a page on another site rebound to
// 127.0.0.1) and, apart from "/healthz", a page of an origin not granted.
#include "http/cors.h"
#include "http/router.h"
#include "local_agent/agent_state.h"

namespace orvik::agent {

inline constexpr std::size_t kBodyLimit = 64 * 1024;
inline constexpr std::size_t kGoalLimit = 4000;  // code points
inline constexpr const char* kTokenHeader = "X-Local-Token";

http::Router agent_routes(AgentState& state);
http::CorsPolicy agent_cors(const AgentSettings& settings);

}  // namespace orvik::agent
