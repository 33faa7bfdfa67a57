#pragma once
// artifact_content and artifact_save: reading a run's artifact and saving it
// to a file of the user's choice with digest checks.
#include <vector>

#include "commands/command.h"

namespace orvik {

namespace artifacts {
CommandSpec artifact_content_command();
CommandSpec artifact_save_command();
}  // namespace artifacts

std::vector<CommandSpec> artifact_commands();

}  // namespace orvik
