#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// Every command whose body is built, grouped by subsystem.
std::vector<CommandSpec> command_table();

}  // namespace orvik
