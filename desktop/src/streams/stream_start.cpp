#include "streams/stream_start.h"

#include <future>
#include <utility>

#include "app/app.h"
#include "app/calling_page.h"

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
  // Opened for a page replaced while the call was under way, after that
  // page's streams were ended: this one goes the same way. The page's end
  // counts on before it ends them, so one or the other check sees it.
  if (std::optional<DesktopPort::PageId> caller = CallingPage::current(); caller && *caller != app.desktop().page())
    registry->remove(handle);
  return handle;
}

}  // namespace orvik
