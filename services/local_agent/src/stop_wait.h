#pragma once
// How the agent waits for its end: one of its stop signals, or the end of
// its lifeline (YASKEL_LIFELINE_FD) when it was given one.
#include <optional>

#include "http/serve.h"

namespace orvik::agent {

// Whether `fd` is an open pipe, made close-on-exec so that no worker
// inherits it. False otherwise.
bool take_lifeline(int fd);

// Blocks until one of `stop` comes or the writing end of `lifeline` has
// closed. What was written to the lifeline is read and ignored.
void wait_for_stop(const http::StopSignals& stop, std::optional<int> lifeline);

}  // namespace orvik::agent
