#include "commands/command_table.h"

#include "commands/desktop_events.h"

namespace orvik {

std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  auto add = [&table](std::vector<CommandSpec> group) {
    for (auto& spec : group) table.push_back(std::move(spec));
  };
  add(desktop_event_commands());
  return table;
}

}  // namespace orvik
