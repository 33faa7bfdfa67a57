/*
 * Joins the command lists of ten groups into one vector, group by group in the order of the add
 * calls. Names are not compared here: Dispatcher indexes the result with emplace, so of two specs
 * with the same name the earlier group's would be found.
 */
#include "commands/command_table.h"

#include "commands/artifacts/artifact_commands.h"
#include "commands/blueprint_commands.h"
#include "commands/capability_commands.h"
#include "commands/desktop_events.h"
#include "commands/run_commands.h"
#include "commands/settings_commands.h"
#include "commands/task_commands.h"
#include "commands/update_commands.h"
#include "commands/window_commands.h"
#include "sse/neural_commands.h"

namespace orvik {

std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  auto add = [&table](std::vector<CommandSpec> group) {
    for (auto& spec : group) table.push_back(std::move(spec));
  };
  add(settings_commands());
  add(neural_commands());
  add(desktop_event_commands());
  add(task_commands());
  add(capability_commands());
  add(run_commands());
  add(blueprint_commands());
  add(window_commands());
  add(artifact_commands());
  add(update_commands());
  return table;
}

}  // namespace orvik
