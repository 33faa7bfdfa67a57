#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// run_detail, run_artifacts.
std::vector<CommandSpec> run_commands();

}  // namespace orvik
