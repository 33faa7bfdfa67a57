#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// app_get_config, app_set_config.
std::vector<CommandSpec> config_commands();

}  // namespace orvik
