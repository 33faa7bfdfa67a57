#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// The commands of local settings, identity and audit.
std::vector<CommandSpec> settings_commands();

}  // namespace orvik
