#pragma once
// The neural-event subscriptions in the stream registry: each is owned by a
// window and is of one tenant, under the handle "sse-{n}", and holds the
// frames its owner has not taken yet (commands/neural/frame_buffer.h).
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "streams/stream_registry.h"

namespace orvik {

class App;

std::shared_ptr<StreamRegistry> neural_streams(App& app);

// {"frames", "handleId", "overflowed"}: the owner takes the buffered frames
// and clears the overflow mark; anyone else gets nothing.
nlohmann::json take_frames(const StreamRegistry& registry, std::string_view handle, std::string_view window);

// Removes and aborts the subscription when `window` owns it.
bool disconnect(StreamRegistry& registry, std::string_view handle, std::string_view window);

}  // namespace orvik
