#pragma once
// The reader of one neural-event subscription: cuts the body into events,
// stores and emits each as "neural-frame", and at the stream's end sends one
// closing frame as its last. An aborted reader stops at its next wait for
// input and sends nothing more.
#include <memory>
#include <optional>
#include <string>

#include "commands/neural/frame_buffer.h"
#include "net/http/http_client.h"
#include "runtime/abort_signal.h"
#include "streams/stream_output.h"

namespace orvik {

// More unparsed input than this ends the stream with "overrun".
inline constexpr std::size_t kNeuralReadLimit = 524288;

struct NeuralPump {
  std::optional<std::string> cursor;  // lastEventId the stream resumes from
  std::shared_ptr<http::Exchange> body;
  std::shared_ptr<FrameBuffer> frame_buffer;
};

void neural_event_pump(StreamOutput& out, const NeuralPump& pump, const AbortHandle& abort);

}  // namespace orvik
