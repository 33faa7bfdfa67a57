#include "commands/command_table.h"

namespace orvik {

std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  auto add = [&table](std::vector<CommandSpec> group) {
    for (auto& spec : group) table.push_back(std::move(spec));
  };
  (void)add;
  // Each subsystem adds its group here, e.g. add(settings_commands());
  return table;
}

}  // namespace orvik
