/*
 * Replaces a window's subscription of one tenant and starts the new reader. The registry entry
 * needs the reader's abort handle, which exists only after the spawn, so the reader starts first
 * and waits on a promise.
 */
#include "sse/subscription_start.h"

#include <future>

#include "app/app.h"
#include "sse/neural_event_pump.h"
#include "sse/subscriptions.h"

namespace orvik {

std::string start_subscription(App& app, const std::string& window, const std::string& tenant,
                               const std::optional<std::string>& last_event_id, std::unique_ptr<http::Exchange> body) {
  auto registry = subscriptions(app);
  registry->close_matching(window, tenant);
  std::string handle = registry->next_handle();
  auto frame_buffer = std::make_shared<FrameBuffer>();
  std::promise<void> registered;
  NeuralPump pump{handle, last_event_id, std::move(body), frame_buffer, registry, registered.get_future().share()};
  AbortHandle reader = app.runtime().spawn_stream([&app, pump = std::move(pump)](const AbortHandle& abort) mutable {
    neural_event_pump(app, std::move(pump), abort);
  });
  registry->insert(handle, SubscriptionEntry{window, tenant, reader, frame_buffer});
  // Must follow the insert: a stream that ended at once would otherwise remove its entry before it
  // was there, and the late insert would leave a dead one behind.
  registered.set_value();
  return handle;
}

}  // namespace orvik
