#include "service/routes.h"

namespace orvik::interview {

http::Router service_routes(ServiceState& state) {
  http::Router router;
  // "/turn/stream" and "/asr" before the routes with a session segment.
  add_turn_stream_route(router, state);
  add_clip_route(router, state);
  add_speech_socket_routes(router, state);
  add_interview_routes(router, state);
  add_board_routes(router, state);
  return router;
}

}  // namespace orvik::interview
