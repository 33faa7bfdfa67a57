/*
 * Joins the five command groups into one list, keeping the order in which they are named; repeated
 * names are not looked for.
 */
#include "commands/tasks/tasks_commands.h"

#include "commands/tasks/blueprint_commands.h"
#include "commands/tasks/capability_commands.h"
#include "commands/tasks/desktop_events.h"
#include "commands/tasks/run_commands.h"
#include "commands/tasks/task_commands.h"

namespace orvik {

std::vector<CommandSpec> tasks_commands() {
  std::vector<CommandSpec> all;
  // `group` is a copy because initializer_list elements are const; that makes its specs movable.
  for (auto group :
       {desktop_event_commands(), task_commands(), capability_commands(), run_commands(), blueprint_commands()})
    for (auto& spec : group) all.push_back(std::move(spec));
  return all;
}

}  // namespace orvik
