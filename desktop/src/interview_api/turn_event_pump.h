#pragma once
// The reader of one interview turn stream: every server event becomes one
// "iv-turn-frame", the turn's final event ends the stream, and a stream that
// ends by itself sends one last "disconnected" frame and removes its entry.
// Frames go out through a bounded delivery window: the reader waits while
// the page is behind. An aborted reader sends nothing more, not even that
// frame.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>

#include "interview_api/turn_streams.h"
#include "net/http/http_client.h"
#include "runtime/abort_signal.h"

namespace orvik {

class App;

// More unparsed input than this after a chunk ends the stream.
inline constexpr std::size_t kTurnReadLimit = 524288;

struct TurnPump {
  std::uint64_t handle;
  std::shared_ptr<http::Exchange> body;
  std::shared_ptr<TurnStreams> registry;
  // Ready once the entry is in the registry; the reader reads nothing before.
  std::shared_future<void> registered;
};

void turn_event_pump(App& app, TurnPump pump, const AbortHandle& abort);

// Takes the next handle, starts the reader of `body` on a stream thread of
// its own and registers it. The reader reads nothing until its entry is in,
// so a stream that ends at once still removes its own entry.
std::uint64_t start_turn_reader(App& app, std::unique_ptr<http::Exchange> body);

}  // namespace orvik
