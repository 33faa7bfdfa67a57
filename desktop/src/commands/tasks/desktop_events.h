#pragma once
// desktop_events_stream: the built-in sample of desktop capability events.
#include <string_view>
#include <vector>

#include "commands/command.h"

namespace orvik {

// The sample text, byte for byte (CR LF line ends).
std::string_view desktop_events_fixture();

std::vector<CommandSpec> desktop_event_commands();

}  // namespace orvik
