#pragma once
#include <vector>

#include "commands/command.h"

namespace orvik {

// avatar_extra_list: the .vrm files directly inside the settings folder's
// "avatars-extra", sorted by name.
std::vector<CommandSpec> avatar_extra_commands();

}  // namespace orvik
