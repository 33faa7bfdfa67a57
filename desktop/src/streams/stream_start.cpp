#include "streams/stream_start.h"

#include <future>
#include <utility>

#include "app/app.h"

namespace orvik {

StreamHandle start_stream(App& app, const std::shared_ptr<StreamRegistry>& registry, StreamOwner owner, std::any held,
                          StreamReader reader) {
  StreamHandle handle = registry->next_handle();
  std::promise<void> registered;
  AbortHandle abort = app.runtime().spawn_stream([&app, registry, handle, ready = registered.get_future().share(),
                                                  reader = std::move(reader)](const AbortHandle& abort) mutable {
    ready.wait();
    StreamOutput out(app, registry, handle, abort);
    // The reader, and the connection it holds, go as it returns.
    std::exchange(reader, nullptr)(out, abort);
  });
  registry->insert(handle, std::move(owner), std::move(abort), std::move(held));
  registered.set_value();
  return handle;
}

}  // namespace orvik
