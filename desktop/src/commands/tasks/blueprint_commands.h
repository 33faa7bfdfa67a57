#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// blueprint_grants, blueprint_list, blueprint_get, blueprint_prepare, blueprint_save.
std::vector<CommandSpec> blueprint_commands();

}  // namespace orvik
