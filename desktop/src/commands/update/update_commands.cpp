/*
 * Lists the two update commands, both asynchronous, with the functions that run them.
 */
#include "commands/update/update_commands.h"

namespace orvik {

std::vector<CommandSpec> update_commands() {
  return {
      {"update_check", CommandKind::Async, false, update_check},
      {"update_install", CommandKind::Async, false, update_install},
  };
}

}  // namespace orvik
