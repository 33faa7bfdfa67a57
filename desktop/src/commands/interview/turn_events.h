#pragma once
// The interview turn streams as an event-stream kind (streams/sse_pump.h):
// every server event becomes one "iv-turn-frame", the turn's final event
// closes the stream, and a stream that ends by itself sends one last
// "disconnected" frame.
#include <cstddef>
#include <memory>

#include "net/http/http_client.h"
#include "streams/sse_pump.h"

namespace orvik {

class App;

// More unparsed input than this after a chunk ends the stream.
inline constexpr std::size_t kTurnReadLimit = 524288;

extern const SseKind kTurnEvents;

// The turn streams in the stream registry, under plain numbers.
std::shared_ptr<StreamRegistry> turn_streams(App& app);

// Starts the reader of `body` as a turn stream; its handle.
StreamHandle start_turn_reader(App& app, std::unique_ptr<http::Exchange> body);

}  // namespace orvik
