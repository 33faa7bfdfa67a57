#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// capability_catalog, capability_plan_preview.
std::vector<CommandSpec> capability_commands();

}  // namespace orvik
