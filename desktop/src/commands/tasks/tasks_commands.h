#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// The command-center commands of the command and approval chain: the
// desktop event fixture, tasks, capabilities, run reads and blueprints.
std::vector<CommandSpec> tasks_commands();

}  // namespace orvik
