/*
 * Joins eleven command groups into one flat table, in the order listed here, with each group's own
 * order kept. Names are not compared, so a name used by two groups would appear twice.
 */
#include "lib/command_table.h"

#include "commands/artifacts/artifact_commands.h"
#include "commands/localagent/localagent_commands.h"
#include "commands/notify/notify_commands.h"
#include "commands/settings/settings_commands.h"
#include "commands/tasks/tasks_commands.h"
#include "commands/update/update_commands.h"
#include "commands/window/window_commands.h"
#include "interview_api/interview_commands.h"
#include "iv_asr_stream/asr_commands.h"
#include "moss_live/moss_commands.h"
#include "sse/neural_commands.h"

namespace orvik {

std::vector<CommandSpec> command_table() {
  std::vector<CommandSpec> table;
  // Elements of a braced list are const, so each group is copied by value; moving its specs out
  // then empties only that copy.
  for (auto group : {settings_commands(), neural_commands(), tasks_commands(), window_commands(), artifact_commands(),
                     notify_commands(), update_commands(), localagent_commands(), interview_commands(),
                     asr_stream_commands(), moss_live_commands()})
    for (auto& spec : group) table.push_back(std::move(spec));
  return table;
}

}  // namespace orvik
