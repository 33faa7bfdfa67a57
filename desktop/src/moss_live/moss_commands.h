#pragma once
// The realtime speech session's command group: start, send, audio, stop, status.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> moss_live_commands();

}  // namespace orvik
