/*
 * Lists the artifact command specs, content first, then save.
 */
#include "commands/artifacts/artifact_commands.h"

namespace orvik {

std::vector<CommandSpec> artifact_commands() {
  return {artifacts::artifact_content_command(), artifacts::artifact_save_command()};
}

}  // namespace orvik
