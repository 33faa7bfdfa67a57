#pragma once
// The service's routes, by family. Paths are those the console and the
// page call: "/api/v1/interview/..." and "/api/v1/cao/...".
#include "http/router.h"
#include "service/state.h"

namespace orvik::interview {

inline constexpr const char* kInterviewPrefix = "/api/v1/interview";
inline constexpr const char* kBoardPrefix = "/api/v1/cao";

void add_interview_routes(http::Router& router, ServiceState& state);
void add_turn_stream_route(http::Router& router, ServiceState& state);
void add_clip_route(http::Router& router, ServiceState& state);
void add_speech_socket_routes(http::Router& router, ServiceState& state);
void add_board_routes(http::Router& router, ServiceState& state);

http::Router service_routes(ServiceState& state);

}  // namespace orvik::interview
