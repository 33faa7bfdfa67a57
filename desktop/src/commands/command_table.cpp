#include "commands/command_table.h"

#include "commands/settings_commands.h"

namespace orvik {

std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  auto add = [&table](std::vector<CommandSpec> group) {
    for (auto& spec : group) table.push_back(std::move(spec));
  };
  // Each subsystem adds its group here.
  add(settings_commands());
  return table;
}

}  // namespace orvik
