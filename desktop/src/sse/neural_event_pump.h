#pragma once
// The reader task of one neural-event subscription: cuts the body into
// events, stores and emits each as "neural-frame", and at the stream's end
// emits one closing frame and removes its subscription. An aborted reader
// stops at its next wait for input and sends nothing more.
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "net/http/http_client.h"
#include "runtime/abort_signal.h"
#include "sse/frame_buffer.h"
#include "sse/subscriptions.h"

namespace orvik {

class App;

// More unparsed input than this ends the stream with "overrun".
inline constexpr std::size_t kNeuralReadLimit = 524288;

struct NeuralPump {
  std::string handle;
  std::optional<std::string> cursor;  // lastEventId the stream resumes from
  std::shared_ptr<http::Exchange> body;
  std::shared_ptr<FrameBuffer> frame_buffer;
  std::shared_ptr<Subscriptions> registry;
  // Ready once the entry is in the registry; the reader reads nothing before.
  std::shared_future<void> registered;
};

void neural_event_pump(App& app, NeuralPump pump, const AbortHandle& abort);

}  // namespace orvik
