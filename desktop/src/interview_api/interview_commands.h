#pragma once
// The interview command group: the interview and task-board proxies, the
// speech upload and the streamed interview turn.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> interview_commands();

}  // namespace orvik
