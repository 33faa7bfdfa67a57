/*
 * Replaces a window's subscription of a tenant with a new stream and returns the new handle as
 * text. The same registry serves the removal, the start and the handle's text.
 */
#include "commands/neural/subscription_start.h"

#include "commands/neural/frame_buffer.h"
#include "commands/neural/neural_events.h"
#include "commands/neural/neural_streams.h"

namespace orvik {

std::string start_subscription(App& app, const std::string& window, const std::string& tenant,
                               const std::optional<std::string>& last_event_id, std::unique_ptr<http::Exchange> body) {
  auto registry = neural_streams(app);
  // This must come before the start: afterwards the new entry would match the same window and
  // tenant.
  registry->remove_matching(window, tenant);
  StreamHandle handle =
      start_sse_stream(app, kNeuralEvents,
                       {StreamOwner{window, tenant}, std::make_shared<FrameBuffer>(), last_event_id, std::move(body)});
  return registry->handle_text(handle);
}

}  // namespace orvik
