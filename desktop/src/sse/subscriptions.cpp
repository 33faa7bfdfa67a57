#include "sse/subscriptions.h"

namespace orvik {

// The registry holds no subscriptions until neural_connect_events exists.
void Subscriptions::stop_all() {}

}  // namespace orvik
