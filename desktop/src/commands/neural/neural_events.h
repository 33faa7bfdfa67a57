#pragma once
// The neural-event subscriptions as an event-stream kind
// (streams/sse_pump.h): each event goes out as one "neural-frame" and is
// kept for replay in the stream's frame buffer (commands/neural/frame_buffer.h);
// the stream's end sends one closing frame, "disconnected", or "overrun"
// with its reason.
#include <cstddef>

#include "streams/sse_pump.h"

namespace orvik {

// More unparsed input than this ends the stream with "overrun".
inline constexpr std::size_t kNeuralReadLimit = 524288;

extern const SseKind kNeuralEvents;

}  // namespace orvik
