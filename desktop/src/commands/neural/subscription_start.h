#pragma once
// Turns an accepted event stream into a live subscription.
#include <memory>
#include <optional>
#include <string>

#include "net/http/http_client.h"

namespace orvik {

class App;

// Closes the window's older subscriptions of the tenant, takes the next
// handle, starts the reader on a stream thread of its own and registers the
// entry. The reader reads nothing until its entry is in, so a stream that
// ends at once still removes its own entry and none stays behind.
std::string start_subscription(App& app, const std::string& window, const std::string& tenant,
                               const std::optional<std::string>& last_event_id, std::unique_ptr<http::Exchange> body);

}  // namespace orvik
