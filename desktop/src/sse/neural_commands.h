#pragma once
// The neural command group: snapshot, live event subscription, replay,
// disconnect and status.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> neural_commands();

}  // namespace orvik
