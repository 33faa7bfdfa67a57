#pragma once
// The local agent's commands: sidecar_start, sidecar_status, sidecar_kill
// and localorvik_token.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> localagent_commands();

}  // namespace orvik
