#pragma once
// notify_show: a system notification, when the settings allow one.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> notify_commands();

}  // namespace orvik
