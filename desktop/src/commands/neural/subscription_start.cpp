#include "commands/neural/subscription_start.h"

#include "commands/neural/neural_event_pump.h"
#include "commands/neural/neural_streams.h"
#include "streams/stream_start.h"

namespace orvik {

std::string start_subscription(App& app, const std::string& window, const std::string& tenant,
                               const std::optional<std::string>& last_event_id, std::unique_ptr<http::Exchange> body) {
  auto registry = neural_streams(app);
  registry->remove_matching(window, tenant);
  auto frame_buffer = std::make_shared<FrameBuffer>();
  NeuralPump pump{last_event_id, std::move(body), frame_buffer};
  StreamHandle handle = start_stream(
      app, registry, StreamOwner{window, tenant}, frame_buffer,
      [pump = std::move(pump)](StreamOutput& out, const AbortHandle& abort) { neural_event_pump(out, pump, abort); });
  return registry->handle_text(handle);
}

}  // namespace orvik
