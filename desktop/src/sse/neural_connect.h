#pragma once
// neural_connect_events: opens the backend's neural event stream for one
// tenant, replaces the caller's older subscription of that tenant, and
// starts the stream's reader.
#include "commands/command.h"

namespace orvik {

Reply neural_connect_events(Invocation& in);

}  // namespace orvik
