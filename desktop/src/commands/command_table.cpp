#include "commands/command_table.h"

<<<<<<< HEAD
#include "commands/desktop_events.h"
=======
#include "commands/settings_commands.h"
>>>>>>> main

namespace orvik {

std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  auto add = [&table](std::vector<CommandSpec> group) {
    for (auto& spec : group) table.push_back(std::move(spec));
  };
<<<<<<< HEAD
  add(desktop_event_commands());
=======
  // Each subsystem adds its group here.
  add(settings_commands());
>>>>>>> main
  return table;
}

}  // namespace orvik
