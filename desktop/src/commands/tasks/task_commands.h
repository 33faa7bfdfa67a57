#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// task_submit, task_cancel, task_prepare.
std::vector<CommandSpec> task_commands();

}  // namespace orvik
