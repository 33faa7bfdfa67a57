#pragma once
// update_check and update_install.
#include <vector>

#include "commands/command.h"

namespace orvik {

std::vector<CommandSpec> update_commands();

Reply update_check(Invocation& in);
Reply update_install(Invocation& in);

}  // namespace orvik
